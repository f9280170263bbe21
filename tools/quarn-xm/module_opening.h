// Loading a module file for a command, with a clear reason when it cannot be had.
#pragma once
#include <memory>
#include <string>

#include "player/loading/module_loader.h"

struct LoadedModuleDeleter {
    void operator()(Module* song) const { freeModule(song); }
};
using LoadedModule = std::unique_ptr<Module, LoadedModuleDeleter>;

// Loads the XM file at path through the file stream; throws CommandFailure naming the path and the reason
// (missing, unreadable, refused as an XM module).
LoadedModule openModuleFile(const std::string& path);
