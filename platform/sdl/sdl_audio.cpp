// The audio loop on an SDL audio device: SDL's callback copies the loop's next frames.
#include <new>

#include "platform/audio_loop.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_audio_devices.h"

#include <SDL.h>

namespace {
constexpr int OutputChannels = 2;
constexpr Uint16 CallbackFrames = 1024; // about 23 ms per callback at 44 100 Hz
} // namespace

struct PlatformAudio {
    SDL_AudioDeviceID id;
    AudioLoop loop; // set up under the device lock, read by the callback
};

namespace {

void copyForSdl(void* user, Uint8* stream, int length) {
    copyFromLoop(static_cast<PlatformAudio*>(user)->loop, stream, length);
}

} // namespace

PlatformAudio* platformOpenAudio(int32_t frameRate) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    auto* audio = new (std::nothrow) PlatformAudio{};
    if (!audio) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = frameRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = OutputChannels;
    wanted.samples = CallbackFrames;
    wanted.callback = copyForSdl;
    wanted.userdata = audio;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware wants, the callback always sees this format.
    audio->id = SDL_OpenAudioDevice(chosenSdlAudioDevice(), 0, &wanted, &obtained, 0);
    if (audio->id == 0) {
        delete audio;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return audio;
}

void platformAudioPlayLoop(PlatformAudio* audio, const int16_t* frames, int32_t frameCount) {
    if (!audio) return;
    SDL_LockAudioDevice(audio->id);
    startAudioLoop(audio->loop, frames, frameCount);
    SDL_UnlockAudioDevice(audio->id);
    SDL_PauseAudioDevice(audio->id, 0);
}

int64_t platformAudioBytesPlayed(PlatformAudio* audio) {
    return audio ? audio->loop.bytesPlayed.load(std::memory_order_acquire) : 0;
}

void platformAudioPublish(PlatformAudio* audio) {
    if (audio) publishAudioLoop(audio->loop);
}

void platformAudioSetPaused(PlatformAudio* audio, bool paused) {
    if (audio) SDL_PauseAudioDevice(audio->id, paused ? 1 : 0);
}

void platformAudioReset(PlatformAudio* audio) {
    if (!audio) return;
    SDL_PauseAudioDevice(audio->id, 1);
    SDL_LockAudioDevice(audio->id); // the callback has returned and will not read the buffer again
    clearAudioLoop(audio->loop);
    SDL_UnlockAudioDevice(audio->id);
}

void platformCloseAudio(PlatformAudio* audio) {
    if (!audio) return;
    SDL_CloseAudioDevice(audio->id);
    delete audio;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
