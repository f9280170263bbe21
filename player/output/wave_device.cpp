/*
 * Forwards each device call to the one installed table of operations. The table is tested for its
 * required operations when a device is opened, so later calls test only the device pointer.
 * Install it before opening, and keep it while a device is open, since every call goes through the
 * current table.
 */
#include "player/output/wave_device.h"

namespace {
WaveOutput installed{};

// setPaused and raiseThreadPriority are left out because they are optional; their callers test
// them instead.
bool complete(const WaveOutput& output) {
    return output.open && output.playLoop && output.bytesPlayed && output.publish && output.reset &&
           output.close;
}
} // namespace

void setWaveOutput(const WaveOutput& output) {
    installed = output;
}

WaveDevice* openWaveDevice(int32_t rate) {
    return complete(installed) ? installed.open(rate) : nullptr;
}

void waveDevicePlayLoop(WaveDevice* device, const int16_t* frames, int32_t frameCount) {
    if (device) installed.playLoop(device, frames, frameCount);
}

int64_t waveDeviceBytesPlayed(WaveDevice* device) {
    return device ? installed.bytesPlayed(device) : 0;
}

void waveDevicePublish(WaveDevice* device) {
    if (device) installed.publish(device);
}

void waveDeviceSetPaused(WaveDevice* device, bool paused) {
    if (device && installed.setPaused) installed.setPaused(device, paused);
}

void waveDeviceReset(WaveDevice* device) {
    if (device) installed.reset(device);
}

void closeWaveDevice(WaveDevice* device) {
    if (device) installed.close(device);
}

void raiseOutputThreadPriority() {
    if (installed.raiseThreadPriority) installed.raiseThreadPriority();
}

bool waveOutputHasThreads() {
    return installed.threads;
}
