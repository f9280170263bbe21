// SDL's output devices by name, for a program that lets its user choose one.
#include "platform/sdl/sdl_audio_devices.h"

#include <string>

#include "platform/audio_calls.h"

#include <SDL.h>

namespace {

constexpr int OutputDevices = 0; // SDL's "iscapture" argument: playback devices

std::string chosenName;
bool chosen = false;

// SDL names devices only while its audio is up; it stays up, as opening a device would bring it up again.
bool audioUp() {
    return SDL_WasInit(SDL_INIT_AUDIO) != 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

int32_t deviceCount() {
    if (!audioUp()) return 0;
    const int count = SDL_GetNumAudioDevices(OutputDevices);
    return count > 0 ? count : 0;
}

const char* deviceName(int32_t index) {
    const char* name = SDL_GetAudioDeviceName(index, OutputDevices);
    return name ? name : "";
}

bool chooseDevice(const char* name) {
    if (name == nullptr) {
        chosen = false;
        return true;
    }
    for (int32_t i = 0, count = deviceCount(); i < count; ++i) {
        if (std::string(deviceName(i)) != name) continue;
        chosenName = name;
        chosen = true;
        return true;
    }
    return false;
}

} // namespace

const char* chosenSdlAudioDevice() {
    return chosen ? chosenName.c_str() : nullptr;
}

extern "C" __attribute__((visibility("default"))) const PlatformAudioDevices* quarnAudioModuleDevices() {
    static constexpr PlatformAudioDevices devices{deviceCount, deviceName, chooseDevice};
    return &devices;
}
