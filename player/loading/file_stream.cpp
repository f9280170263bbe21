/*
 * Serves module reads from a C file stream, keeping its own copy of the size and position beside
 * the FILE pointer. Opening measures the file once; reads and seeks then work out their range from
 * the stored numbers, and tell answers without asking the platform. This relies on the stored
 * position matching the real one after each operation.
 */
#include "player/loading/file_stream.h"

#include <cstdlib>

#include "player/loading/stream_position.h"

namespace {
FileModuleStream& streamOf(ModuleHandle handle) {
    return *reinterpret_cast<FileModuleStream*>(handle);
}

// The file's length, or -1 when it cannot be measured or does not fit the callbacks' int32 positions.
long fileLength(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long length = std::ftell(file);
    // The rewind matters as much as the measurement: a new stream starts with position 0, so the
    // file must stand there too.
    if (length < 0 || length > INT32_MAX || std::fseek(file, 0, SEEK_SET) != 0) return -1;
    return length;
}
} // namespace

ModuleHandle fileStreamOpen(void* /*source*/, const char* name) {
    if (!name) return 0;
    std::FILE* file = std::fopen(name, "rb");
    if (!file) return 0;
    const long length = fileLength(file);
    // A negative length skips the allocation, so a failed measurement and a failed allocation
    // share the cleanup below, which closes the file.
    auto* stream =
        length < 0 ? nullptr : static_cast<FileModuleStream*>(std::calloc(1, sizeof(FileModuleStream)));
    if (!stream) {
        std::fclose(file);
        return 0;
    }
    stream->file = file;
    stream->size = static_cast<int32_t>(length);
    return reinterpret_cast<ModuleHandle>(stream);
}

int32_t fileStreamClose(ModuleHandle handle) {
    auto* stream = reinterpret_cast<FileModuleStream*>(handle);
    if (stream) std::fclose(stream->file);
    std::free(stream);
    return 0;
}

int32_t fileStreamRead(void* buffer, int32_t count, ModuleHandle handle) {
    FileModuleStream& stream = streamOf(handle);
    const int32_t wanted = readableBytes(stream.position, stream.size, count);
    // Leaves before the cast to size_t, which would turn a negative count into a huge one.
    if (wanted <= 0) return 0;
    const auto delivered =
        static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(wanted), stream.file));
    // Advances by what fread delivered, not by what was wanted: if 100 bytes are wanted and 60
    // arrive, the position grows by 60.
    stream.position += delivered;
    return delivered;
}

int32_t fileStreamSeek(ModuleHandle handle, int32_t offset, int32_t mode) {
    FileModuleStream& stream = streamOf(handle);
    const int32_t target = seekTarget(stream.position, stream.size, offset, mode);
    // The position stays where the file really is when the platform refuses the move.
    if (std::fseek(stream.file, target, SEEK_SET) == 0) stream.position = target;
    return 0;
}

int32_t fileStreamTell(ModuleHandle handle) {
    return streamOf(handle).position;
}

ModuleFileCallbacks fileStreamCallbacks() {
    return {fileStreamOpen, fileStreamClose, fileStreamRead, fileStreamSeek, fileStreamTell, nullptr};
}
