/*
 * Serves module reads from bytes the caller owns, without copying the block. Opening takes the
 * pointer and size out of the source record into a new stream, which then keeps its own position,
 * so several streams can read the same bytes independently. Closing releases only the stream.
 */
#include "player/loading/memory_stream.h"

#include <cstdlib>
#include <cstring>

#include "player/loading/stream_position.h"

namespace {
MemoryModuleStream& streamOf(ModuleHandle handle) {
    return *reinterpret_cast<MemoryModuleStream*>(handle);
}
} // namespace

ModuleFileCallbacks memoryStreamCallbacks(const MemoryModuleSource& source) {
    // The const_cast only fits the source into the callbacks' plain void pointer; memoryStreamOpen
    // turns it back into a const pointer and does not write through it.
    return {memoryStreamOpen, memoryStreamClose, memoryStreamRead,
            memoryStreamSeek, memoryStreamTell,  const_cast<MemoryModuleSource*>(&source)};
}

ModuleHandle memoryStreamOpen(void* source, const char* /*name*/) {
    const auto* bytes = static_cast<const MemoryModuleSource*>(source);
    if (!bytes || !bytes->data) return 0;
    auto* stream = static_cast<MemoryModuleStream*>(std::calloc(1, sizeof(MemoryModuleStream)));
    if (!stream) return 0;
    // A negative size counts as empty. The position is already 0 from calloc.
    stream->size = bytes->size > 0 ? bytes->size : 0;
    stream->data = bytes->data;
    return reinterpret_cast<ModuleHandle>(stream);
}

int32_t memoryStreamClose(ModuleHandle handle) {
    std::free(reinterpret_cast<MemoryModuleStream*>(handle));
    return 0;
}

int32_t memoryStreamRead(void* buffer, int32_t count, ModuleHandle handle) {
    MemoryModuleStream& stream = streamOf(handle);
    const int32_t delivered = readableBytes(stream.position, stream.size, count);
    // Copies from the old position, so the advance has to come afterwards: at position 8 with 2
    // bytes delivered, bytes 8 and 9 are copied and the position becomes 10.
    if (delivered > 0) std::memcpy(buffer, stream.data + stream.position, static_cast<size_t>(delivered));
    stream.position += delivered;
    return delivered;
}

int32_t memoryStreamSeek(ModuleHandle handle, int32_t offset, int32_t mode) {
    MemoryModuleStream& stream = streamOf(handle);
    stream.position = seekTarget(stream.position, stream.size, offset, mode);
    return 0;
}

int32_t memoryStreamTell(ModuleHandle handle) {
    return streamOf(handle).position;
}
