/*
 * Gives the player a set of device calls that forward to the platform's audio loop, adding only a
 * pointer cast and, on opening, the player's mix rate. The pointer openDevice hands out comes back
 * in the later calls, where audioOf turns it into the platform's type again.
 */
#include "platform/wave_output.h"

#include "platform/platform.h"
#include "player/loading/mix_rate.h"
#include "player/output/wave_device.h"

namespace {

// The stream's device is the platform's audio output itself; the player only ever holds the pointer.
PlatformAudio* audioOf(WaveDevice* device) {
    return reinterpret_cast<PlatformAudio*>(device);
}

WaveDevice* openDevice() {
    return reinterpret_cast<WaveDevice*>(platformOpenAudio(mixRate));
}
void playLoop(WaveDevice* device, const int16_t* frames, int32_t frameCount) {
    platformAudioPlayLoop(audioOf(device), frames, frameCount);
}
int64_t bytesPlayed(WaveDevice* device) {
    return platformAudioBytesPlayed(audioOf(device));
}
void publish(WaveDevice* device) {
    platformAudioPublish(audioOf(device));
}
void reset(WaveDevice* device) {
    platformAudioReset(audioOf(device));
}
void setPaused(WaveDevice* device, bool paused) {
    platformAudioSetPaused(audioOf(device), paused);
}
void close(WaveDevice* device) {
    platformCloseAudio(audioOf(device));
}

} // namespace

void installPlatformWaveOutput() {
    // The entries go by position, so their order must match the structure setWaveOutput takes.
    // platformHasThreads() is asked once, at installation.
    setWaveOutput({openDevice, playLoop, bytesPlayed, publish, reset, close, platformRaiseThreadPriority,
                   platformHasThreads(), setPaused});
}
