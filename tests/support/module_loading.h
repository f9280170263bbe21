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

// Installs the memory-stream callbacks over bytes (kept alive by the caller for the load) and loads them.
inline ModulePtr loadModuleFromBytes(const std::vector<uint8_t>& bytes,
                                     SampleLoadCallback sampleLoader = nullptr) {
    setModuleFileCallbacks(memoryStreamOpen, memoryStreamClose, memoryStreamRead, memoryStreamSeek,
                           memoryStreamTell);
    setMemoryStreamSource(bytes.data(), static_cast<int32_t>(bytes.size()));
    return ModulePtr(loadModule("", sampleLoader));
}

} // namespace testing_support
