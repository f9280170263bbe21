/*
 * Mixes a short two-channel song block by block into a stream's ring, with no device attached, and
 * asks which channel levels a listener would see at chosen playback positions. The song is built
 * so that its second channel sounds on known rows, which turns a frame number into an expected on
 * or off for both channels. Positions are given in bytes played, as a device would count them. The
 * ring has to be attached and filled before levels are asked for, and it is filled past its own
 * length so that early positions are queried after their audio has been overwritten.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/output/block_render.h"
#include "player/output/channel_levels.h"
#include "player/output/output_stream.h"
#include "player/replay/mix_rate.h"
#include "tests/support/held_stream.h"
#include "tests/support/module_loading.h"
#include "tests/support/xm_builder.h"

namespace {

// A tick at 125 BPM is 882 frames at 44,100 Hz, so a row is 5292 frames or 120 ms.
constexpr int64_t RowFrames = 6 * 882; // speed 6 at 125 BPM
// Two channels of 16-bit samples.
constexpr int32_t BytesPerFrame = 4;

// Channel 1 sounds all along; channel 2 from row 8 until a C00 on row 10, and again from row 16.
std::vector<uint8_t> levelSongBytes() {
    xmb::Module description;
    description.channels = 2;
    xmb::Pattern pattern;
    pattern.rows = 32;
    // The arguments after the pattern are the channel count, the row and the channel, both counted
    // from 0; channel 1 here is the second channel.
    xmb::setCell(pattern, 2, 0, 0, {49, 1, 0, 0, 0});
    xmb::setCell(pattern, 2, 8, 1, {49, 1, 0, 0, 0});
    xmb::setCell(pattern, 2, 10, 1, {0, 0, 0, 0xC, 0x00});
    xmb::setCell(pattern, 2, 16, 1, {49, 1, 0, 0, 0});
    description.patterns.push_back(pattern);
    std::vector<int16_t> wave(200);
    // A square wave looped over its whole length keeps a note sounding at a constant level until a
    // command changes it.
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int16_t>(i < 100 ? 20000 : -20000);
    description.instruments.push_back(xmb::instrumentWith(
        {xmb::Sample{.frames = wave, .sixteenBit = true, .loopType = 1, .loopLength = 200}}));
    return xmb::build(description);
}

struct Levels {
    uint8_t first, second;
};

Levels levelsAtFrame(const OutputStream& stream, int64_t frame) {
    // Both start at a non-zero value, so a zero in the result must have been written by the call.
    uint8_t levels[2] = {99, 99};
    channelLevelsAtBytesPlayed(stream, frame * BytesPerFrame, levels, 2);
    return {levels[0], levels[1]};
}

TEST(HeardChannelLevels, AreThoseOfTheBlocksPlayedInTheLastFiftyMilliseconds) {
    const std::vector<uint8_t> bytes = levelSongBytes();
    testing_support::ModulePtr song = testing_support::loadModuleFromBytes(bytes);
    ASSERT_NE(song, nullptr);
    const testing_support::StreamPtr stream = testing_support::makeStream();
    const int32_t blockFrames = streamBlockFrames();
    std::vector<int16_t> pcm(2 * static_cast<size_t>(blockFrames) * MaxStreamBlocks);
    std::vector<float> mix(pcm.size());
    resetForPlayStart(stream->player, *song);
    ASSERT_TRUE(attachStreamBuffers(*stream, *song, mix.data(), pcm.data(), blockFrames, MaxStreamBlocks));
    // The whole ring mixed, as play start leaves it, and ten blocks more: the device has gone round once.
    for (int32_t b = 0; b < MaxStreamBlocks + 10; ++b) fillBlock(*stream);

    const int64_t secondStarts = 8 * RowFrames;
    const int64_t secondCut = 10 * RowFrames;
    // The division rounds down to the start of the block holding the note, and one less is the
    // last frame of the block before. With blocks of 884 frames, 42336 gives 47 * 884 - 1 = 41547.
    const int64_t blockBeforeStart = secondStarts / blockFrames * blockFrames - 1;
    const struct {
        const char* name;
        int64_t frame;
        bool first, second;
    } cases[] = {
        {"the start: what is mixed ahead is not heard yet", 0, true, false},
        {"the block before the second channel's note", blockBeforeStart, true, false},
        {"inside the note", secondStarts + 3000, true, true},
        {"25 ms after the cut: still within the window", secondCut + DefaultMixRate / 40, true, true},
        {"120 ms after the cut", secondCut + RowFrames, true, false},
        // Its ring block has since been refilled with the note from row 16: the levels are still row 0's.
        {"the first block, after the ring came round", 100, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Levels got = levelsAtFrame(*stream, c.frame);
        // Only silent or sounding is compared, since the exact level depends on gain and panning.
        EXPECT_EQ(got.first > 0, c.first) << int{got.first};
        EXPECT_EQ(got.second > 0, c.second) << int{got.second};
        if (c.second) {
            EXPECT_EQ(got.second, got.first) << "the same note at the same gain";
        }
    }
    // Row 16 starts at frame 84,672, so 2000 frames later the note is well under way.
    EXPECT_GT(levelsAtFrame(*stream, 16 * RowFrames + 2000).second, 0) << "the second note is heard";
    EXPECT_LT(levelsAtFrame(*stream, 0).first, FullLevel)
        << "a panned voice at volume 64 is below full scale";
}

} // namespace
