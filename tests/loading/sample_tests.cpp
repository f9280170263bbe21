/*
 * Checks how stored sample data become playable 16-bit frames: the summing of deltas, the widening
 * of 8-bit values, the loop fields and the guard frames after the data. Each test builds a small
 * XM module in memory, runs it through the loader and reads the resulting Sample out of the song.
 * The cases sit in tables whose labels appear in the failure messages. Stored lengths and loop
 * positions are given in bytes, the loaded ones in frames, so 16-bit cases expect half the stored
 * numbers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/module_loading.h"
#include "tests/support/xm_builder.h"

namespace {

using testing_support::loadModuleFromBytes;
using testing_support::ModulePtr;

// The sample ends up as instruments[0].samples[0]. The returned pointer owns the song, so
// references to the sample hold only while it lives.
ModulePtr loadSample(const xmb::Sample& sample) {
    xmb::Module m;
    m.patterns.emplace_back();
    m.instruments.push_back(xmb::instrumentWith({sample}));
    return loadModuleFromBytes(xmb::build(m));
}

// The count may go past s.length to take in guard frames, but the sample must have data for all of
// it.
std::vector<int16_t> framesOf(const Sample& s, uint32_t count) {
    return {s.data, s.data + count};
}

TEST(SampleDecoding, DeltasAreSummedWithWrapAroundAndEightBitIsWidened) {
    struct Case {
        const char* label;
        bool sixteenBit;
        std::vector<uint8_t> stored;
        std::vector<int16_t> frames;
    };
    // The second case runs 127, then 127 + 1 wraps to -128, then -1 wraps back to 127, each times
    // 256 after the sum. The 16-bit values are stored low byte first: 0xF0, 0xFF is -16, which
    // takes 16 back to 0.
    const Case cases[] = {
        {"8-bit 1,1,1", false, {1, 1, 1}, {256, 512, 768}},
        {"8-bit wraps", false, {127, 1, 0xFF}, {127 * 256, -128 * 256, 127 * 256}},
        {"16-bit 32767,1", true, {0xFF, 0x7F, 0x01, 0x00}, {32767, -32768}},
        {"16-bit negative delta", true, {0x10, 0x00, 0xF0, 0xFF}, {16, 0}},
    };
    for (const Case& c : cases) {
        const uint32_t length = static_cast<uint32_t>(c.frames.size());
        xmb::Sample s{.sixteenBit = c.sixteenBit, .rawData = c.stored};
        // The length is in bytes: 4 for the 16-bit cases of two frames.
        s.lengthBytes = static_cast<uint32_t>(c.stored.size());
        ModulePtr song = loadSample(s);
        ASSERT_TRUE(song) << c.label;
        const Sample& loaded = *song->instruments[0].samples[0];
        EXPECT_EQ(loaded.length, length) << c.label;
        EXPECT_EQ(loaded.bitsPerSample, 16) << c.label;
        EXPECT_EQ(framesOf(loaded, length), c.frames) << c.label;
        // The last element is the eighth frame past the end, so the loader must allocate at least
        // 8 frames more than the length.
        EXPECT_EQ(framesOf(loaded, length + 8).back(), 0)
            << c.label << ": guard frames stay 0 without a loop";
    }
}

TEST(SampleDecoding, LoopsAreNormalisedAndGuarded) {
    struct Case {
        const char* label;
        bool sixteenBit;
        uint8_t type;
        uint32_t lengthBytes, loopStartBytes, loopLengthBytes;
        uint8_t mode;
        uint32_t length, loopStart, loopLength;
        int guardFrom; // frame whose value the guard frame at loopStart + loopLength copies; -1: none
    };
    // With a loop from 2 of length 4 the guard is frame 6. A forward loop goes on at its start, so
    // the guard copies frame 2; a ping-pong loop turns round, so it copies frame 5. Without a
    // loop, or with one of length 0, the loop fields cover the whole sample.
    const Case cases[] = {
        {"forward", false, 1, 8, 2, 4, LoopForward, 8, 2, 4, 2},
        {"ping-pong", false, 2, 8, 2, 4, LoopPingPong, 8, 2, 4, 5},
        {"both loop bits: ping-pong", false, 3, 8, 2, 4, LoopPingPong, 8, 2, 4, 5},
        {"forward to the end", false, 1, 8, 4, 4, LoopForward, 8, 4, 4, 4},
        {"ping-pong to the end", false, 2, 8, 4, 4, LoopPingPong, 8, 4, 4, 7},
        {"no loop", false, 0, 8, 2, 4, LoopNone, 8, 0, 8, -1},
        {"forward of length 0", false, 1, 8, 2, 0, LoopNone, 8, 0, 8, -1},
        {"16-bit halves bytes", true, 1, 16, 4, 8, LoopForward, 8, 2, 4, 2},
        {"16-bit forward loop of length 0", true, 1, 1000, 200, 0, LoopNone, 500, 0, 500, -1},
    };
    for (const Case& c : cases) {
        xmb::Sample s{.sixteenBit = c.sixteenBit};
        // The frames rise by a fixed step, so the value of a guard frame tells which frame it was
        // copied from.
        for (uint32_t k = 0; k < c.lengthBytes / (c.sixteenBit ? 2 : 1); ++k)
            s.frames.push_back(static_cast<int16_t>((k + 1) * (c.sixteenBit ? 1000 : 10)));
        // The low two bits choose the loop and 16 marks 16-bit frames. Writing the byte directly
        // allows type 3, with both loop bits set.
        s.typeByte = static_cast<uint8_t>(c.type | (c.sixteenBit ? 16 : 0));
        s.loopStartBytes = c.loopStartBytes;
        s.loopLengthBytes = c.loopLengthBytes;
        // A marker after the data shows how many bytes the frames took.
        xmb::Module m;
        m.patterns.emplace_back();
        m.instruments.push_back(xmb::instrumentWith({s}));
        m.instruments.push_back(xmb::instrumentWith({xmb::Sample{.frames = {0}, .volume = 17}}));
        ModulePtr song = loadModuleFromBytes(xmb::build(m));
        ASSERT_TRUE(song) << c.label;
        const Sample& loaded = *song->instruments[0].samples[0];
        EXPECT_EQ(loaded.loopMode, c.mode) << c.label;
        EXPECT_EQ(loaded.length, c.length) << c.label;
        EXPECT_EQ(loaded.loopStart, c.loopStart) << c.label;
        EXPECT_EQ(loaded.loopLength, c.loopLength) << c.label;
        const uint32_t end = loaded.loopStart + loaded.loopLength;
        if (c.guardFrom < 0) {
            EXPECT_EQ(loaded.data[loaded.length], 0) << c.label << ": no guard without a loop";
        } else {
            EXPECT_EQ(loaded.data[end], loaded.data[c.guardFrom]) << c.label;
            if (end < loaded.length) {
                // Left alone, the frame at the loop end would be one step above its neighbour: 10
                // * 256 = 2560 for 8-bit data, 1000 for 16-bit.
                EXPECT_NE(loaded.data[end], loaded.data[end - 1] + (c.sixteenBit ? 1000 : 2560))
                    << c.label << ": the frame itself is overwritten";
            }
        }
        EXPECT_EQ(song->instruments[1].samples[0]->volume, 17) << c.label << ": stream out of step";
    }
}

TEST(SampleDecoding, EmptySampleHasNoDataAndNoLoop) {
    // The header asks for a loop although there are no frames, and the loader must clear it. Data
    // stays null, so the frames of such a sample must not be read.
    ModulePtr song = loadSample(xmb::Sample{.loopType = 1, .loopStart = 3, .loopLength = 2});
    ASSERT_TRUE(song);
    const Sample& s = *song->instruments[0].samples[0];
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.length, 0u);
    EXPECT_EQ(s.loopStart, 0u);
    EXPECT_EQ(s.loopLength, 0u);
    EXPECT_EQ(s.loopMode, LoopNone);
}

} // namespace
