// Our wave-output device: the default audio output playing one buffer of 16-bit stereo frames in an endless
// loop, while the program rewrites the parts of it that have been played.
#pragma once
#include <cstdint>

struct WaveDevice;

// Opens the default output at mixRate, 16-bit stereo, silent until a buffer is queued; null when it cannot.
WaveDevice* openWaveDevice();
// Starts playing frameCount stereo frames from frame 0, over and over; the buffer must outlive the reset.
void waveDevicePlayLoop(WaveDevice* device, const int16_t* frames, int32_t frameCount);
// Bytes played since the buffer was queued, counting on across loop passes; 0 when nothing is queued.
int64_t waveDeviceBytesPlayed(WaveDevice* device);
// Hands every frame written so far to the device's reader (call after rewriting a part of the buffer).
void waveDevicePublish(WaveDevice* device);
// Holds playback where it is, or goes on from there; the played count holds meanwhile.
void waveDeviceSetPaused(WaveDevice* device, bool paused);
// Stops playback at once; afterwards the device no longer reads the buffer.
void waveDeviceReset(WaveDevice* device);
// Closes and releases the device; does nothing for null.
void closeWaveDevice(WaveDevice* device);
