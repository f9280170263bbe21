// Loading modules from memory through the player's own loader, for the tune's tests.
#pragma once
#include "assets/embedded_assets.h"
#include "player/loading/module_loader.h"

#include <cstddef>
#include <cstdint>

// Loads a module from bytes held by the caller; null when the loader refuses it. Free with freeModule.
inline Module* loadModuleBytes(const uint8_t* data, size_t size) {
    LoadReport report{};
    return loadModuleFromMemory(data, static_cast<int64_t>(size), report);
}

// Loads the intro's embedded tune.
inline Module* loadEmbeddedTune() {
    const EmbeddedBytes bytes = embeddedModule();
    return loadModuleBytes(bytes.data, bytes.size);
}
