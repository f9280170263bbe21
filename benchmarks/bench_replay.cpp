// Whole-song offline renders, the intro's tune and a 32-channel stress song: the real-time factor and how
// the time splits between the replay (advanceTick) and the mixer (mixVoices).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "intro/music.h"
#include "player/loading/module_loader.h"
#include "player/loading/module_records.h"
#include "player/output/block_render.h"
#include "player/output/mix_voice.h"
#include "player/replay/mix_rate.h"
#include "player/replay/sequencer.h"
#include "player/replay/song_duration.h"
#include "tests/replay/stress_song.h"

namespace {

using Clock = std::chrono::steady_clock;

// Renders the song from play start for its duration, tick by tick as the output thread does, and reports
// the real-time factor and the replay's share of the time.
void renderWholeSong(benchmark::State& state, Module& song) {
    const int64_t songFrames = songDurationFrames(song);
    auto player = std::make_unique<SongPlayer>();
    std::vector<float> mix;
    Clock::duration replay{};
    Clock::duration mixing{};
    for (auto _ : state) {
        resetForPlayStart(*player, song);
        for (int64_t frames = 0; frames < songFrames;) {
            const Clock::time_point start = Clock::now();
            advanceTick(song);
            const Clock::time_point ticked = Clock::now();
            mix.assign(2 * static_cast<size_t>(song.samplesPerTick), 0.0f);
            mixVoices(player->tables.voices, player->ramps, mix.data(), song.samplesPerTick);
            benchmark::DoNotOptimize(mix.data());
            replay += ticked - start;
            mixing += Clock::now() - ticked;
            frames += song.samplesPerTick;
        }
    }
    const double replaySeconds = std::chrono::duration<double>(replay).count();
    const double mixingSeconds = std::chrono::duration<double>(mixing).count();
    const double songSeconds = static_cast<double>(songFrames) / DefaultMixRate;
    state.counters["song_seconds"] = songSeconds;
    // A rate counter divides by the time of all iterations together: count the song once per iteration.
    state.counters["realtime_factor"] = benchmark::Counter(
        songSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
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
    replay_test::StressSong stress;
    renderWholeSong(state, stress.song);
}
BENCHMARK(BM_RenderStress32Channels)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
