#include "player/output/wave_device.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "player/output/mix_voice.h"

namespace {
constexpr int BytesPerFrame = 4; // two 16-bit values
constexpr int OutputChannels = 2;
constexpr Uint16 CallbackFrames = 1024; // about 23 ms per callback at 44 100 Hz
} // namespace

struct WaveDevice {
    SDL_AudioDeviceID id;
    // Set under the device lock, read by the callback.
    const int16_t* frames;
    int32_t frameCount;
    int32_t readFrame; // callback only
    // The callback advances it after copying, so a reader of the count may rewrite what was played.
    std::atomic<int64_t> bytesPlayed;
    // Released by the writer after each rewrite and acquired by the callback before it copies.
    std::atomic<uint32_t> writes;
};

namespace {

void copyFromLoop(void* user, Uint8* stream, int length) {
    auto* device = static_cast<WaveDevice*>(user);
    (void)device->writes.load(std::memory_order_acquire);
    if (!device->frames || device->frameCount <= 0) {
        std::memset(stream, 0, static_cast<size_t>(length));
        return;
    }
    int32_t wanted = length / BytesPerFrame;
    auto* out = reinterpret_cast<int16_t*>(stream);
    while (wanted > 0) {
        const int32_t run = std::min(wanted, device->frameCount - device->readFrame);
        std::memcpy(out, device->frames + 2 * static_cast<size_t>(device->readFrame),
                    static_cast<size_t>(run) * BytesPerFrame);
        out += 2 * static_cast<size_t>(run);
        wanted -= run;
        device->readFrame += run;
        if (device->readFrame == device->frameCount) device->readFrame = 0;
    }
    std::memset(out, 0, static_cast<size_t>(length % BytesPerFrame));
    device->bytesPlayed.fetch_add(length / BytesPerFrame * BytesPerFrame, std::memory_order_release);
}

} // namespace

WaveDevice* openWaveDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    auto* device = new (std::nothrow) WaveDevice{};
    if (!device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = mixRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = OutputChannels;
    wanted.samples = CallbackFrames;
    wanted.callback = copyFromLoop;
    wanted.userdata = device;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware wants, the callback always sees this format.
    device->id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device->id == 0) {
        delete device;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return device;
}

void waveDevicePlayLoop(WaveDevice* device, const int16_t* frames, int32_t frameCount) {
    if (!device) return;
    SDL_LockAudioDevice(device->id);
    device->frames = frames;
    device->frameCount = frameCount;
    device->readFrame = 0;
    device->bytesPlayed.store(0, std::memory_order_relaxed);
    SDL_UnlockAudioDevice(device->id);
    SDL_PauseAudioDevice(device->id, 0);
}

int64_t waveDeviceBytesPlayed(WaveDevice* device) {
    return device ? device->bytesPlayed.load(std::memory_order_acquire) : 0;
}

void waveDevicePublish(WaveDevice* device) {
    if (device) device->writes.fetch_add(1, std::memory_order_release);
}

void waveDeviceSetPaused(WaveDevice* device, bool paused) {
    if (device) SDL_PauseAudioDevice(device->id, paused ? 1 : 0);
}

void waveDeviceReset(WaveDevice* device) {
    if (!device) return;
    SDL_PauseAudioDevice(device->id, 1);
    SDL_LockAudioDevice(device->id); // the callback has returned and will not read the buffer again
    device->frames = nullptr;
    device->frameCount = 0;
    SDL_UnlockAudioDevice(device->id);
}

void closeWaveDevice(WaveDevice* device) {
    if (!device) return;
    SDL_CloseAudioDevice(device->id);
    delete device;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
