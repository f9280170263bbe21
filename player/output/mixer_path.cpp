/*
 * Picks the set of frame loops the mixer runs. The request in the environment is weighed once
 * against what the processor reports, and the result is cached. An explicit switch is kept apart
 * in an atomic that takes precedence over the cached choice, so each lookup of the loops reads the
 * atomic first.
 */
#include "player/output/mixer_path.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "player/output/mixer_loops.h"

namespace {

constexpr const char* RequestVariable = "QUARN_MIXER";

struct Choice {
    MixerPath path;
    const char* ignoredRequest;
};

// The last supported entry wins, so MixerPaths must stay ordered from narrowest to widest.
MixerPath widestSupported() {
    MixerPath widest = MixerPath::Portable;
    for (MixerPath path : MixerPaths)
        if (mixerPathSupported(path)) widest = path;
    return widest;
}

Choice choose() {
    const char* request = std::getenv(RequestVariable);
    if (!request || !*request) return {widestSupported(), nullptr};
    // The match is exact, case included: "AVX2" names no path and is handed back as ignored.
    for (MixerPath path : MixerPaths)
        if (std::strcmp(request, mixerPathName(path)) == 0 && mixerPathSupported(path))
            return {path, nullptr};
    return {widestSupported(), request};
}

const Choice& startChoice() {
    // A function-local static is initialised once even when threads race to it; later changes to
    // the variable have no effect.
    static const Choice chosen = choose();
    return chosen;
}

const mixer_loops::FrameLoops& loopsOf(MixerPath path) {
    switch (path) {
    case MixerPath::Avx2: return mixer_loops::avx2;
    case MixerPath::Avx512: return mixer_loops::avx512;
    case MixerPath::Portable: break;
    }
    return mixer_loops::portable;
}

// Outside the enumerators, which run from 0 to 2.
constexpr int32_t StartChoice = -1;
// A path set by useMixerPath, else StartChoice; a test may switch while another thread has mixed.
std::atomic<int32_t> switched{StartChoice};

} // namespace

const char* mixerPathName(MixerPath path) {
    switch (path) {
    case MixerPath::Avx2: return "avx2";
    case MixerPath::Avx512: return "avx512";
    case MixerPath::Portable: break;
    }
    return "portable";
}

bool mixerPathSupported(MixerPath path) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init(); // may run before the runtime has asked the processor
    switch (path) {
    case MixerPath::Avx2: return __builtin_cpu_supports("avx2");
    // Only the foundation subset is tested, so the avx512 loops must keep to its instructions.
    case MixerPath::Avx512: return __builtin_cpu_supports("avx512f");
    case MixerPath::Portable: return true;
    }
    return false;
#else
    return path == MixerPath::Portable;
#endif
}

MixerPath activeMixerPath() {
    // Relaxed is enough, because the number stands alone and publishes no other data.
    const int32_t path = switched.load(std::memory_order_relaxed);
    return path == StartChoice ? startChoice().path : static_cast<MixerPath>(path);
}

const char* ignoredMixerRequest() {
    return startChoice().ignoredRequest;
}

bool useMixerPath(MixerPath path) {
    if (!mixerPathSupported(path)) return false;
    switched.store(static_cast<int32_t>(path), std::memory_order_relaxed);
    return true;
}

const mixer_loops::FrameLoops& mixer_loops::activeFrameLoops() {
    return loopsOf(activeMixerPath());
}
