// The player's wave output over a platform's audio loop: the programs' wiring of the one to the other.
#pragma once
#include "platform/audio_calls.h"

// Installs the given platform audio as the output stream's device (see player/output/wave_device.h); the
// calls must stay valid while any device is open.
void installWaveOutput(const PlatformAudioCalls& calls);

// Installs the audio of the back end this program is linked with.
inline void installPlatformWaveOutput() {
    installWaveOutput(platformAudioCalls());
}
