/*
 * Checks the row functions that combine a source row of RGB565 pixels into a destination row in
 * place. The saturated add is compared with a plain sum per component over random pixels, the
 * weighted blend with a table of fixed results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "display/row_blend.h"

namespace {

// Components must already fit their 5, 6 and 5 bits; a larger one would spill into its neighbour.
uint16_t pack(int32_t r, int32_t g, int32_t b) {
    return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

// Component by component, the way a reader checks it by hand.
uint16_t addByComponent(uint16_t d, uint16_t s) {
    return pack(std::min((d >> 11) + (s >> 11), 31), std::min(((d >> 5) & 63) + ((s >> 5) & 63), 63),
                std::min((d & 31) + (s & 31), 31));
}

TEST(RowBlend, AddSaturatedMatchesComponentSumsAtEveryLengthAndOffset) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> pixel(0, 0xFFFF);
    // Lengths from 0 to 37 at three starting offsets vary the alignment of the rows and the pixels
    // left over by a routine that works in blocks.
    for (int32_t count = 0; count <= 37; ++count) {
        for (int32_t offset = 0; offset < 3; ++offset) {
            // Both vectors are longer than the blended span and the whole destination is compared,
            // so a write before offset or past count shows.
            std::vector<uint16_t> destination(count + offset + 2);
            std::vector<uint16_t> source(count + offset + 2);
            for (auto& p : destination) p = static_cast<uint16_t>(pixel(random));
            for (auto& p : source) p = static_cast<uint16_t>(pixel(random));
            std::vector<uint16_t> expected = destination;
            for (int32_t i = 0; i < count; ++i)
                expected[offset + i] = addByComponent(destination[offset + i], source[offset + i]);
            addSaturatedRow(destination.data() + offset, source.data() + offset, count);
            EXPECT_EQ(destination, expected) << count << " from " << offset;
        }
    }
}

TEST(RowBlend, WeightedBlendRoundsAndClamps) {
    // A weight of 255 counts as one, and results are rounded to nearest: 31 * 128 / 255 = 15.6
    // gives 16, while 31 * 127 / 255 = 15.4 gives 15. The weights may sum to more than 255, as in
    // 20 + 20 = 40, which is clamped to 31.
    const struct {
        uint16_t destination, source;
        int32_t sourceWeight, destinationWeight;
        uint16_t expected;
    } cases[] = {
        {0x0000, 0xFFFF, 255, 0, 0xFFFF},
        {0x1234, 0xFFFF, 0, 255, 0x1234},
        {0x0000, pack(31, 63, 31), 128, 127, pack(16, 32, 16)},
        {pack(31, 63, 31), 0x0000, 128, 127, pack(15, 31, 15)},
        {pack(20, 40, 20), pack(20, 40, 20), 255, 255, pack(31, 63, 31)},
        {pack(10, 10, 10), pack(2, 4, 6), 255, 255, pack(12, 14, 16)},
    };
    for (const auto& c : cases) {
        uint16_t destination[9];
        uint16_t source[9];
        std::fill(std::begin(destination), std::end(destination), c.destination);
        std::fill(std::begin(source), std::end(source), c.source);
        blendWeightedRow(destination, source, 9, c.sourceWeight, c.destinationWeight);
        for (uint16_t p : destination)
            EXPECT_EQ(p, c.expected) << std::hex << c.destination << " " << c.source;
    }
}

} // namespace
