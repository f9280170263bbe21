// A folder of songs rendered as `quarn-xm render --output-dir` does it: on threads of one process, each
// song its own player, against one fork()ed worker process per song (the form it replaced), side by side.
// The figure to compare is songsPerSecondPerCore.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks/mixer_path_main.h"
#include "player/loading/module_loader.h"
#include "player/output/offline_render.h"
#include "player/replay/mix_rate.h"
#include "tests/output/test_song.h"

namespace {

constexpr int CorpusSongs = 36;
constexpr int64_t SongSeconds = 30; // each song rendered this long (they loop)
constexpr int32_t ChunkFrames = 4096;
constexpr int SemitonesApart = 12;
constexpr int SharedMachineWorkers = 4; // a figure at a count a loaded machine can still give

// The songs are built on the first call and shared by both benchmarks. Each benchmark calls this
// before its timing loop, so building is not timed, and forked workers find the songs already in
// the memory they inherit.
const std::vector<std::vector<uint8_t>>& corpus() {
    static const std::vector<std::vector<uint8_t>> songs = [] {
        std::vector<std::vector<uint8_t>> made;
        for (int i = 0; i < CorpusSongs; ++i)
            made.push_back(testSongBytes("corpus song " + std::to_string(i), i % SemitonesApart));
        return made;
    }();
    return songs;
}

// One song loaded from its bytes and rendered into memory; false when it does not load.
bool renderSong(const std::vector<uint8_t>& bytes) {
    LoadReport report{};
    Module* song = loadModuleFromMemory(bytes.data(), static_cast<int64_t>(bytes.size()), report);
    if (!song) return false;
    OfflineRender render{};
    // Two samples per frame, so one chunk of 4096 frames fills 8192 values.
    std::vector<int16_t> pcm(2 * static_cast<size_t>(ChunkFrames));
    const bool begun = beginOfflineRender(render, song);
    // Whole chunks only: when the song length is not a multiple of 4096 frames, the last chunk
    // runs past it. If the render did not begin, the loop is skipped but the song is still freed
    // below.
    for (int64_t done = 0; begun && done < SongSeconds * DefaultMixRate; done += ChunkFrames) {
        renderOffline(render, pcm.data(), ChunkFrames);
        benchmark::DoNotOptimize(pcm.data());
    }
    endOfflineRender(render);
    freeModule(song);
    return begun;
}

// The worker count is the one argument that workerCounts gives each run.
int workersOf(const benchmark::State& state) {
    return static_cast<int>(state.range(0));
}

// Call this after the timing loop, when the iteration count is final. kIsRate divides by the
// measured time: 10 iterations are 360 songs, so with 4 workers in 9 seconds the counters show 40
// songs per second and 10 per core.
void countSongs(benchmark::State& state) {
    const double songs = static_cast<double>(state.iterations()) * CorpusSongs;
    state.counters["songsPerSecond"] = benchmark::Counter(songs, benchmark::Counter::kIsRate);
    state.counters["songsPerSecondPerCore"] =
        benchmark::Counter(songs / workersOf(state), benchmark::Counter::kIsRate);
}

void BM_FolderOnThreads(benchmark::State& state) {
    const auto& songs = corpus();
    for (auto _ : state) {
        // The threads share one counter instead of fixed portions, so a thread that finishes early
        // takes the next song. fetch_add returns the old value, which gives each index to exactly
        // one thread. Each thread stops at its first index of 36 or more, so 4 threads leave the
        // counter at 40.
        std::atomic<int> next{0};
        std::atomic<bool> failed{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < workersOf(state); ++t)
            threads.emplace_back([&] {
                for (int i; (i = next.fetch_add(1)) < CorpusSongs;)
                    if (!renderSong(songs[static_cast<size_t>(i)])) failed = true;
            });
        // All threads must be joined before failed is read and before the locals they hold by
        // reference go out of scope.
        for (std::thread& thread : threads) thread.join();
        if (failed) state.SkipWithError("a corpus song does not render");
    }
    countSongs(state);
}

void BM_FolderInForkedWorkers(benchmark::State& state) {
    const auto& songs = corpus();
    for (auto _ : state) {
        int running = 0;
        bool failed = false;
        // Waits for whichever child ends first, not for a particular one. A child killed by a
        // signal counts as failed, just like one with a nonzero exit status.
        const auto reap = [&] {
            int status = 0;
            if (wait(&status) > 0) --running;
            failed = failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        };
        for (int i = 0; i < CorpusSongs; ++i) {
            // At the limit, one worker must end before the next starts, so no more than the
            // requested number run at once.
            if (running == workersOf(state)) reap();
            const pid_t pid = fork();
            // The child renders one song and leaves through _exit, so it never goes on with the
            // parent's loop and does not run exit handlers or flush stdio buffers copied from the
            // parent.
            if (pid == 0) _exit(renderSong(songs[static_cast<size_t>(i)]) ? 0 : 1);
            // A failed fork is not counted in running, since there is no child for the loop below
            // to wait for.
            if (pid < 0)
                failed = true;
            else
                ++running;
        }
        while (running > 0) reap();
        if (failed) state.SkipWithError("a worker failed");
    }
    countSongs(state);
}

void workerCounts(benchmark::internal::Benchmark* bench) {
    // hardware_concurrency may return 0 when the count is unknown; that is taken as one core.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Counts above the core count are dropped: 8 cores give runs with 1, 4 and 8 workers, 2 cores
    // give 1 and 2.
    for (const int workers : {1, SharedMachineWorkers, cores})
        if (workers <= cores) bench->Arg(workers);
}

// Wall-clock time is needed because the rendering happens in other threads or processes, which the
// main thread's CPU time would miss.
BENCHMARK(BM_FolderOnThreads)->Apply(workerCounts)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderInForkedWorkers)->Apply(workerCounts)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
