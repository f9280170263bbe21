// A small song rendered through the offline renderer: pitch and tempo checked on the output samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "player/output/offline_render.h"
#include "player/replay/mix_rate.h"
#include "song_fixture.h"

namespace {

using replay_test::TestSong;

constexpr int32_t CycleFrames = 32;
constexpr int16_t Amplitude = 16000;
constexpr int32_t NoteRow = 4;
constexpr int32_t Speed = 3;
// At 130 BPM a tick is 44100 x 2.5 / 130 = 848.07 frames, cut to 848, so the note on row 4 starts
// at frame 4 x 3 x 848 = 10176.
constexpr int32_t FramesPerTickAt130 = 848;
constexpr int32_t NoteStartFrame = NoteRow * Speed * FramesPerTickAt130;
constexpr int32_t RampFrames = 128;

// One cycle of a square wave, looped.
std::vector<int16_t> squareCycle() {
    std::vector<int16_t> frames(CycleFrames, Amplitude);
    for (int32_t i = CycleFrames / 2; i < CycleFrames; ++i) frames[i] = -Amplitude;
    return frames;
}

// Left channel of the first count frames of the song.
std::vector<int16_t> renderLeft(Module& song, int32_t count) {
    OfflineRender render{};
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed start is only
    // recorded here.
    EXPECT_TRUE(beginOfflineRender(render, &song));
    std::vector<int16_t> pcm(2 * static_cast<size_t>(count));
    renderOffline(render, pcm.data(), count);
    endOfflineRender(render);
    std::vector<int16_t> left(count);
    for (int32_t i = 0; i < count; ++i) left[i] = pcm[2 * static_cast<size_t>(i)];
    return left;
}

int32_t risingZeroCrossings(const std::vector<int16_t>& frames, int32_t from, int32_t count) {
    int32_t crossings = 0;
    // Zero counts as non-negative, so a wave that passes through a zero sample is counted once per
    // cycle.
    for (int32_t i = from + 1; i < from + count; ++i) crossings += frames[i - 1] < 0 && frames[i] >= 0;
    return crossings;
}

struct PitchCase {
    bool linear;
    uint8_t note;
    int32_t cyclesPerSecond; // the note's sample rate / 32
};

class RenderedNote : public testing::TestWithParam<PitchCase> {};

TEST_P(RenderedNote, StartsOnItsRowAndSoundsAtItsPitch) {
    TestSong t(2, {16});
    t.song.defaultSpeed = Speed;
    t.song.defaultBpm = 130;
    t.song.flags = GetParam().linear ? LinearFrequencyFlag : 0;
    t.addInstrument(squareCycle());
    t.cell(0, NoteRow, 1) = {GetParam().note, 1, 0, 0, 0};
    // The length covers the silence, the ramp and one full second. The 16 rows last only 40704
    // frames, so the song wraps and the note starts again inside the counted second.
    const std::vector<int16_t> left = renderLeft(t.song, NoteStartFrame + DefaultMixRate + RampFrames);

    // The start frame itself is still silent because the volume ramps up from zero; the first
    // non-zero sample is the one after it.
    for (int32_t i = 0; i <= NoteStartFrame; ++i) ASSERT_EQ(left[i], 0) << "frame " << i;
    EXPECT_NE(left[NoteStartFrame + 1], 0);
    // Counting over exactly one second of frames makes the number of crossings the frequency in
    // hertz.
    const int32_t crossings = risingZeroCrossings(left, NoteStartFrame + RampFrames, DefaultMixRate);
    EXPECT_NEAR(crossings, GetParam().cyclesPerSecond, 1);
}

// Notes 61 and 37 lie an octave above and below 49, giving 522 and 130 cycles against 261.
INSTANTIATE_TEST_SUITE_P(Replay, RenderedNote,
                         testing::Values(PitchCase{true, 49, 8363 / CycleFrames},
                                         PitchCase{true, 61, 2 * 8363 / CycleFrames},
                                         PitchCase{true, 37, 8363 / 2 / CycleFrames},
                                         PitchCase{false, 49, 8362 / CycleFrames}));

TEST(Replay, RenderedLevelFollowsVolumeAndPanning) {
    TestSong t(1, {4});
    t.song.defaultSpeed = 1;
    t.addInstrument(squareCycle(), 32);
    t.samples[0].panning = 0; // hard left
    t.cell(0, 0, 0) = {49, 1, 0, 0, 0};
    OfflineRender render{};
    ASSERT_TRUE(beginOfflineRender(render, &t.song));
    std::vector<int16_t> pcm(2 * 2048);
    renderOffline(render, pcm.data(), 2048);
    endOfflineRender(render);
    int32_t peakLeft = 0, peakRight = 0;
    // Measuring from frame 1024 leaves the start ramp out. The four rows last 4 x 882 = 3528
    // frames, so the note is not started again before the end.
    for (int32_t i = 1024; i < 2048; ++i) {
        peakLeft = std::max<int32_t>(peakLeft, pcm[2 * i]);
        peakRight = std::max<int32_t>(peakRight, pcm[2 * i + 1]);
    }
    // Volume 32 of 64 gives voice volume 63 of 255.
    EXPECT_NEAR(peakLeft, Amplitude * 63 / 255, 2);
    EXPECT_EQ(peakRight, 0);
}

} // namespace
