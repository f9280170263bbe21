// Module stream callbacks over a block of bytes in memory (the intro's embedded module, a test's bytes).
#pragma once
#include <cstdint>

#include "player/loading/module_file.h"

// The handle memoryStreamOpen returns: 0 <= position <= size after every read and seek.
struct MemoryModuleStream {
    int32_t size;
    int32_t position;
    const uint8_t* data; // not owned
};

// Chooses the bytes every later memoryStreamOpen serves; the caller keeps them alive while streams are open.
void setMemoryStreamSource(const uint8_t* data, int32_t size);
// Ignores name; a new stream at position 0 over the chosen bytes, or 0 when no bytes were chosen.
ModuleHandle memoryStreamOpen(const char* name);
// Releases the stream; returns 0.
int32_t memoryStreamClose(ModuleHandle handle);
// Copies up to count bytes from the position on; returns the bytes copied (0 at the end).
int32_t memoryStreamRead(void* buffer, int32_t count, ModuleHandle handle);
// Mode 0 sets, mode 1 moves the position, other modes change nothing; clamps to 0..size; returns 0.
int32_t memoryStreamSeek(ModuleHandle handle, int32_t offset, int32_t mode);
// The position.
int32_t memoryStreamTell(ModuleHandle handle);
