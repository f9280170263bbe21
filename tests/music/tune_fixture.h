// Loading modules from memory through the player's own loader, for the tune's tests.
#pragma once
#include "assets/embedded_assets.h"
#include "player/loading/memory_stream.h"
#include "player/loading/module_loader.h"

#include <cstddef>
#include <cstdint>

// Loads a module from bytes held by the caller; null when the loader refuses it. Free with freeModule.
inline Module* loadModuleBytes(const uint8_t* data, size_t size) {
    setMemoryStreamSource(data, static_cast<int32_t>(size));
    setModuleFileCallbacks(memoryStreamOpen, memoryStreamClose, memoryStreamRead, memoryStreamSeek,
                           memoryStreamTell);
    return loadModule("", nullptr);
}

// Loads the intro's embedded tune.
inline Module* loadEmbeddedTune() {
    const EmbeddedBytes bytes = embeddedModule();
    return loadModuleBytes(bytes.data, bytes.size);
}
