#include "tools/quarn-xm/audio_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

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
void* openedModule() {
    static void* module = nullptr;
    if (module) return module;
    const std::string path = programFolder() + ModulePathFromProgram;
    module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) throw CommandFailure("cannot load the audio back end: " + std::string(dlerror()));
    auto entry = reinterpret_cast<AudioModuleEntry>(dlsym(module, AudioModuleEntryName));
    if (!entry || !entry()) {
        dlclose(module);
        module = nullptr;
        throw CommandFailure(path + " is not an audio back end of this program");
    }
    return module;
}

const PlatformAudioCalls* loadModule() {
    return reinterpret_cast<AudioModuleEntry>(dlsym(openedModule(), AudioModuleEntryName))();
}

// The back end's device names; none for one that opens only its default device.
const PlatformAudioDevices* moduleDevices() {
    auto entry = reinterpret_cast<AudioDevicesEntry>(dlsym(openedModule(), AudioDevicesEntryName));
    return entry ? entry() : nullptr;
}

} // namespace

void installAudioModule() {
    installWaveOutput(*loadModule());
}

std::vector<std::string> audioDeviceNames() {
    std::vector<std::string> names;
    const PlatformAudioDevices* devices = moduleDevices();
    for (int32_t i = 0, count = devices ? devices->count() : 0; i < count; ++i)
        names.emplace_back(devices->name(i));
    return names;
}

void chooseAudioDevice(const std::string& name) {
    const PlatformAudioDevices* devices = moduleDevices();
    if (!devices || !devices->choose(name.c_str()))
        throw CommandFailure("no audio output device is named '" + name +
                             "' (see quarn-xm play --list-devices)");
}
