// Offline renders block by block through the stream's own path: the real-time factor of the player (replay,
// mixer and conversion together), of a whole song written to a WAV file as `quarn-xm render` does it, and
// the cost of a seek far into a song.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "benchmarks/mixer_path_main.h"
#include "intro/music.h"
#include "player/loading/module_loader.h"
#include "player/output/mix_voice.h"
#include "player/output/offline_render.h"
#include "player/output/song_seek.h"
#include "player/replay/mix_rate.h"
#include "player/replay/song_duration.h"
#include "tests/replay/stress_song.h"
#include "tools/common/sound_output.h"

namespace {

constexpr int32_t RenderSeconds = 60;
constexpr int32_t ChunkFrames = 735;     // one video frame at 60 fps, as the capture tool asks for it
constexpr int32_t WavChunkFrames = 4096; // as the render command asks for them
constexpr int32_t SeekSeconds = 600;

void BM_RenderTune(benchmark::State& state) {
    Module* song = loadEmbeddedMusic();
    if (!song) {
        state.SkipWithError("the embedded tune does not load");
        return;
    }
    const int64_t total = int64_t{RenderSeconds} * DefaultMixRate;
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

// The 32-channel stress song once through into a WAV file in the temporary directory.
void BM_RenderStressSongToWav(benchmark::State& state) {
    replay_test::StressSong stress;
    const int64_t total = songDurationFrames(stress.song);
    const char* tmp = std::getenv("TMPDIR");
    const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/quarn_bench_render_" + std::to_string(getpid()) + ".wav";
    std::vector<int16_t> pcm(2 * WavChunkFrames);
    for (auto _ : state) {
        OfflineRender render{};
        SoundOutput output{};
        std::string error;
        if (!beginOfflineRender(render, &stress.song) || !openSoundOutput(output, path, total, error)) {
            state.SkipWithError(("the song cannot be rendered to " + path).c_str());
            endOfflineRender(render);
            break;
        }
        bool written = true;
        for (int64_t done = 0; done < total && written; done += WavChunkFrames) {
            const auto frames = static_cast<int32_t>(std::min<int64_t>(WavChunkFrames, total - done));
            renderOffline(render, pcm.data(), frames);
            written = writeSoundFrames(output, pcm.data(), frames);
        }
        endOfflineRender(render);
        if (!finishSoundOutput(output, error) || !written) {
            state.SkipWithError(("writing " + path + " failed").c_str());
            break;
        }
    }
    std::remove(path.c_str());
    state.counters["song_seconds"] = static_cast<double>(total) / DefaultMixRate;
    state.counters["realTimeFactor"] = benchmark::Counter(static_cast<double>(state.iterations()) *
                                                              static_cast<double>(total) / DefaultMixRate,
                                                          benchmark::Counter::kIsRate);
}

BENCHMARK(BM_RenderStressSongToWav)->Unit(benchmark::kMillisecond);

// A seek ten minutes into a song (it loops), from play start: what a seek bar's jump or --seek costs.
// Run for the embedded tune and for the 32-channel stress song.
void seekTenMinutes(benchmark::State& state, Module& song) {
    constexpr int64_t SeekFrames = int64_t{SeekSeconds} * DefaultMixRate;
    std::vector<int16_t> pcm(2 * ChunkFrames);
    for (auto _ : state) {
        OfflineRender render{};
        if (!beginOfflineRender(render, &song) || !seekOfflineRender(render, SeekFrames)) {
            state.SkipWithError("the song cannot be rendered");
            endOfflineRender(render);
            break;
        }
        renderOffline(render, pcm.data(), ChunkFrames); // the first frames after the seek, as a player asks
        benchmark::DoNotOptimize(pcm.data());
        endOfflineRender(render);
    }
    state.counters["songSecondsPerSecond"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * SeekSeconds, benchmark::Counter::kIsRate);
}

void BM_SeekTuneTenMinutes(benchmark::State& state) {
    Module* song = loadEmbeddedMusic();
    if (!song) {
        state.SkipWithError("the embedded tune does not load");
        return;
    }
    seekTenMinutes(state, *song);
    freeModule(song);
}

BENCHMARK(BM_SeekTuneTenMinutes)->Unit(benchmark::kMillisecond);

void BM_SeekStressSongTenMinutes(benchmark::State& state) {
    replay_test::StressSong stress;
    seekTenMinutes(state, stress.song);
}

BENCHMARK(BM_SeekStressSongTenMinutes)->Unit(benchmark::kMillisecond);

} // namespace
