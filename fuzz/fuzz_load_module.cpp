// Feeds arbitrary bytes through the memory stream to the loader, checks the loaded song's promises, scans
// its duration, plays its first seconds offline and frees it. A slow scan or render is a finding through
// libFuzzer's -timeout.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/loading/memory_stream.h"
#include "player/loading/module_loader.h"
#include "player/output/offline_render.h"
#include "player/replay/song_duration.h"
#include "tests/replay/replayed_duration.h"
#include "tests/support/module_invariants.h"

namespace {
constexpr int64_t ComparedTicks = 20000;    // shorter songs are also measured through the whole replay
constexpr int32_t PlayedFrames = 2 * 44100; // a few seconds reach the first rows' effects and loops
constexpr int32_t ChunkFrames = 4096;

// The song's first seconds through the replay and the mixer, as the device would get them.
void playSong(Module& song) {
    OfflineRender render{};
    if (!beginOfflineRender(render, &song)) return;
    std::vector<int16_t> pcm(2 * static_cast<size_t>(ChunkFrames));
    for (int32_t done = 0; done < PlayedFrames; done += ChunkFrames)
        renderOffline(render, pcm.data(), ChunkFrames);
    endOfflineRender(render);
}

// The promises the tools rely on for a quick, right duration: the scan stays within its bounds and, where
// that is cheap to check, finds what playing the whole song finds.
std::string scanViolation(Module& song) {
    const SongDurationScan scan = scanSongDuration(song);
    if (scan.ticks > MaxScannedTicks) return "duration scan stepped " + std::to_string(scan.ticks) + " ticks";
    if (scan.frames < 0 || scan.frames > MaxSongDurationFrames) return "duration out of range";
    if (scan.ticks > ComparedTicks) return "";
    const SongDurationScan replayed = replay_test::replayedDuration(song);
    if (replayed.frames != scan.frames || replayed.ticks != scan.ticks)
        return "duration scan found " + std::to_string(scan.frames) + " frames, the replay " +
               std::to_string(replayed.frames);
    return "";
}

void exerciseSong(Module& song) {
    std::string violation = testing_support::loadedModuleViolation(song);
    if (violation.empty()) violation = scanViolation(song);
    if (violation.empty()) {
        playSong(song);
        return;
    }
    std::fprintf(stderr, "loaded song breaks a promise: %s\n", violation.c_str());
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > INT32_MAX) return 0;
    const MemoryModuleSource source{data, static_cast<int32_t>(size)};
    Module* song = loadModule(memoryStreamCallbacks(source), "", nullptr);
    if (song) exerciseSong(*song);
    freeModule(song);
    return 0;
}
