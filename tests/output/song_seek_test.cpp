/*
 * Checks that seeking in an offline render lands in exactly the state that playing up to that
 * frame would have reached. A small XM song full of effects that carry over between rows is built
 * in memory, and the fixture renders it once from the start as the reference. The tests then seek,
 * render on, and compare with the matching stretch of that reference. They also cover repeated
 * seeks on one render, refused seeks, and how fades and clip figures count after a seek.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "player/output/block_render.h"
#include "player/output/offline_render.h"
#include "player/output/playback_controls.h"
#include "player/output/song_seek.h"
#include "player/replay/mix_rate.h"
#include "tests/support/module_loading.h"
#include "tests/support/xm_builder.h"

namespace {

// Three channels that keep effect state running across rows: a pattern loop played three times, a pattern
// delay, a speed and a tempo change, vibrato and a volume slide on a looped sample, and a ping-pong sample
// whose notes restart mid-ramp.
std::vector<uint8_t> flowSongBytes() {
    xmb::Module description;
    description.channels = 3;
    description.orders = {0, 1, 0};
    description.speed = 5;
    description.bpm = 131;
    xmb::Pattern loops;
    loops.rows = 12;
    xmb::setCell(loops, 3, 0, 0, {49, 1, 0, 0xE, 0x60});
    xmb::setCell(loops, 3, 1, 1, {61, 2, 0, 0x4, 0x46});
    xmb::setCell(loops, 3, 2, 0, {52, 1, 0, 0xA, 0x03});
    // Row 0 marks the loop start with E60 and this E62 jumps back twice, so rows 0 to 3 sound
    // three times before row 4.
    xmb::setCell(loops, 3, 3, 0, {0, 0, 0, 0xE, 0x62});
    // EE2 holds this row for two extra row lengths, three in all.
    xmb::setCell(loops, 3, 4, 2, {56, 2, 0x30, 0xE, 0xE2});
    xmb::setCell(loops, 3, 5, 1, {0, 0, 0, 0xF, 0x03});
    // Parameters from 0x20 up set the tempo, so 0x97 means 151 BPM, while the 0x03 on row 5 sets
    // the speed to 3 ticks a row.
    xmb::setCell(loops, 3, 7, 2, {0, 0, 0, 0xF, 0x97});
    xmb::setCell(loops, 3, 9, 0, {97, 0, 0, 0, 0});
    description.patterns.push_back(loops);
    xmb::Pattern delays;
    delays.rows = 8;
    for (int row = 0; row < 8; row += 2) {
        // Even rows start a note and last twice as long, and odd rows slide the pitch up. The
        // channel moves with the row: row 2 plays note 47 on channel 2, row 4 plays note 49 on
        // channel 1.
        xmb::setCell(delays, 3, row, row % 3, {static_cast<uint8_t>(45 + row), 2, 0, 0xE, 0xE1});
        xmb::setCell(delays, 3, row + 1, (row + 1) % 3, {0, 0, 0, 0x1, 0x08});
    }
    // Row 6 already has its note and delay on channel 0 (6 % 3), so channel 2 is free for this
    // change to 64 BPM.
    xmb::setCell(delays, 3, 6, 2, {0, 0, 0, 0xF, 0x40});
    description.patterns.push_back(delays);
    std::vector<int16_t> wave(300);
    // A sawtooth from -22000 to 22400 with a period of 75 frames. The loop of 300 holds four whole
    // periods, so it joins without a jump. The subtraction wraps in size_t and the cast to 16 bits
    // brings the negative values back.
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int16_t>((i % 75) * 600 - 22000);
    std::vector<int16_t> bend(2000);
    for (size_t i = 0; i < bend.size(); ++i) bend[i] = static_cast<int16_t>((i * 37 % 251) * 90 - 11000);
    description.instruments.push_back(xmb::instrumentWith(
        {xmb::Sample{.frames = wave, .sixteenBit = true, .loopType = 1, .loopLength = 300}}));
    // The loop covers frames 500 to 1399, so a note plays the lead-in once and then swings back
    // and forth inside it.
    description.instruments.push_back(xmb::instrumentWith({xmb::Sample{
        .frames = bend, .sixteenBit = true, .loopType = 2, .loopStart = 500, .loopLength = 900}}));
    return xmb::build(description);
}

// Renders on from wherever render stands, so calls in a row give adjoining stretches. The render
// must have been begun, and chunk must be above zero or the loop would not advance.
std::vector<int16_t> renderFrames(OfflineRender& render, int64_t frames, int32_t chunk) {
    std::vector<int16_t> pcm(2 * static_cast<size_t>(frames));
    for (int64_t done = 0; done < frames; done += chunk) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(chunk, frames - done));
        renderOffline(render, pcm.data() + 2 * done, n);
    }
    return pcm;
}

// from is in frames, and each frame is two values.
std::vector<int16_t> tailOf(const std::vector<int16_t>& whole, int64_t from) {
    return {whole.begin() + 2 * from, whole.end()};
}

struct SeekFixture : testing::Test {
    std::vector<uint8_t> bytes = flowSongBytes();
    testing_support::ModulePtr song = testing_support::loadModuleFromBytes(bytes);
    static constexpr int64_t TotalFrames = 12 * DefaultMixRate; // past the wrap to order 0 again
    std::vector<int16_t> whole;
    void SetUp() override {
        ASSERT_NE(song, nullptr);
        OfflineRender render{};
        ASSERT_TRUE(beginOfflineRender(render, song.get()));
        // This reference never seeks. googletest runs SetUp before each test, and a fatal failure
        // here skips the test body.
        whole = renderFrames(render, TotalFrames, streamBlockFrames());
        endOfflineRender(render);
        ASSERT_GT(std::count_if(whole.begin(), whole.end(), [](int16_t v) { return v != 0; }), DefaultMixRate)
            << "the song must sound for the comparison to mean anything";
    }
};

TEST_F(SeekFixture, ASeekRenderIsTheTailOfTheWholeRender) {
    const int32_t block = streamBlockFrames();
    // Block edges, tick edges at the two tempos, and frames inside a tick, a block and a pattern delay.
    const int64_t seeks[] = {0,
                             1,
                             block - 1,
                             block,
                             block + 1,
                             3 * 2 * DefaultMixRate / (5 * 131) * 5 + 7,
                             DefaultMixRate + 333,
                             4 * DefaultMixRate + 12345,
                             7 * DefaultMixRate + 1,
                             11 * DefaultMixRate + 17};
    for (const int64_t seek : seeks) {
        // Each seek gets a fresh render per chunk size, so the result can depend neither on
        // earlier seeks nor on how the tail is cut up.
        for (const int32_t chunk : {block, 1000, 77}) {
            SCOPED_TRACE(testing::Message() << "seek " << seek << ", chunks of " << chunk);
            OfflineRender render{};
            ASSERT_TRUE(beginOfflineRender(render, song.get()));
            ASSERT_TRUE(seekOfflineRender(render, seek));
            // The position counts from the start of the song, with skipped frames included.
            EXPECT_EQ(render.framesRendered, seek);
            const std::vector<int16_t> tail = renderFrames(render, TotalFrames - seek, chunk);
            endOfflineRender(render);
            ASSERT_EQ(tail, tailOf(whole, seek));
        }
    }
}

TEST_F(SeekFixture, SeeksOnFromAnyPositionAndBackThroughTheStart) {
    const int32_t block = streamBlockFrames();
    OfflineRender render{};
    ASSERT_TRUE(beginOfflineRender(render, song.get()));
    // Rendered part of a block, then forward within it, past it, back, and forward from the middle again.
    const struct {
        int64_t seek;
        int64_t play;
    } steps[] = {{0, 300},
                 {500, 100},
                 {block + 5, 2 * block},
                 {200, 1000},
                 {9 * DefaultMixRate + 3, 50},
                 {9 * DefaultMixRate + 53, 10},
                 {2 * DefaultMixRate, 3 * block + 1}};
    // All steps share one render, so each seek starts where the last step stopped. The fifth step
    // ends at 9 * DefaultMixRate + 53, just where the sixth seeks to, which covers a seek over no
    // distance.
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "seek " << step.seek);
        ASSERT_TRUE(seekOfflineRender(render, step.seek));
        const std::vector<int16_t> got = renderFrames(render, step.play, 640);
        const std::vector<int16_t> expected(whole.begin() + 2 * step.seek,
                                            whole.begin() + 2 * (step.seek + step.play));
        ASSERT_EQ(got, expected);
    }
    endOfflineRender(render);
    OfflineRender notBegun{};
    EXPECT_FALSE(seekOfflineRender(notBegun, 10));
    ASSERT_TRUE(beginOfflineRender(render, song.get()));
    // A refused seek must leave the position where it was.
    EXPECT_FALSE(seekOfflineRender(render, -1));
    EXPECT_EQ(render.framesRendered, 0);
    endOfflineRender(render);
}

TEST_F(SeekFixture, AFadeCountsFromTheSeekPoint) {
    const int64_t seek = 3 * DefaultMixRate + 101;
    const int64_t length = DefaultMixRate;
    OfflineRender render{};
    ASSERT_TRUE(beginOfflineRender(render, song.get()));
    ASSERT_TRUE(seekOfflineRender(render, seek));
    // Set after the seek, with both ends counted from there: full level for the first half of
    // length, then falling to zero at length.
    setFade(render.player.controls, length / 2, length);
    const std::vector<int16_t> faded = renderFrames(render, length, 1000);
    endOfflineRender(render);
    const std::vector<int16_t> plain(whole.begin() + 2 * seek, whole.begin() + 2 * (seek + length));
    // length values are length / 2 frames, which is just the part before the fade starts.
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + length, faded.begin())) << "before the fade";
    EXPECT_NE(std::vector<int16_t>(plain.begin() + length, plain.end()),
              std::vector<int16_t>(faded.begin() + length, faded.end()));
    // The last frame is length - 1, one short of the end, so its factor is tiny but not zero; the
    // 16-bit result is what has to be 0.
    EXPECT_EQ(faded.back(), 0) << "silent at the fade's end";
}

TEST_F(SeekFixture, TheFiguresCountOnlyWhatComesAfterTheSeekPoint) {
    // Loud enough that nearly every value clips: the frames of the seek's block before it would be counted.
    const int32_t block = streamBlockFrames();
    // With block - 1 frames of the same block ahead of it, any of them counted by mistake would
    // show in the figures.
    const int64_t seek = 5 * int64_t{block} + block - 1; // the last frame of a block
    OfflineRender render{};
    // Set before the begin call, so the gain has to survive both that and the later seek for the
    // clip checks to hold.
    render.player.controls.gain = 64.0f;
    ASSERT_TRUE(beginOfflineRender(render, song.get()));
    std::vector<int16_t> head(2 * static_cast<size_t>(seek + 1));
    // Rendering seek + 1 frames leaves the position one past the target and makes the target the
    // last frame in head.
    renderOffline(render, head.data(), static_cast<int32_t>(seek + 1));
    const int64_t clippedInHead = render.player.controls.clippedValues;
    ASSERT_GT(clippedInHead, 100) << "the song must clip for the figures to mean anything";
    ASSERT_TRUE(seekOfflineRender(render, seek)); // back, through the start
    int16_t last[2] = {};
    renderOffline(render, last, 1);
    const int64_t clippedAfterSeek = render.player.controls.clippedValues;
    const int64_t convertedAfterSeek = render.player.controls.framesConverted;
    endOfflineRender(render);
    EXPECT_LE(clippedAfterSeek, 2) << "one frame's two values at most";
    EXPECT_EQ(convertedAfterSeek, 1);
    // The frame after the seek must also match the one rendered straight through, at the same
    // gain.
    EXPECT_EQ(last[0], head[2 * seek]);
    EXPECT_EQ(last[1], head[2 * seek + 1]);
}

} // namespace
