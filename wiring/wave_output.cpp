/*
 * Forwards the player's device calls to the platform's audio functions through one shared table
 * pointer, casting the device pointer between the two sides' types.
 */
#include "wiring/wave_output.h"

#include "player/output/wave_device.h"

namespace {

// Null until installWaveOutput sets it; the functions below use it unchecked, so none may run
// earlier.
const PlatformAudioCalls* audioCalls = nullptr;

// The stream's device is the platform's audio output itself; the player only ever holds the pointer.
PlatformAudio* audioOf(WaveDevice* device) {
    return reinterpret_cast<PlatformAudio*>(device);
}

WaveDevice* openDevice(int32_t rate) {
    // The cast keeps a null pointer null.
    return reinterpret_cast<WaveDevice*>(audioCalls->openAudio(rate));
}
void playLoop(WaveDevice* device, const int16_t* frames, int32_t frameCount) {
    audioCalls->playLoop(audioOf(device), frames, frameCount);
}
int64_t bytesPlayed(WaveDevice* device) {
    return audioCalls->bytesPlayed(audioOf(device));
}
void publish(WaveDevice* device) {
    audioCalls->publish(audioOf(device));
}
void reset(WaveDevice* device) {
    audioCalls->reset(audioOf(device));
}
void setPaused(WaveDevice* device, bool paused) {
    audioCalls->setPaused(audioOf(device), paused);
}
void close(WaveDevice* device) {
    audioCalls->closeAudio(audioOf(device));
}
void raiseThreadPriority() {
    audioCalls->raiseThreadPriority();
}

} // namespace

void installWaveOutput(const PlatformAudioCalls& calls) {
    audioCalls = &calls;
    // Handed over only once audioCalls is set, since these functions need it; hasThreads is asked
    // here, once per install.
    setWaveOutput({openDevice, playLoop, bytesPlayed, publish, reset, close, raiseThreadPriority,
                   calls.hasThreads(), setPaused});
}
