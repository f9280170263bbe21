// The five caller-supplied operations through which the player reads a module, and the thin wrapper
// layer the loader reads through. All calls happen on the loading thread.
#pragma once
#include <cstdint>

using ModuleHandle = intptr_t; // what open returns; 0 means the open failed

inline constexpr int32_t SeekFromStart = 0;
inline constexpr int32_t SeekFromCurrent = 1;

using ModuleOpenCallback = ModuleHandle (*)(const char* name);
using ModuleCloseCallback = int32_t (*)(ModuleHandle handle);
using ModuleReadCallback = int32_t (*)(void* buffer, int32_t count, ModuleHandle handle);
using ModuleSeekCallback = int32_t (*)(ModuleHandle handle, int32_t offset, int32_t mode);
using ModuleTellCallback = int32_t (*)(ModuleHandle handle);

struct ModuleFileCallbacks {
    ModuleOpenCallback open;
    ModuleCloseCallback close;
    ModuleReadCallback read; // returns the bytes actually placed in the buffer
    ModuleSeekCallback seek; // a position past the end stops at the end
    ModuleTellCallback tell; // bytes from the start
};

// One open module.
struct ModuleFile {
    ModuleHandle handle;
};

// Installs all five operations, replacing any set before; if any one is null, clears all five.
void setModuleFileCallbacks(ModuleOpenCallback open, ModuleCloseCallback close, ModuleReadCallback read,
                            ModuleSeekCallback seek, ModuleTellCallback tell);
// True while a complete set of the five operations is installed.
bool moduleFileCallbacksInstalled();
// Opens name through the installed set; null when none is installed or open returns 0.
ModuleFile* moduleFileOpen(const char* name);
// Closes and releases the file; does nothing for null.
void moduleFileClose(ModuleFile* file);
// Reads up to count bytes; returns the bytes delivered, 0 for a null file.
int32_t moduleFileRead(void* buffer, int32_t count, ModuleFile* file);
// Moves the position (SeekFromStart or SeekFromCurrent); returns the callback's result, 0 for a null file.
int32_t moduleFileSeek(ModuleFile* file, int32_t offset, int32_t mode);
// The position in bytes from the start; 0 for a null file.
int32_t moduleFileTell(ModuleFile* file);
