// Whole-song offline renders, the intro's tune and a 32-channel stress song: the real-time factor and how
// the time splits between the replay (advanceTick) and the mixer (mixVoices).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "intro/music.h"
#include "player/loading/module_loader.h"
#include "player/loading/module_records.h"
#include "player/output/mix_voice.h"
#include "player/replay/sequencer.h"
#include "player/replay/song_duration.h"
#include "tests/replay/song_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int16_t StressChannels = MaxChannels;
constexpr int32_t StressPatterns = 4;
constexpr int32_t StressRows = 64;
constexpr uint32_t StressSampleFrames = 4096;

// Every channel starts a note every fourth row, with an effect that runs on every tick.
constexpr uint8_t StressEffects[][2] = {{0x4, 0x6C}, {0x7, 0x48}, {0x0, 0x37}, {0xA, 0x21},
                                        {0x3, 0x10}, {27, 0x23},  {0x1, 0x02}, {0x6, 0x11}};

// The stress song: 32 channels of four 64-row patterns, one instrument with envelopes and auto-vibrato.
struct StressSong : replay_test::TestSong {
    StressSong() : replay_test::TestSong(StressChannels, std::vector<int32_t>(StressPatterns, StressRows)) {
        std::vector<int16_t> frames(StressSampleFrames);
        for (uint32_t i = 0; i < StressSampleFrames; ++i)
            frames[i] = static_cast<int16_t>((i * 37) % 2048 * 16 - 16384);
        Instrument& instrument = addInstrument(frames, 48);
        instrument.volumeEnvelopePoints[0] = {0, 64};
        instrument.volumeEnvelopePoints[1] = {20, 40};
        instrument.volumeEnvelopePoints[2] = {60, 20};
        instrument.volumePointCount = 3;
        instrument.volumeEnvelopeFlags = EnvelopeOn;
        instrument.panningEnvelopePoints[0] = {0, 16};
        instrument.panningEnvelopePoints[1] = {30, 48};
        instrument.panningPointCount = 2;
        instrument.panningEnvelopeFlags = EnvelopeOn;
        instrument.vibratoDepth = 6;
        instrument.vibratoRate = 12;
        instrument.vibratoSweep = 10;
        for (int32_t p = 0; p < StressPatterns; ++p) {
            for (int32_t row = 0; row < StressRows; ++row) {
                for (int32_t c = 0; c < StressChannels; ++c) {
                    PatternCell& stressCell = cell(p, row, c);
                    stressCell.effect = StressEffects[c % 8][0];
                    stressCell.effectParam = StressEffects[c % 8][1];
                    if ((row + c) % 4 == 0) {
                        stressCell.note = static_cast<uint8_t>(25 + (row * 7 + c * 3) % 48);
                        stressCell.instrument = 1;
                    }
                }
            }
        }
    }
};

// Renders the song from play start for its duration, tick by tick as the output thread does, and reports
// the real-time factor and the replay's share of the time.
void renderWholeSong(benchmark::State& state, Module& song) {
    const int64_t songFrames = songDurationFrames(song);
    initRampSettings();
    std::vector<float> mix;
    Clock::duration replay{};
    Clock::duration mixing{};
    for (auto _ : state) {
        resetVoices();
        resetPlaybackState(song);
        for (int64_t frames = 0; frames < songFrames;) {
            const Clock::time_point start = Clock::now();
            advanceTick(song);
            const Clock::time_point ticked = Clock::now();
            mix.assign(2 * static_cast<size_t>(song.samplesPerTick), 0.0f);
            mixVoices(mix.data(), song.samplesPerTick);
            benchmark::DoNotOptimize(mix.data());
            replay += ticked - start;
            mixing += Clock::now() - ticked;
            frames += song.samplesPerTick;
        }
    }
    const double replaySeconds = std::chrono::duration<double>(replay).count();
    const double mixingSeconds = std::chrono::duration<double>(mixing).count();
    const double songSeconds = static_cast<double>(songFrames) / mixRate;
    state.counters["song_seconds"] = songSeconds;
    state.counters["realtime_factor"] = benchmark::Counter(songSeconds, benchmark::Counter::kIsRate);
    state.counters["replay_share"] = replaySeconds / (replaySeconds + mixingSeconds);
    state.counters["mixer_share"] = mixingSeconds / (replaySeconds + mixingSeconds);
}

void BM_RenderIntroTune(benchmark::State& state) {
    Module* tune = loadEmbeddedMusic();
    if (tune == nullptr) {
        state.SkipWithError("no tune embedded (or it does not load)");
        for (auto _ : state) {
        }
        return;
    }
    renderWholeSong(state, *tune);
    freeModule(tune);
}
BENCHMARK(BM_RenderIntroTune)->Unit(benchmark::kMillisecond);

void BM_RenderStress32Channels(benchmark::State& state) {
    StressSong stress;
    renderWholeSong(state, stress.song);
}
BENCHMARK(BM_RenderStress32Channels)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
