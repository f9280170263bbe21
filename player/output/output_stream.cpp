#include "player/output/output_stream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "player/loading/loader_hooks.h"
#include "player/loading/module_file.h"
#include "player/output/block_render.h"
#include "player/output/channel_levels.h"
#include "player/output/pcm_format.h"
#include "player/output/playback_controls.h"
#include "player/output/song_seek.h"
#include "player/output/wave_device.h"

namespace {

struct OutputStream {
    Module* song;
    // Flags between the caller's thread and the output thread, in place of a lock: sequentially consistent,
    // so each write is seen by the other thread in the order it was made.
    std::atomic<uint8_t> stopRequested;
    std::atomic<uint8_t> fillingBlock;
    std::atomic<uint8_t> threadFinished{1}; // 1 while no output thread runs
    std::thread* outputThread;
    int32_t nextBlock;
    WaveDevice* device;
    int16_t* pcmBuffer;
    float* mixBuffer;
    void* mixAllocation;  // the unaligned allocation behind mixBuffer
    bool buffersAttached; // the ring's buffers belong to the caller of attachStreamBuffers
    bool polledByCaller;  // no output thread: the caller runs the polling passes (pollOutputStream)
    int32_t blockFrames;
    int32_t bufferFrames;
    int32_t blockCount;
    StreamStartFailure startFailure;
    // The song position at each block's first frame, written by the thread that fills the block.
    std::atomic<uint64_t> blockPositions[MaxStreamBlocks];
    // Channel levels by the device's block number from play start: a ring block is refilled as soon as it
    // is played, so the levels of what was heard are kept apart from it, for longer than the ring.
    int64_t fillingDeviceBlock; // the device block number the block being filled will be heard as
    std::atomic<uint8_t> levelHistory[2 * MaxStreamBlocks][MaxChannels];
};

OutputStream outputStream{};

constexpr size_t MixAlignment = 16;
constexpr size_t MixSlackBytes = 256;
constexpr auto PollInterval = std::chrono::milliseconds(5);
// A jump rewrites the ring from this many blocks past the one playing: the device may have copied the next.
constexpr int32_t JumpMarginBlocks = 2;
constexpr int64_t LevelHistoryBlocks = 2 * MaxStreamBlocks;

// Sleeps until no block fill is under way; the filling thread wakes it as it leaves one.
void waitForBlockFill() {
    while (outputStream.fillingBlock.load() != 0) outputStream.fillingBlock.wait(1);
}

// The stream's half of a song's release: a block fill in progress may still read the song, and nothing may
// play it once its memory is gone. Installed whenever the stream takes a song, so a song it ever held is
// stopped before it is freed.
void stopBeforeRelease(Module& song) {
    waitForBlockFill();
    stopModule(&song);
}

uint64_t packPosition(const SongPosition& position) {
    return static_cast<uint64_t>(static_cast<uint16_t>(position.order)) |
           static_cast<uint64_t>(static_cast<uint16_t>(position.row)) << 16 |
           static_cast<uint64_t>(static_cast<uint16_t>(position.speed)) << 32 |
           static_cast<uint64_t>(static_cast<uint16_t>(position.bpm)) << 48;
}

int32_t unpackField(uint64_t packed, int shift) {
    return static_cast<int16_t>(static_cast<uint16_t>(packed >> shift));
}

// The output thread, or null when the system cannot start one (no exception leaves the player).
std::thread* startOutputThread() {
    try {
        return new std::thread(outputThreadLoop);
    } catch (...) {
        return nullptr;
    }
}

void releaseBuffers() {
    std::free(outputStream.mixAllocation);
    outputStream.mixAllocation = nullptr;
    outputStream.mixBuffer = nullptr;
    if (outputStream.device) waveDeviceReset(outputStream.device);
    if (!outputStream.buffersAttached) std::free(outputStream.pcmBuffer);
    outputStream.pcmBuffer = nullptr;
    outputStream.buffersAttached = false;
}

bool refuse(StreamStartFailure failure) {
    outputStream.startFailure = failure;
    return false;
}

bool allocateBuffers() {
    const auto frames = static_cast<size_t>(outputStream.bufferFrames);
    outputStream.pcmBuffer = static_cast<int16_t*>(std::calloc(2 * frames, sizeof(int16_t)));
    outputStream.mixAllocation = std::calloc(frames * 2 * sizeof(float) + MixSlackBytes, 1);
    if (!outputStream.pcmBuffer || !outputStream.mixAllocation) return false;
    const auto address = reinterpret_cast<uintptr_t>(outputStream.mixAllocation);
    outputStream.mixBuffer = reinterpret_cast<float*>((address + MixAlignment - 1) & ~(MixAlignment - 1));
    return true;
}

} // namespace

