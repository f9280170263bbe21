// One whole frame of the scene drawn into the windowless back buffer, and its parts.
#include <benchmark/benchmark.h>

#include "display/back_buffer.h"
#include "intro/scene.h"
#include "intro/scroller.h"
#include "intro/smoke.h"

namespace {

constexpr uint64_t Seed = 600;
constexpr int32_t WarmUpFrames = 200; // particles spread over every size before timing

// The scene is opened and warmed up once, on the first call, so no benchmark times that work. All
// three benchmarks share it, so each goes on from the state the one before it left.
Scene& warmScene() {
    static Scene scene{};
    static const bool ready = [] {
        if (!openHeadlessScene(scene, Seed)) return false;
        for (int32_t i = 0; i < WarmUpFrames; ++i) drawSceneFrame(scene);
        return true;
    }();
    (void)ready;
    return scene;
}

void BM_WholeFrame(benchmark::State& state) {
    Scene& scene = warmScene();
    for (auto _ : state) {
        drawSceneFrame(scene);
        // Makes the pixel pointer count as used, so the compiler cannot treat the drawing as
        // without effect.
        benchmark::DoNotOptimize(backBufferPixels());
    }
}
BENCHMARK(BM_WholeFrame)->Unit(benchmark::kMicrosecond);

// Times the smoke alone, without the rest of drawSceneFrame, on the same warmed-up particles.
void BM_Smoke(benchmark::State& state) {
    Scene& scene = warmScene();
    for (auto _ : state) {
        drawSmoke(scene);
        benchmark::DoNotOptimize(backBufferPixels());
    }
}
BENCHMARK(BM_Smoke)->Unit(benchmark::kMicrosecond);

void BM_Scroller(benchmark::State& state) {
    Scene& scene = warmScene();
    for (auto _ : state) {
        drawScroller(scene);
        benchmark::DoNotOptimize(backBufferPixels());
    }
}
BENCHMARK(BM_Scroller)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
