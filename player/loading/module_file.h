// The five caller-supplied operations through which the player reads a module, and the thin wrapper
// layer the loader reads through. All calls happen on the loading thread.
#pragma once
#include <cstdint>

using ModuleHandle = intptr_t; // what open returns; 0 means the open failed

inline constexpr int32_t SeekFromStart = 0;
inline constexpr int32_t SeekFromCurrent = 1;

// open is handed the source the callbacks were given with (the bytes, the folder, ... they read from).
using ModuleOpenCallback = ModuleHandle (*)(void* source, const char* name);
using ModuleCloseCallback = int32_t (*)(ModuleHandle handle);
using ModuleReadCallback = int32_t (*)(void* buffer, int32_t count, ModuleHandle handle);
using ModuleSeekCallback = int32_t (*)(ModuleHandle handle, int32_t offset, int32_t mode);
using ModuleTellCallback = int32_t (*)(ModuleHandle handle);

// One stream to load from: the five operations and what open reads from. A load is given one; nothing is
// installed, so loads on several threads never meet.
struct ModuleFileCallbacks {
    ModuleOpenCallback open;
    ModuleCloseCallback close;
    ModuleReadCallback read; // returns the bytes actually placed in the buffer
    ModuleSeekCallback seek; // a position past the end stops at the end
    ModuleTellCallback tell; // bytes from the start
    void* source;
};

// One open module and the operations it was opened with.
struct ModuleFile {
    ModuleHandle handle;
    ModuleFileCallbacks callbacks;
};

// True when all five operations are there.
bool moduleFileCallbacksComplete(const ModuleFileCallbacks& callbacks);
// Opens name through callbacks; null when one of the five is missing or open returns 0.
ModuleFile* moduleFileOpen(const ModuleFileCallbacks& callbacks, const char* name);
// Closes and releases the file; does nothing for null.
void moduleFileClose(ModuleFile* file);
// Reads up to count bytes; returns the bytes delivered, 0 for a null file.
int32_t moduleFileRead(void* buffer, int32_t count, ModuleFile* file);
// Moves the position (SeekFromStart or SeekFromCurrent); returns the callback's result, 0 for a null file.
int32_t moduleFileSeek(ModuleFile* file, int32_t offset, int32_t mode);
// The position in bytes from the start; 0 for a null file.
int32_t moduleFileTell(ModuleFile* file);