bool playModule(Module* song) {
    return playModuleFrom(song, 0);
}

bool playModuleFrom(Module* song, int64_t frame) {
    if (!song) return refuse(StreamStartFailure::NoSong);
    stopModule(song);
    if (!moduleFileCallbacksInstalled()) return refuse(StreamStartFailure::NoStreamCallbacks);
    // No tick length or no channel table for it: nothing starts.
    if (!songCanPlay(*song)) return refuse(StreamStartFailure::SongCannotPlay);
    outputStream.blockFrames = streamBlockFrames();
    outputStream.bufferFrames = streamBufferFrames();
    outputStream.blockCount = outputStream.bufferFrames / outputStream.blockFrames;
    resetForPlayStart(*song);
    setSongReleaseHook(stopBeforeRelease);
    outputStream.song = song;
    outputStream.device = openWaveDevice();
    if (!outputStream.device) return refuse(StreamStartFailure::NoDevice); // bound, silent
    if (!allocateBuffers()) {
        // Out of memory: back to bound, silent, as if the device could not be opened.
        releaseBuffers();
        closeWaveDevice(outputStream.device);
        outputStream.device = nullptr;
        return refuse(StreamStartFailure::OutOfMemory);
    }
    outputStream.fillingDeviceBlock = 0;
    const int64_t blocks = streamStartFrame(frame) / outputStream.blockFrames;
    if (blocks > 0) {
        skipSongBlocks(*song, outputStream.mixBuffer, outputStream.blockFrames, blocks);
        resetPlaybackFigures();
    }
    do {
        fillBlock();
    } while (outputStream.nextBlock != 0);
    waveDevicePublish(outputStream.device);
    waveDevicePlayLoop(outputStream.device, outputStream.pcmBuffer, outputStream.bufferFrames);
    outputStream.stopRequested = 0;
    if (!waveOutputHasThreads()) {
        outputStream.polledByCaller = true;
        outputStream.startFailure = StreamStartFailure::None;
        return true;
    }
    outputStream.threadFinished = 0;
    outputStream.outputThread = startOutputThread();
    if (!outputStream.outputThread) {
        outputStream.threadFinished = 1;
        stopModule(song);
        return refuse(StreamStartFailure::NoThread);
    }
    outputStream.startFailure = StreamStartFailure::None;
    return true;
}

bool stopModule(Module* song) {
    if (!song) return false;
    outputStream.stopRequested = 1;
    waitForBlockFill();
    if (outputStream.outputThread) {
        // It ends after its polling pass: the join is the wait.
        outputStream.outputThread->join();
        delete outputStream.outputThread;
        outputStream.outputThread = nullptr;
    }
    outputStream.polledByCaller = false;
    releaseBuffers();
    outputStream.song = nullptr;
    if (outputStream.device) {
        closeWaveDevice(outputStream.device);
        outputStream.device = nullptr;
    }
    outputStream.nextBlock = 0;
    return true;
}

void fillBlock() {
    OutputStream& stream = outputStream;
    const int32_t start = stream.nextBlock * stream.blockFrames;
    const SongPosition position =
        renderBlock(*stream.song, stream.mixBuffer + 2 * static_cast<size_t>(start),
                    stream.pcmBuffer + 2 * static_cast<size_t>(start), stream.blockFrames);
    stream.blockPositions[stream.nextBlock].store(packPosition(position), std::memory_order_relaxed);
    uint8_t levels[MaxChannels] = {};
    measureChannelLevels(stream.song->channelCount, stream.blockFrames, levels);
    auto& heardLevels = stream.levelHistory[stream.fillingDeviceBlock % LevelHistoryBlocks];
    for (int32_t c = 0; c < MaxChannels; ++c) heardLevels[c].store(levels[c], std::memory_order_relaxed);
    stream.fillingDeviceBlock += 1;
    stream.nextBlock += 1;
    if (stream.nextBlock == stream.blockCount) stream.nextBlock = 0;
}

int32_t playingBlock(int64_t bytesPlayed) {
    const OutputStream& stream = outputStream;
    return static_cast<int32_t>(bytesPlayed / PcmBytesPerFrame % stream.bufferFrames / stream.blockFrames);
}

