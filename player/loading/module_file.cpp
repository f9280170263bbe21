/*
 * Pairs an opened handle with the callbacks that made it, so that later calls need only the
 * ModuleFile. The completeness check happens once, at opening, which lets the other wrappers test
 * for a null file alone.
 */
#include "player/loading/module_file.h"

#include <cstdlib>

bool moduleFileCallbacksComplete(const ModuleFileCallbacks& callbacks) {
    return callbacks.open && callbacks.close && callbacks.read && callbacks.seek && callbacks.tell;
}

ModuleFile* moduleFileOpen(const ModuleFileCallbacks& callbacks, const char* name) {
    // A partial set would leave the wrappers calling a missing operation, so it opens nothing.
    if (!moduleFileCallbacksComplete(callbacks)) return nullptr;
    auto* file = static_cast<ModuleFile*>(std::calloc(1, sizeof(ModuleFile)));
    if (!file) return nullptr;
    // Stored by value, so the caller's callback set may be a temporary.
    file->callbacks = callbacks;
    file->handle = callbacks.open(callbacks.source, name);
    // With no handle there is nothing to close, so only the wrapper is released.
    if (file->handle == 0) {
        std::free(file);
        return nullptr;
    }
    return file;
}

void moduleFileClose(ModuleFile* file) {
    if (!file) return;
    // The handle lives in the wrapper, so the callback must run before the wrapper is freed.
    file->callbacks.close(file->handle);
    std::free(file);
}

int32_t moduleFileRead(void* buffer, int32_t count, ModuleFile* file) {
    return file ? file->callbacks.read(buffer, count, file->handle) : 0;
}

int32_t moduleFileSeek(ModuleFile* file, int32_t offset, int32_t mode) {
    return file ? file->callbacks.seek(file->handle, offset, mode) : 0;
}

int32_t moduleFileTell(ModuleFile* file) {
    return file ? file->callbacks.tell(file->handle) : 0;
}
