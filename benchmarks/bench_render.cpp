// A whole offline render of the intro's tune, block by block through the stream's own path: the real-time
// factor of the player (replay, mixer and conversion together).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "intro/music.h"
#include "player/loading/module_loader.h"
#include "player/output/mix_voice.h"
#include "player/output/offline_render.h"

namespace {

constexpr int32_t RenderSeconds = 60;
constexpr int32_t ChunkFrames = 735; // one video frame at 60 fps, as the capture tool asks for it

void BM_RenderTune(benchmark::State& state) {
    Module* song = loadEmbeddedMusic();
    if (!song) {
        state.SkipWithError("the embedded tune does not load");
        return;
    }
    const int64_t total = int64_t{RenderSeconds} * mixRate;
    std::vector<int16_t> pcm(2 * ChunkFrames);
    for (auto _ : state) {
        OfflineRender render{};
        if (!beginOfflineRender(render, song)) {
            state.SkipWithError("the tune cannot be rendered");
            break;
        }
        for (int64_t done = 0; done < total; done += ChunkFrames) {
            renderOffline(render, pcm.data(), ChunkFrames);
            benchmark::DoNotOptimize(pcm.data());
        }
        endOfflineRender(render);
    }
    state.counters["realTimeFactor"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * RenderSeconds, benchmark::Counter::kIsRate);
    freeModule(song);
}

BENCHMARK(BM_RenderTune)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
