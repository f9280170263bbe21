#include "tools/quarn-xm/audio_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tools/common/tool_main.h"
#include "wiring/wave_output.h"

namespace {

// Where the module lies, from this program's own folder: the same in the build tree and in an install.
constexpr char ModulePathFromProgram[] = QUARN_AUDIO_MODULE;

std::string programFolder() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<size_t>(length) >= path.size())
        throw CommandFailure(std::string("cannot find the program's own folder: ") + std::strerror(errno));
    path.resize(static_cast<size_t>(length));
    return path.substr(0, path.rfind('/') + 1);
}

// Loaded once and never closed: the stream holds its calls until the program ends.
const PlatformAudioCalls* loadModule() {
    static const PlatformAudioCalls* calls = nullptr;
    if (calls) return calls;
    const std::string path = programFolder() + ModulePathFromProgram;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) throw CommandFailure("cannot load the audio back end: " + std::string(dlerror()));
    auto entry = reinterpret_cast<AudioModuleEntry>(dlsym(module, AudioModuleEntryName));
    if (!entry || !entry()) {
        dlclose(module);
        throw CommandFailure(path + " is not an audio back end of this program");
    }
    calls = entry();
    return calls;
}

} // namespace

void installAudioModule() {
    installWaveOutput(*loadModule());
}
