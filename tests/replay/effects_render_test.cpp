// The effects as heard: the rendered output of small songs through the offline renderer.
#include <algorithm>
#include <cstdlib>

#include "player/output/offline_render.h"
#include "tests/replay/effects_fixture.h"

using namespace effects_test;

namespace {

constexpr uint8_t NoteC6 = NoteC4 + 24;   // the 64-frame ramp then repeats about 41 times a slow tick
constexpr int16_t SlowBpm = 32;           // 3445 frames a tick
constexpr int16_t DefaultBpm = 125;       // 882 frames a tick
constexpr int32_t RampSettleFrames = 256; // longer than a gain ramp

// The left output channel of the first ticks of the song, tick by tick.
std::vector<std::vector<int16_t>> renderTicks(TestSong& test, int16_t bpm, int32_t ticks) {
    test.song.defaultBpm = bpm;
    const int32_t tickFrames = 5 * mixRate / (2 * bpm);
    OfflineRender render{};
    EXPECT_TRUE(beginOfflineRender(render, &test.song));
    std::vector<int16_t> pcm(static_cast<size_t>(2 * tickFrames));
    std::vector<std::vector<int16_t>> left(static_cast<size_t>(ticks));
    for (std::vector<int16_t>& tick : left) {
        renderOffline(render, pcm.data(), tickFrames);
        for (int32_t f = 0; f < tickFrames; ++f) tick.push_back(pcm[2 * f]);
    }
    endOfflineRender(render);
    return left;
}

// Rising zero crossings: one per cycle of the ramp.
int32_t cyclesIn(const std::vector<int16_t>& frames) {
    int32_t cycles = 0;
    for (size_t i = 1; i < frames.size(); ++i) cycles += frames[i - 1] < 0 && frames[i] >= 0;
    return cycles;
}

// The loudest frame once a tick's gain ramp has settled.
int32_t settledPeak(const std::vector<int16_t>& frames) {
    int32_t peak = 0;
    for (size_t i = RampSettleFrames; i < frames.size(); ++i)
        peak = std::max(peak, std::abs(int32_t{frames[i]}));
    return peak;
}

TEST(EffectsRender, ArpeggioCyclesThreePitches) {
    TestSong test(SongShape{}, {at(0, 0, NoteC6, Instrument1, 0, '0', 0x47)});
    const std::vector<std::vector<int16_t>> ticks = renderTicks(test, SlowBpm, 6);
    const double base = cyclesIn(ticks[0]);
    ASSERT_GT(base, 30);
    const double expectedRatio[6] = {1.0, 1.2599, 1.4983, 1.0, 1.2599, 1.4983}; // 2^(n/12) for n = 0, 4, 7
    for (int tick = 1; tick < 6; ++tick) {
        SCOPED_TRACE(tick);
        EXPECT_NEAR(cyclesIn(ticks[tick]) / base, expectedRatio[tick], 0.05);
    }
}

TEST(EffectsRender, NoteCutAndNoteDelayChangeWhatIsHeard) {
    struct Case {
        const char* name;
        PlacedCell cell;
        std::vector<bool> sounding; // per tick, once the gain ramp has settled
    };
    const Case cases[] = {
        {"EC2 silences on tick 2",
         at(0, 0, NoteC4, Instrument1, 0, 'E', 0xC2),
         {true, true, false, false, false, false}},
        {"ED2 starts on tick 2",
         at(0, 0, NoteC4, Instrument1, 0, 'E', 0xD2),
         {false, false, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSong test(SongShape{}, {c.cell});
        const std::vector<std::vector<int16_t>> ticks = renderTicks(test, DefaultBpm, 6);
        std::vector<bool> sounding;
        for (const std::vector<int16_t>& tick : ticks) sounding.push_back(settledPeak(tick) > 0);
        EXPECT_EQ(sounding, c.sounding);
    }
}

} // namespace
