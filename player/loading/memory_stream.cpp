#include "player/loading/memory_stream.h"

#include <cstdlib>
#include <cstring>

#include "player/loading/stream_position.h"

namespace {
const uint8_t* sourceData = nullptr;
int32_t sourceSize = 0;

MemoryModuleStream& streamOf(ModuleHandle handle) {
    return *reinterpret_cast<MemoryModuleStream*>(handle);
}
} // namespace

void setMemoryStreamSource(const uint8_t* data, int32_t size) {
    sourceData = data;
    sourceSize = data && size > 0 ? size : 0;
}

ModuleHandle memoryStreamOpen(const char* /*name*/) {
    if (!sourceData) return 0;
    auto* stream = static_cast<MemoryModuleStream*>(std::calloc(1, sizeof(MemoryModuleStream)));
    if (!stream) return 0;
    stream->size = sourceSize;
    stream->data = sourceData;
    return reinterpret_cast<ModuleHandle>(stream);
}

int32_t memoryStreamClose(ModuleHandle handle) {
    std::free(reinterpret_cast<MemoryModuleStream*>(handle));
    return 0;
}

int32_t memoryStreamRead(void* buffer, int32_t count, ModuleHandle handle) {
    MemoryModuleStream& stream = streamOf(handle);
    const int32_t delivered = readableBytes(stream.position, stream.size, count);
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
