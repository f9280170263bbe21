// The one audio output stream: plays a song on the default device from a time-critical thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#include "player/loading/module_records.h"

struct WaveDevice; // our own layer over the platform's audio output

inline constexpr int32_t bufferLengthMs = 1000;
inline constexpr int32_t MaxStreamBlocks = 100; // blockCount at mixRate

// What the listener hears now: the device's play position and the song position of that block.
struct PlaybackPosition {
    int64_t framesPlayed;
    int32_t order;
    int32_t row;
    int32_t speed;
    int32_t bpm;
};

struct OutputStream {
    Module* song;
    // Flags between the caller's thread and the output thread, in place of a lock: sequentially consistent,
    // so each write is seen by the other thread in the order it was made.
    std::atomic<uint8_t> stopRequested;
    std::atomic<uint8_t> fillingBlock;
    std::atomic<uint8_t> threadFinished;
    std::thread* outputThread;
    int32_t nextBlock;
    WaveDevice* device;
    int16_t* pcmBuffer;
    float* mixBuffer;
    void* mixAllocation; // the unaligned allocation behind mixBuffer
    int32_t blockFrames;
    int32_t bufferFrames;
    int32_t blockCount;
    // The song position at each block's first frame, written by the thread that fills the block.
    std::atomic<uint64_t> blockPositions[MaxStreamBlocks];
};

extern OutputStream outputStream;

// Starts the song from order 0, row 0 on the default device; false when it cannot (see the failure table).
bool playModule(Module* song);
// Stops whatever plays and releases device, thread and buffers; false only for a null song.
bool stopModule(Module* song);
// Fills block nextBlock of the ring and advances nextBlock.
void fillBlock();
// The ring block the device plays after bytesPlayed bytes: whole frames, taken modulo the ring.
int32_t playingBlock(const OutputStream& stream, int64_t bytesPlayed);
// One polling pass: fills every block from nextBlock up to, not including, the one the device plays.
void refillPlayedBlocks(int64_t bytesPlayed);
// The output thread's procedure: refills finished blocks until asked to stop.
int outputThreadLoop();
// Holds or resumes the device where it is (the heard position holds too); false when nothing plays.
bool pauseModule(bool paused);
// The position being heard; false when no device plays. For the thread that called playModule.
bool heardPosition(PlaybackPosition& position);
