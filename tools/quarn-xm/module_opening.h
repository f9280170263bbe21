// Loading a module file for a command, with a clear reason when it cannot be had. A pipe, a device or "-"
// (standard input) is read whole into memory, up to the largest size a module can have, and loaded from
// there (one that does not start as a module does is read no further); the bytes of the last one read serve
// both its load and its texts, since a pipe reads only once.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "player/loading/module_loader.h"
#include "player/loading/module_texts.h"

struct LoadedModuleDeleter {
    void operator()(Module* song) const { freeModule(song); }
};
using LoadedModule = std::unique_ptr<Module, LoadedModuleDeleter>;

// The most bytes a module can have: the player reads it through 32-bit stream positions.
inline constexpr int64_t MaxModuleBytes = INT32_MAX;

// Loads the XM module at path ("-" standard input); throws CommandFailure naming the path and the reason
// (missing, unreadable, too large, refused as an XM module).
LoadedModule openModuleFile(const std::string& path);
// What the loader passes over: the texts, names decoded from code page 437, and the pattern count the
// header announces (0 for a file too short to say).
struct ModuleFileFacts {
    ModuleTexts texts;
    int patternsInFile;
    int64_t missingSampleBytes; // of sample data the file is cut before
};
// openModuleFile with the facts besides, all from one read of the file: its bytes are held only until
// both are had.
LoadedModule openModuleWithFacts(const std::string& path, ModuleFileFacts& facts);
// The texts of the module at path, names decoded from code page 437.
ModuleTexts readModuleFileTexts(const std::string& path);

enum class BoundedRead { Whole, TooLong, Failed, WrongStart };
// Reads fd to its end into bytes (into the room it holds first), but never more than limit bytes: TooLong as
// soon as one more comes, Failed (errno set) when a read fails, WrongStart (bytes holding what was read) as
// soon as the bytes read do not begin as start does.
BoundedRead readBounded(int fd, int64_t limit, std::vector<uint8_t>& bytes, std::string_view start = {});
