// Whole-song offline render of a module that keeps an effect running on every channel on every tick,
// reporting how the time splits between the replay (advanceTick) and the mixer (mixVoices).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "player/loading/module_records.h"
#include "player/output/mix_voice.h"
#include "player/replay/mix_rate.h"
#include "player/replay/sequencer.h"
#include "tests/replay/song_fixture.h"

namespace {

constexpr int16_t ChannelCount = 16;
constexpr int32_t PatternCount = 4;
constexpr int32_t RowsPerPattern = 64;
constexpr int32_t NoteEveryRows = 8;
constexpr int16_t Speed = 6;
constexpr int32_t SongTicks = PatternCount * RowsPerPattern * Speed;
constexpr uint32_t SampleFrames = 2048;

struct EffectColumn {
    uint8_t effect;
    uint8_t param;
};

// One running effect per channel: vibrato, tremolo, slides, arpeggio, retrigs, portamento, tremor...
constexpr EffectColumn ChannelEffects[ChannelCount] = {
    {0x4, 0x48}, {0x7, 0x4F}, {0xA, 0x01}, {0x0, 0x47}, {27, 0x13}, {0x3, 0x08}, {0x6, 0x01}, {0xE, 0x93},
    {29, 0x21},  {0x1, 0x01}, {0x2, 0x01}, {25, 0x04},  {17, 0x10}, {0x5, 0x01}, {0x4, 0x2A}, {0x0, 0x37},
};

// Patterns of notes with a running effect on every row, one instrument with a forward-looped sample, a
// volume envelope and auto-vibrato.
struct BenchSong : replay_test::TestSong {
    BenchSong() : replay_test::TestSong(ChannelCount, std::vector<int32_t>(PatternCount, RowsPerPattern)) {
        std::vector<int16_t> frames(SampleFrames);
        for (uint32_t i = 0; i < SampleFrames; ++i)
            frames[i] = static_cast<int16_t>((i * 97) % 4096 * 8 - 16384);
        Instrument& instrument = addInstrument(frames);
        instrument.volumeEnvelopePoints[0] = {0, 64};
        instrument.volumeEnvelopePoints[1] = {40, 32};
        instrument.volumeEnvelopePoints[2] = {200, 0};
        instrument.volumePointCount = 3;
        instrument.volumeEnvelopeFlags = EnvelopeOn;
        instrument.vibratoSweep = 8;
        instrument.vibratoDepth = 4;
        instrument.vibratoRate = 8;
        for (int32_t p = 0; p < PatternCount; ++p) {
            for (int32_t row = 0; row < RowsPerPattern; ++row) {
                for (int32_t c = 0; c < ChannelCount; ++c) {
                    PatternCell& placed = cell(p, row, c);
                    placed.effect = ChannelEffects[c].effect;
                    placed.effectParam = ChannelEffects[c].param;
                    if ((row + c) % NoteEveryRows == 0) {
                        placed.note = static_cast<uint8_t>(37 + (row + c * 5) % 36);
                        placed.instrument = 1;
                    }
                }
            }
        }
        song.defaultSpeed = Speed;
    }
};

// The whole song, tick by tick, as the output thread renders it; the counters give each side's share.
void BM_RenderSongWithEffects(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    BenchSong bench;
    const RampSettings ramps = rampSettingsFor(DefaultMixRate);
    std::vector<float> block;
    Clock::duration replay{};
    Clock::duration mixing{};
    int64_t frames = 0;
    for (auto _ : state) {
        bench.start();
        for (int32_t tick = 0; tick < SongTicks; ++tick) {
            const Clock::time_point start = Clock::now();
            bench.song.tickHandler(bench.song);
            const Clock::time_point ticked = Clock::now();
            block.assign(static_cast<size_t>(2 * bench.song.samplesPerTick), 0.0f);
            mixVoices(bench.voices, ramps, block.data(), bench.song.samplesPerTick);
            benchmark::DoNotOptimize(block.data());
            replay += ticked - start;
            mixing += Clock::now() - ticked;
            frames += bench.song.samplesPerTick;
        }
    }
    const double replaySeconds = std::chrono::duration<double>(replay).count();
    const double mixingSeconds = std::chrono::duration<double>(mixing).count();
    state.counters["replay_share"] = replaySeconds / (replaySeconds + mixingSeconds);
    state.counters["replay_us_per_tick"] = benchmark::Counter(
        replaySeconds * 1e6 / static_cast<double>(SongTicks), benchmark::Counter::kAvgIterations);
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(frames) / DefaultMixRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderSongWithEffects)->Unit(benchmark::kMillisecond);

// The replay alone over the whole song, for the cost of the effect tables per tick.
void BM_ReplaySongWithEffects(benchmark::State& state) {
    BenchSong bench;
    for (auto _ : state) {
        bench.start();
        for (int32_t tick = 0; tick < SongTicks; ++tick) bench.song.tickHandler(bench.song);
        benchmark::DoNotOptimize(bench.song.globalVolume);
    }
    state.counters["ticks"] = benchmark::Counter(SongTicks, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReplaySongWithEffects)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
