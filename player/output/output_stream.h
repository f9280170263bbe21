// The one audio output stream: plays a song on the default device from a time-critical thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#include "player/loading/module_records.h"

struct WaveDevice;  // our own layer over the platform's audio output

inline constexpr int32_t bufferLengthMs = 1000;

struct OutputStream {
    Module* song;
    std::atomic<uint8_t> stopRequested;
    std::atomic<uint8_t> fillingBlock;
    std::atomic<uint8_t> threadFinished;
    std::thread* outputThread;
    int32_t nextBlock;
    WaveDevice* device;
    int16_t* pcmBuffer;
    float* mixBuffer;
    void* mixAllocation;  // the unaligned allocation behind mixBuffer
    int32_t blockFrames;
    int32_t bufferFrames;
    int32_t blockCount;
};

extern OutputStream outputStream;

// Starts the song from order 0, row 0 on the default device; false when it cannot (see the failure table).
bool playModule(Module* song);
// Stops whatever plays and releases device, thread and buffers; false only for a null song.
bool stopModule(Module* song);
// Fills block nextBlock of the ring and advances nextBlock.
void fillBlock();
// The output thread's procedure: refills finished blocks until asked to stop.
int outputThreadLoop();
