// The effects as heard: the rendered output of small songs through the offline renderer.
#include <algorithm>
#include <cstdlib>

#include "player/output/offline_render.h"
#include "player/replay/mix_rate.h"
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
    const int32_t tickFrames = 5 * DefaultMixRate / (2 * bpm);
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
    // 2^(n/12) for n = 0, 7, 4: at speed 6 the arpeggio plays base, +y, +x
    const double expectedRatio[6] = {1.0, 1.4983, 1.2599, 1.0, 1.4983, 1.2599};
    for (int tick = 1; tick < 6; ++tick) {
        SCOPED_TRACE(tick);
        EXPECT_NEAR(cyclesIn(ticks[tick]) / base, expectedRatio[tick], 0.05);
    }
}

TEST(EffectsRender, NoteCutAndNoteDelayChangeWhatIsHeard) {
    constexpr bool On = true;
    constexpr bool Off = false;
    struct Case {
        const char* name;
        std::vector<PlacedCell> cells;
        std::vector<bool> sounding; // per tick, once the gain ramp has settled
        SongShape shape = {};
    };
    const PlacedCell note = at(0, 0, NoteC4, Instrument1, 0);
    const Case cases[] = {
        {"EC2 silences on tick 2",
         {at(0, 0, NoteC4, Instrument1, 0, 'E', 0xC2)},
         {On, On, Off, Off, Off, Off}},
        {"EC0 silences on the row tick", {at(0, 0, NoteC4, Instrument1, 0, 'E', 0xC0)}, {Off, Off, Off, Off}},
        {"ED2 starts on tick 2", {at(0, 0, NoteC4, Instrument1, 0, 'E', 0xD2)}, {Off, Off, On, On, On, On}},
        {"ED0 sounds from the row tick", {at(0, 0, NoteC4, Instrument1, 0, 'E', 0xD0)}, {On, On, On, On}},
        {"a key-off with ED1 releases on tick 1 and never restarts the note",
         {note, at(1, 0, KeyOffNote, 0, 0, 'E', 0xD1)},
         {On, On, On, On, Off, Off},
         SongShape{.speed = 3}},
        {"9xx at or past the sample's end silences its note",
         {note, at(1, 0, NoteC4, 0, 0, '9', 0x10)},
         {On, On, Off, Off},
         SongShape{.speed = 2}},
        {"a released note without a volume envelope comes back with Cxx",
         {note, at(1, 0, KeyOffNote, 0, 0), at(2, 0, 0, 0, 0, 'C', 0x20)},
         {On, On, Off, Off, On, On},
         SongShape{.speed = 2}},
        {"an instrument number without a note, even of a missing instrument, resets the playing sample's "
         "volume",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 0), at(1, 0, 0, 9, 0)},
         {Off, Off, On, On},
         SongShape{.speed = 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSong test(c.shape, c.cells);
        const std::vector<std::vector<int16_t>> ticks =
            renderTicks(test, DefaultBpm, static_cast<int32_t>(c.sounding.size()));
        std::vector<bool> sounding;
        for (const std::vector<int16_t>& tick : ticks) sounding.push_back(settledPeak(tick) > 0);
        EXPECT_EQ(sounding, c.sounding);
    }
}

} // namespace
