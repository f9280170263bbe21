// Module stream callbacks over a block of bytes in memory (the intro's embedded module, a test's bytes).
#pragma once
#include <cstdint>

#include "player/loading/module_file.h"

// The bytes the streams of one set of callbacks serve; the caller keeps them alive while streams are open.
struct MemoryModuleSource {
    const uint8_t* data;
    int32_t size;
};

// The handle memoryStreamOpen returns: 0 <= position <= size after every read and seek.
struct MemoryModuleStream {
    int32_t size;
    int32_t position;
    const uint8_t* data; // not owned
};

// The five callbacks over source, which must outlive every stream they open.
ModuleFileCallbacks memoryStreamCallbacks(const MemoryModuleSource& source);
// Ignores name; a new stream at position 0 over the source's bytes (a MemoryModuleSource), or 0 when it
// holds none.
ModuleHandle memoryStreamOpen(void* source, const char* name);
// Releases the stream; returns 0.
int32_t memoryStreamClose(ModuleHandle handle);
// Copies up to count bytes from the position on; returns the bytes copied (0 at the end).
int32_t memoryStreamRead(void* buffer, int32_t count, ModuleHandle handle);
// Mode 0 sets, mode 1 moves the position, other modes change nothing; clamps to 0..size; returns 0.
int32_t memoryStreamSeek(ModuleHandle handle, int32_t offset, int32_t mode);
// The position.
int32_t memoryStreamTell(ModuleHandle handle);
