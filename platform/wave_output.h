// The player's wave output over this platform's audio loop.
#pragma once

// Installs the platform's audio as the output stream's device (see player/output/wave_device.h).
void installPlatformWaveOutput();
