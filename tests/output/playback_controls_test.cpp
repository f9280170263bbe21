// The listener's controls at the output: gain, fade and clip figures at conversion, muted channels, and an
// order jump that rewrites what the ring holds ahead.
#include <gtest/gtest.h>

#include <vector>

#include "player/output/block_render.h"
#include "player/output/mix_voice.h"
#include "player/output/output_stream.h"
#include "player/output/playback_controls.h"
#include "tests/output/test_song.h"
#include "tests/support/held_stream.h"
#include "tests/support/module_loading.h"

namespace {

struct PlaybackControlsTest : ::testing::Test {
    PlaybackControls controls; // a new record holds the defaults
    MixVoice voices[VoiceSlotCount]{};
};

TEST_F(PlaybackControlsTest, GainScalesAndTheFiguresCountClipsAndPeak) {
    controls.gain = 2.0f;
    std::vector<float> mix = {100.0f, -100.0f, 20000.0f, -16384.5f, 0.0f, 16383.0f};
    applyOutputGain(controls, mix.data(), 3);
    EXPECT_EQ(mix, (std::vector<float>{200.0f, -200.0f, 40000.0f, -32769.0f, 0.0f, 32766.0f}));
    EXPECT_EQ(controls.clippedValues.load(), 2) << "40000 and -32769 are cut to 16 bits";
    EXPECT_EQ(controls.peak.load(), 40000.0f);
    EXPECT_EQ(controls.framesConverted.load(), 3);
    std::vector<float> quiet = {1.0f, 1.0f};
    applyOutputGain(controls, quiet.data(), 1);
    EXPECT_EQ(controls.peak.load(), 40000.0f) << "the peak holds";
    EXPECT_EQ(controls.framesConverted.load(), 4) << "frames count on across blocks";
    resetPlaybackFigures(controls);
    EXPECT_EQ(controls.clippedValues.load(), 0);
    EXPECT_EQ(controls.framesConverted.load(), 0);
    EXPECT_EQ(controls.gain.load(), 2.0f) << "settings stay";
}

// A block long enough to be counted in vector lanes: every clip and the peak are found wherever they
// stand, in any lane or in the values left over after the last whole group of lanes.
TEST_F(PlaybackControlsTest, ClipsAndPeakAreFoundAnywhereInALongBlock) {
    for (const size_t peakAt : {size_t{3}, size_t{16}, size_t{37}}) {
        SCOPED_TRACE(peakAt);
        resetPlaybackFigures(controls);
        std::vector<float> mix(38, 1000.0f); // 19 frames: four groups of eight and six values left over
        for (const size_t i : {size_t{1}, size_t{10}, size_t{31}, size_t{35}}) mix[i] = -33000.0f;
        mix[peakAt] = 50000.0f;
        applyOutputGain(controls, mix.data(), 19);
        EXPECT_EQ(controls.clippedValues.load(), 5);
        EXPECT_EQ(controls.peak.load(), 50000.0f);
    }
}

TEST_F(PlaybackControlsTest, FadeFallsLinearlyOverItsFramesAndStaysSilent) {
    setFade(controls, 2, 6);
    std::vector<float> mix(2 * 8, 1000.0f);
    applyOutputGain(controls, mix.data(), 4);     // frames 0..3
    applyOutputGain(controls, mix.data() + 8, 4); // frames 4..7, a later block
    const float expected[8] = {1000.0f, 1000.0f, 1000.0f, 750.0f, 500.0f, 250.0f, 0.0f, 0.0f};
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(mix[2 * f], expected[f]) << "frame " << f;
        EXPECT_EQ(mix[2 * f + 1], expected[f]) << "frame " << f;
    }
    setFade(controls, 0, NoFade);
    std::vector<float> after(2, 1000.0f);
    applyOutputGain(controls, after.data(), 1);
    EXPECT_EQ(after[0], 1000.0f) << "no fade once turned off";
}

TEST_F(PlaybackControlsTest, MutedChannelsIdleBothTheirSlots) {
    resetVoices(voices);
    Sample sample{};
    for (int s = 0; s < MixedVoiceSlots; ++s) voices[s].sample = &sample;
    controls.mutedChannels = (1u << 1) | (1u << 5);
    silenceMutedChannels(controls, voices, 4); // channel 5 is past the song's channels
    for (int s = 0; s < MixedVoiceSlots; ++s) {
        const bool idled = s == 1 || s == 1 + TwinSlotDistance;
        EXPECT_EQ(voices[s].sample == nullptr, idled) << "slot " << s;
    }
}

TEST_F(PlaybackControlsTest, AJumpIsTakenOnceAndRewritesTheRingAheadOfThePlayingBlock) {
    const std::vector<uint8_t> bytes = testSongBytes();
    testing_support::ModulePtr song = testing_support::loadModuleFromBytes(bytes);
    ASSERT_TRUE(song);
    const testing_support::StreamPtr held = testing_support::makeStream();
    OutputStream& stream = *held;
    const int32_t blockFrames = streamBlockFrames();
    const int32_t blocks = MaxStreamBlocks;
    std::vector<float> mix(2 * static_cast<size_t>(blockFrames) * blocks + 64);
    std::vector<int16_t> pcm(2 * static_cast<size_t>(blockFrames) * blocks);
    resetForPlayStart(stream.player, *song);
    ASSERT_TRUE(attachStreamBuffers(stream, *song, mix.data(), pcm.data(), blockFrames, blocks));
    do {
        fillBlock(stream);
    } while (stream.nextBlock != 0);
    // Order 1 starts 1.92 s in, block 95: the ring holds order 0 up to there.
    const int64_t bytesAtBlock10 = int64_t{10} * blockFrames * 4;
    EXPECT_EQ(positionAtBytesPlayed(stream, bytesAtBlock10 + int64_t{2} * blockFrames * 4).order, 0);

    requestOrderJump(stream.player.controls, 1);
    EXPECT_TRUE(orderJumpPending(stream.player.controls));
    refillPlayedBlocks(stream, bytesAtBlock10);
    EXPECT_FALSE(orderJumpPending(stream.player.controls)) << "taken by the first block rewritten";
    EXPECT_EQ(positionAtBytesPlayed(stream, bytesAtBlock10).order, 0) << "the playing block stays";
    EXPECT_EQ(positionAtBytesPlayed(stream, bytesAtBlock10 + int64_t{1} * blockFrames * 4).order, 0)
        << "the next one may have been copied by the device";
    const PlaybackPosition jumped =
        positionAtBytesPlayed(stream, bytesAtBlock10 + int64_t{2} * blockFrames * 4);
    EXPECT_EQ(jumped.order, 1);
    EXPECT_EQ(jumped.row, 0);
    int32_t order = 0;
    EXPECT_FALSE(takeOrderJump(stream.player.controls, order));
}

} // namespace
