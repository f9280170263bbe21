// Loads test bytes into a Module through the memory stream, the way the intro loads its embedded song.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "player/loading/memory_stream.h"
#include "player/loading/module_loader.h"

namespace testing_support {

struct ModuleDeleter {
    void operator()(Module* song) const { freeModule(song); }
};
// A loaded song that is freed with freeModule when it goes out of scope.
using ModulePtr = std::unique_ptr<Module, ModuleDeleter>;

// Loads bytes through memory-stream callbacks over them.
inline ModulePtr loadModuleFromBytes(const std::vector<uint8_t>& bytes,
                                     SampleLoadCallback sampleLoader = nullptr) {
    const MemoryModuleSource source{bytes.data(), static_cast<int32_t>(bytes.size())};
    return ModulePtr(loadModule(memoryStreamCallbacks(source), "", sampleLoader));
}

} // namespace testing_support
