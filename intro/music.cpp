#include "intro/music.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/quiet_error_output.h"
#include "player/loading/module_loader.h"
#include "player/output/output_stream.h"
#include "wiring/wave_output.h"

namespace {
// The intro plays one song aloud: this stream is its only one.
OutputStream introStream;
} // namespace

Module* loadMusic(EmbeddedBytes module) {
    LoadReport report{};
    return loadModuleFromMemory(module.data, static_cast<int64_t>(std::min<size_t>(module.size, INT64_MAX)),
                                report);
}

Module* loadEmbeddedMusic() {
    return loadMusic(embeddedModule());
}

Module* startMusic(EmbeddedBytes module) {
    Module* music = loadMusic(module);
    installPlatformWaveOutput();
    // The audio libraries report every device they try and fail; the intro says it once, in its own words.
    QuietErrorOutput quiet = quietErrorOutput(false);
    const bool playing = playModule(introStream, music);
    restoreErrorOutput(quiet);
#if !defined(__EMSCRIPTEN__) // the page says it in a line of its own
    if (!playing && introStream.startFailure == StreamStartFailure::NoDevice)
        std::fputs(NoSoundDeviceLine, stderr);
#endif
    return music;
}

void pollMusic() {
    pollOutputStream(introStream);
}

void stopMusic(Module* music) {
    freeModule(music); // stops the stream first
}
