// The embedded tune, loaded through the player's own loader for a test.
#pragma once
#include "assets/embedded_assets.h"
#include "player/loading/memory_stream.h"
#include "player/loading/module_loader.h"

// Loads embeddedModule() from memory; null when the loader refuses it. Free with freeModule.
inline Module* loadEmbeddedTune() {
    const EmbeddedBytes bytes = embeddedModule();
    setMemoryStreamSource(bytes.data, static_cast<int32_t>(bytes.size));
    setModuleFileCallbacks(memoryStreamOpen, memoryStreamClose, memoryStreamRead, memoryStreamSeek,
                           memoryStreamTell);
    return loadModule("", nullptr);
}
