// Feeds arbitrary bytes through the memory stream to the loader, checks the loaded song's promises and
// frees it. Work on a loaded song (playing it, say) belongs in exerciseSong.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "player/loading/memory_stream.h"
#include "player/loading/module_loader.h"
#include "tests/support/module_invariants.h"

namespace {
void exerciseSong(Module& song) {
    const std::string violation = testing_support::loadedModuleViolation(song);
    if (violation.empty()) return;
    std::fprintf(stderr, "loaded song breaks a promise: %s\n", violation.c_str());
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > INT32_MAX) return 0;
    setModuleFileCallbacks(memoryStreamOpen, memoryStreamClose, memoryStreamRead, memoryStreamSeek,
                           memoryStreamTell);
    setMemoryStreamSource(data, static_cast<int32_t>(size));
    Module* song = loadModule("", nullptr);
    if (song) exerciseSong(*song);
    freeModule(song);
    return 0;
}
