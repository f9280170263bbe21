// Module stream callbacks over a file on disk (the name is its path), for the tools.
#pragma once
#include <cstdint>
#include <cstdio>

#include "player/loading/module_file.h"

// The handle fileStreamOpen returns: 0 <= position <= size after every read and seek.
struct FileModuleStream {
    std::FILE* file;
    int32_t size;
    int32_t position;
};

// Opens the file at path name (source unused); 0 when it is missing, unreadable or larger than 2 GiB.
ModuleHandle fileStreamOpen(void* source, const char* name);
// Closes the file and releases the stream; returns 0.
int32_t fileStreamClose(ModuleHandle handle);
// Reads up to count bytes; returns the bytes delivered (0 at the end).
int32_t fileStreamRead(void* buffer, int32_t count, ModuleHandle handle);
// Mode 0 sets, mode 1 moves the position, other modes change nothing; clamps to 0..size; returns 0.
int32_t fileStreamSeek(ModuleHandle handle, int32_t offset, int32_t mode);
// The position.
int32_t fileStreamTell(ModuleHandle handle);
// The five file-stream callbacks (they need no source).
ModuleFileCallbacks fileStreamCallbacks();
