// Loading a module file for a command, with a clear reason when it cannot be had.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/loading/module_loader.h"
#include "player/loading/module_texts.h"

struct LoadedModuleDeleter {
    void operator()(Module* song) const { freeModule(song); }
};
using LoadedModule = std::unique_ptr<Module, LoadedModuleDeleter>;

// Loads the XM file at path through the file stream; throws CommandFailure naming the path and the reason
// (missing, unreadable, refused as an XM module).
LoadedModule openModuleFile(const std::string& path);
// The bytes of the file at path (empty when it cannot be read).
std::vector<uint8_t> readModuleBytes(const std::string& path);
// The pattern count the header announces (0 for a file too short to say).
int patternCountOf(const std::vector<uint8_t>& bytes);
// The texts of the file at path, names decoded from code page 437.
ModuleTexts readModuleFileTexts(const std::string& path);
