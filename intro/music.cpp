#include "intro/music.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/quiet_error_output.h"
#include "player/loading/memory_stream.h"
#include "player/loading/module_file.h"
#include "player/loading/module_loader.h"
#include "player/output/output_stream.h"
#include "wiring/wave_output.h"

Module* loadMusic(EmbeddedBytes module) {
    const size_t servable = std::min<size_t>(module.size, INT32_MAX);
    setMemoryStreamSource(module.data, static_cast<int32_t>(servable));
    setModuleFileCallbacks(memoryStreamOpen, memoryStreamClose, memoryStreamRead, memoryStreamSeek,
                           memoryStreamTell);
    return loadModule("", nullptr);
}

Module* loadEmbeddedMusic() {
    return loadMusic(embeddedModule());
}

Module* startMusic(EmbeddedBytes module) {
    Module* music = loadMusic(module);
    installPlatformWaveOutput();
    // The audio libraries report every device they try and fail; the intro says it once, in its own words.
    QuietErrorOutput quiet = quietErrorOutput(false);
    const bool playing = playModule(music);
    restoreErrorOutput(quiet);
#if !defined(__EMSCRIPTEN__) // the page says it in a line of its own
    if (!playing && streamStartFailure() == StreamStartFailure::NoDevice)
        std::fputs(NoSoundDeviceLine, stderr);
#endif
    return music;
}

void stopMusic(Module* music) {
    freeModule(music);
}