void refillPlayedBlocks(int64_t bytesPlayed) {
    OutputStream& stream = outputStream;
    const int32_t playing = playingBlock(bytesPlayed);
    // What is queued ahead belongs to the old position: rewrite it so that a jump is heard at once.
    if (orderJumpPending()) {
        stream.nextBlock = (playing + JumpMarginBlocks) % stream.blockCount;
        stream.fillingDeviceBlock = bytesPlayed / PcmBytesPerFrame / stream.blockFrames + JumpMarginBlocks;
    }
    while (stream.nextBlock != playing) {
        stream.fillingBlock = 1;
        fillBlock();
        stream.fillingBlock = 0;
        stream.fillingBlock.notify_all();
        waveDevicePublish(stream.device);
    }
}

int outputThreadLoop() {
    OutputStream& stream = outputStream;
    raiseOutputThreadPriority();
    while (stream.stopRequested == 0) {
        refillPlayedBlocks(waveDeviceBytesPlayed(stream.device));
        std::this_thread::sleep_for(PollInterval);
    }
    stream.threadFinished = 1;
    return 0;
}

bool pauseModule(bool paused) {
    if (!streamPlaying()) return false;
    waveDeviceSetPaused(outputStream.device, paused);
    return true;
}

PlaybackPosition positionAtBytesPlayed(int64_t bytesPlayed) {
    const uint64_t packed =
        outputStream.blockPositions[playingBlock(bytesPlayed)].load(std::memory_order_relaxed);
    return {bytesPlayed / PcmBytesPerFrame, unpackField(packed, 0), unpackField(packed, 16),
            unpackField(packed, 32), unpackField(packed, 48)};
}

void channelLevelsAtBytesPlayed(int64_t bytesPlayed, uint8_t* levels, int32_t count) {
    const OutputStream& stream = outputStream;
    const int64_t played = bytesPlayed / PcmBytesPerFrame;
    const int64_t first = std::max<int64_t>(played - HeardLevelFrames + 1, 0) / stream.blockFrames;
    const int64_t last = played / stream.blockFrames;
    for (int32_t c = 0; c < std::min(count, MaxChannels); ++c) {
        uint8_t peak = 0;
        for (int64_t block = first; block <= last; ++block)
            peak = std::max(
                peak, stream.levelHistory[block % LevelHistoryBlocks][c].load(std::memory_order_relaxed));
        levels[c] = peak;
    }
}

bool heardChannelLevels(uint8_t* levels, int32_t count) {
    if (!streamPlaying()) return false;
    channelLevelsAtBytesPlayed(waveDeviceBytesPlayed(outputStream.device), levels, count);
    return true;
}

bool heardPosition(PlaybackPosition& position) {
    if (!streamPlaying()) return false;
    position = positionAtBytesPlayed(waveDeviceBytesPlayed(outputStream.device));
    return true;
}

void pollOutputStream() {
    OutputStream& stream = outputStream;
    if (stream.polledByCaller && stream.device) refillPlayedBlocks(waveDeviceBytesPlayed(stream.device));
}

bool streamPlaying() {
    return outputStream.device != nullptr &&
           (outputStream.outputThread != nullptr || outputStream.polledByCaller);
}

const Module* streamSong() {
    return outputStream.song;
}

bool streamHoldsResources() {
    const OutputStream& stream = outputStream;
    return stream.device || stream.outputThread || stream.threadFinished == 0 || stream.pcmBuffer ||
           stream.mixBuffer || stream.mixAllocation;
}

StreamStartFailure streamStartFailure() {
    return outputStream.startFailure;
}

StreamLayout streamLayout() {
    const OutputStream& stream = outputStream;
    return {stream.blockFrames, stream.bufferFrames, stream.blockCount, stream.mixBuffer, stream.pcmBuffer};
}

int32_t streamNextBlock() {
    return outputStream.nextBlock;
}

bool attachStreamBuffers(Module& song, float* mix, int16_t* pcm, int32_t blockFrames, int32_t blockCount) {
    OutputStream& stream = outputStream;
    if (stream.device || stream.outputThread || blockCount < 1 || blockCount > MaxStreamBlocks ||
        blockFrames < 1 || !mix || !pcm)
        return false;
    setSongReleaseHook(stopBeforeRelease);
    stream.song = &song;
    stream.blockFrames = blockFrames;
    stream.blockCount = blockCount;
    stream.bufferFrames = blockFrames * blockCount;
    stream.mixBuffer = mix;
    stream.pcmBuffer = pcm;
    stream.buffersAttached = true;
    stream.nextBlock = 0;
    stream.fillingDeviceBlock = 0;
    return true;
}

void detachStreamBuffers() {
    OutputStream& stream = outputStream;
    if (!stream.buffersAttached) return;
    stream.song = nullptr;
    stream.mixBuffer = nullptr;
    stream.pcmBuffer = nullptr;
    stream.buffersAttached = false;
    stream.nextBlock = 0;
}
