// The wave-output device the stream plays through: the default audio output playing one buffer of 16-bit
// stereo frames in an endless loop while the program rewrites the parts of it that have been played. The
// player knows no system: the program installs the operations before it plays anything.
#pragma once
#include <cstdint>

struct WaveDevice;

struct WaveOutput {
    // Opens the default output at rate frames per second, 16-bit stereo, silent until a loop is given; null
    // when it cannot.
    WaveDevice* (*open)(int32_t rate);
    // Starts playing frameCount stereo frames from frame 0, over and over; the buffer must outlive the reset.
    void (*playLoop)(WaveDevice* device, const int16_t* frames, int32_t frameCount);
    // Bytes played since the loop was given, counting on across loop passes.
    int64_t (*bytesPlayed)(WaveDevice* device);
    // Hands every frame written so far to the device's reader (after rewriting a part of the loop).
    void (*publish)(WaveDevice* device);
    // Stops playback at once; afterwards the device no longer reads the buffer.
    void (*reset)(WaveDevice* device);
    // Closes and releases the device.
    void (*close)(WaveDevice* device);
    // Raises the calling thread (the output thread) to time-critical priority.
    void (*raiseThreadPriority)();
    // False: no output thread is started; the program calls pollOutputStream once per frame instead.
    bool threads;
    // Holds playback where it is (paused) or goes on from there; may be null where a device cannot pause.
    void (*setPaused)(WaveDevice* device, bool paused);
};

// Installs the device operations; until then (and with any operation null) no device can be opened.
void setWaveOutput(const WaveOutput& output);

// The installed operations, each safe to call with a null device (it then does nothing, or returns 0).
WaveDevice* openWaveDevice(int32_t rate);
void waveDevicePlayLoop(WaveDevice* device, const int16_t* frames, int32_t frameCount);
int64_t waveDeviceBytesPlayed(WaveDevice* device);
void waveDevicePublish(WaveDevice* device);
// Holds playback where it is, or goes on from there; the played count holds meanwhile.
void waveDeviceSetPaused(WaveDevice* device, bool paused);
// Stops playback at once; afterwards the device no longer reads the buffer.
void waveDeviceReset(WaveDevice* device);
void closeWaveDevice(WaveDevice* device);
void raiseOutputThreadPriority();
bool waveOutputHasThreads();
