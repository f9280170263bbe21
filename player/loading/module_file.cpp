#include "player/loading/module_file.h"

#include <cstdlib>

namespace {
ModuleFileCallbacks installed{};
}

void setModuleFileCallbacks(ModuleOpenCallback open, ModuleCloseCallback close, ModuleReadCallback read,
                            ModuleSeekCallback seek, ModuleTellCallback tell) {
    // A partial set would leave the wrappers calling a missing operation, so it counts as none.
    if (open && close && read && seek && tell) {
        installed = {open, close, read, seek, tell};
    } else {
        installed = {};
    }
}

bool moduleFileCallbacksInstalled() {
    return installed.open != nullptr;
}

ModuleFile* moduleFileOpen(const char* name) {
    if (!installed.open) return nullptr;
    auto* file = static_cast<ModuleFile*>(std::calloc(1, sizeof(ModuleFile)));
    if (!file) return nullptr;
    file->handle = installed.open(name);
    if (file->handle == 0) {
        std::free(file);
        return nullptr;
    }
    return file;
}

void moduleFileClose(ModuleFile* file) {
    if (!file) return;
    // The set can only have been cleared after the open; the record is released all the same.
    if (installed.close) installed.close(file->handle);
    std::free(file);
}

int32_t moduleFileRead(void* buffer, int32_t count, ModuleFile* file) {
    if (!file || !installed.read) return 0;
    return installed.read(buffer, count, file->handle);
}

int32_t moduleFileSeek(ModuleFile* file, int32_t offset, int32_t mode) {
    if (!file || !installed.seek) return 0;
    return installed.seek(file->handle, offset, mode);
}

int32_t moduleFileTell(ModuleFile* file) {
    if (!file || !installed.tell) return 0;
    return installed.tell(file->handle);
}
