/*
 * Keeps a looping ring of sample blocks filled ahead of a wave device. Starting a song binds it,
 * opens the device, fills the whole ring and only then starts the loop; after that a polling pass
 * refills the blocks the device has left, either on an output thread or from the caller. Each fill
 * also records the block's song position and channel levels in atomics, which the queries look up
 * by the device's play position. Stopping waits for the fill and the thread before buffers, song
 * and device are let go.
 */
#include "player/output/output_stream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "player/output/block_render.h"
#include "player/output/channel_levels.h"
#include "player/output/pcm_format.h"
#include "player/output/playback_controls.h"
#include "player/output/song_seek.h"
#include "player/output/wave_device.h"

namespace {

constexpr size_t MixAlignment = 16;
// Must be at least MixAlignment - 1, since rounding the address up can use that many bytes.
constexpr size_t MixSlackBytes = 256;
constexpr auto PollInterval = std::chrono::milliseconds(5);
// A jump rewrites the ring from this many blocks past the one playing: the device may have copied the next.
constexpr int32_t JumpMarginBlocks = 2;
// Has to equal the first dimension of levelHistory, as it wraps the index into it.
constexpr int64_t LevelHistoryBlocks = 2 * MaxStreamBlocks;

// Sleeps until no block fill is under way; the filling thread wakes it as it leaves one.
void waitForBlockFill(OutputStream& stream) {
    while (stream.fillingBlock.load() != 0) stream.fillingBlock.wait(1);
}

// The stream's half of a song's release: a block fill in progress may still read the song, and nothing may
// play it once its memory is gone. Set on the song whenever the stream takes it, so a song it holds is
// stopped before it is freed.
void stopBeforeRelease(Module& /*song*/, void* context) {
    OutputStream& stream = *static_cast<OutputStream*>(context);
    waitForBlockFill(stream);
    stopModule(stream);
}

// The song becomes the stream's: the one it held before is let go.
void bindSong(OutputStream& stream, Module& song) {
    Module* held = stream.player.song;
    // The hook is cleared only while it still points to this stream; another stream may have bound
    // the same song since, and its hook must stay.
    if (held && held != &song && held->releaseContext == &stream) {
        held->releaseHook = nullptr;
        held->releaseContext = nullptr;
    }
    song.releaseHook = stopBeforeRelease;
    song.releaseContext = &stream;
    stream.player.song = &song;
}

void unbindSong(OutputStream& stream) {
    Module* held = stream.player.song;
    if (held && held->releaseContext == &stream) {
        held->releaseHook = nullptr;
        held->releaseContext = nullptr;
    }
    stream.player.song = nullptr;
}

// Four 16-bit fields in one word, so a single atomic load gives a position whose parts belong
// together. The cast to uint16_t comes first because a negative field would otherwise spread its
// sign over the fields above: -1 takes up just 0xFFFF.
uint64_t packPosition(const SongPosition& position) {
    return static_cast<uint64_t>(static_cast<uint16_t>(position.order)) |
           static_cast<uint64_t>(static_cast<uint16_t>(position.row)) << 16 |
           static_cast<uint64_t>(static_cast<uint16_t>(position.speed)) << 32 |
           static_cast<uint64_t>(static_cast<uint16_t>(position.bpm)) << 48;
}

int32_t unpackField(uint64_t packed, int shift) {
    // Going through int16_t brings the sign back: 0xFFFF is read as -1.
    return static_cast<int16_t>(static_cast<uint16_t>(packed >> shift));
}

// The output thread, or null when the system cannot start one (no exception leaves the player).
std::thread* startOutputThread(OutputStream& stream) {
    try {
        // std::thread copies its arguments, so the stream goes by reference and must stay at its
        // address until the join.
        return new std::thread(outputThreadLoop, std::ref(stream));
    } catch (...) {
        return nullptr;
    }
}

void releaseBuffers(OutputStream& outputStream) {
    std::free(outputStream.mixAllocation);
    outputStream.mixAllocation = nullptr;
    outputStream.mixBuffer = nullptr;
    // The device loops over pcmBuffer, so it is reset before that memory is freed.
    if (outputStream.device) waveDeviceReset(outputStream.device);
    if (!outputStream.buffersAttached) std::free(outputStream.pcmBuffer);
    outputStream.pcmBuffer = nullptr;
    outputStream.buffersAttached = false;
}

bool refuse(OutputStream& outputStream, StreamStartFailure failure) {
    outputStream.startFailure = failure;
    return false;
}

// May return false with one buffer allocated; the caller then runs releaseBuffers. Needs
// bufferFrames to be set.
bool allocateBuffers(OutputStream& outputStream) {
    const auto frames = static_cast<size_t>(outputStream.bufferFrames);
    outputStream.pcmBuffer = static_cast<int16_t*>(std::calloc(2 * frames, sizeof(int16_t)));
    outputStream.mixAllocation = std::calloc(frames * 2 * sizeof(float) + MixSlackBytes, 1);
    if (!outputStream.pcmBuffer || !outputStream.mixAllocation) return false;
    const auto address = reinterpret_cast<uintptr_t>(outputStream.mixAllocation);
    // Rounds up to the next multiple of 16: an address ending in 0x08 moves on to 0x10, one ending
    // in 0x10 stays.
    outputStream.mixBuffer = reinterpret_cast<float*>((address + MixAlignment - 1) & ~(MixAlignment - 1));
    return true;
}

} // namespace

bool playModule(OutputStream& stream, Module* song) {
    return playModuleFrom(stream, song, 0);
}

bool playModuleFrom(OutputStream& outputStream, Module* song, int64_t frame) {
    // Checked before stopModule, so a null song leaves the current one playing, whereas a song
    // that cannot play has already stopped it.
    if (!song) return refuse(outputStream, StreamStartFailure::NoSong);
    stopModule(outputStream);
    // No tick length, no channel table for it, or no rate the player plays at: nothing starts.
    if (!songCanPlay(*song)) return refuse(outputStream, StreamStartFailure::SongCannotPlay);
    outputStream.rate = playedMixRate(*song);
    outputStream.blockFrames = blockFramesAt(outputStream.rate);
    outputStream.bufferFrames = bufferFramesAt(outputStream.rate);
    outputStream.blockCount = outputStream.bufferFrames / outputStream.blockFrames;
    resetForPlayStart(outputStream.player, *song);
    bindSong(outputStream, *song);
    outputStream.device = openWaveDevice(outputStream.rate);
    if (!outputStream.device) return refuse(outputStream, StreamStartFailure::NoDevice); // bound, silent
    if (!allocateBuffers(outputStream)) {
        // Out of memory: back to bound, silent, as if the device could not be opened.
        releaseBuffers(outputStream);
        closeWaveDevice(outputStream.device);
        outputStream.device = nullptr;
        return refuse(outputStream, StreamStartFailure::OutOfMemory);
    }
    outputStream.fillingDeviceBlock = 0;
    // Whole blocks only: with blocks of 960 frames, frame 2500 gives 2 blocks, and the song starts
    // at frame 1920.
    const int64_t blocks = streamStartFrame(frame, outputStream.rate) / outputStream.blockFrames;
    if (blocks > 0) {
        // The mix buffer serves as scratch space here; the ring is filled over it below.
        skipSongBlocks(outputStream.player, outputStream.mixBuffer, outputStream.blockFrames, blocks);
        resetPlaybackFigures(outputStream.player.controls);
    }
    // stopModule left nextBlock at 0, so the loop runs until it wraps there again, with each block
    // of the ring filled once.
    do {
        fillBlock(outputStream);
    } while (outputStream.nextBlock != 0);
    waveDevicePublish(outputStream.device);
    waveDevicePlayLoop(outputStream.device, outputStream.pcmBuffer, outputStream.bufferFrames);
    // stopModule above set this to 1; left so, the thread would end before its first pass.
    outputStream.stopRequested = 0;
    if (!waveOutputHasThreads()) {
        outputStream.polledByCaller = true;
        outputStream.startFailure = StreamStartFailure::None;
        return true;
    }
    // Set before the thread exists, so that it cannot overwrite the 1 the thread stores as it
    // ends.
    outputStream.threadFinished = 0;
    outputStream.outputThread = startOutputThread(outputStream);
    if (!outputStream.outputThread) {
        outputStream.threadFinished = 1;
        stopModule(outputStream);
        return refuse(outputStream, StreamStartFailure::NoThread);
    }
    outputStream.startFailure = StreamStartFailure::None;
    return true;
}

// Does no harm when nothing plays, as each step copes with what is absent. Must not be called on
// the output thread, which cannot join itself. The thread has to be gone before the buffers and
// the song, because a polling pass uses both.
void stopModule(OutputStream& outputStream) {
    outputStream.stopRequested = 1;
    waitForBlockFill(outputStream);
    if (outputStream.outputThread) {
        // It ends after its polling pass: the join is the wait.
        outputStream.outputThread->join();
        delete outputStream.outputThread;
        outputStream.outputThread = nullptr;
    }
    outputStream.polledByCaller = false;
    releaseBuffers(outputStream);
    unbindSong(outputStream);
    if (outputStream.device) {
        closeWaveDevice(outputStream.device);
        outputStream.device = nullptr;
    }
    // playModuleFrom's filling loop counts on starting at block 0.
    outputStream.nextBlock = 0;
}

// The ring slot and the device block number advance together, but only the slot wraps at
// blockCount. Needs a bound song and attached or allocated buffers.
void fillBlock(OutputStream& stream) {
    const int32_t start = stream.nextBlock * stream.blockFrames;
    const SongPosition position =
        renderBlock(stream.player, stream.mixBuffer + 2 * static_cast<size_t>(start),
                    stream.pcmBuffer + 2 * static_cast<size_t>(start), stream.blockFrames);
    stream.blockPositions[stream.nextBlock].store(packPosition(position), std::memory_order_relaxed);
    uint8_t levels[MaxChannels] = {};
    measureChannelLevels(stream.player, stream.player.song->channelCount, stream.blockFrames, levels);
    auto& heardLevels = stream.levelHistory[stream.fillingDeviceBlock % LevelHistoryBlocks];
    // All MaxChannels entries are written, because the slot still holds the levels of an older
    // block.
    for (int32_t c = 0; c < MaxChannels; ++c) heardLevels[c].store(levels[c], std::memory_order_relaxed);
    stream.fillingDeviceBlock += 1;
    stream.nextBlock += 1;
    if (stream.nextBlock == stream.blockCount) stream.nextBlock = 0;
}

int32_t playingBlock(const OutputStream& stream, int64_t bytesPlayed) {
    // The operators apply from left to right: with 100-frame blocks in a ring of 400, frame 950 is
    // frame 150 of the ring, hence block 1.
    return static_cast<int32_t>(bytesPlayed / PcmBytesPerFrame % stream.bufferFrames / stream.blockFrames);
}

void refillPlayedBlocks(OutputStream& stream, int64_t bytesPlayed) {
    const int32_t playing = playingBlock(stream, bytesPlayed);
    // What is queued ahead belongs to the old position: rewrite it so that a jump is heard at once.
    if (orderJumpPending(stream.player.controls)) {
        // In a ring of 8 with block 3 playing, filling restarts at 5 and goes on through 7 and 0
        // to 2; block 4 keeps its old content.
        stream.nextBlock = (playing + JumpMarginBlocks) % stream.blockCount;
        // Counted from the device's own block number without the wrap, so the levels are stored
        // under the block they will be heard as.
        stream.fillingDeviceBlock = bytesPlayed / PcmBytesPerFrame / stream.blockFrames + JumpMarginBlocks;
    }
    // Stops short of the block being played. With 8 blocks, nextBlock 6 and block 1 playing, it
    // fills 6, 7 and 0; when the two are equal there is nothing to do.
    while (stream.nextBlock != playing) {
        stream.fillingBlock = 1;
        fillBlock(stream);
        // Lowered before the wake-up, since a waiter checks the value again and would go back to
        // sleep on a 1.
        stream.fillingBlock = 0;
        stream.fillingBlock.notify_all();
        waveDevicePublish(stream.device);
    }
}

int outputThreadLoop(OutputStream& stream) {
    raiseOutputThreadPriority();
    // Looked at once per pass, so a stop takes effect after the pass and its sleep are over.
    while (stream.stopRequested == 0) {
        refillPlayedBlocks(stream, waveDeviceBytesPlayed(stream.device));
        std::this_thread::sleep_for(PollInterval);
    }
    stream.threadFinished = 1;
    return 0;
}

bool pauseModule(OutputStream& stream, bool paused) {
    if (!streamPlaying(stream)) return false;
    waveDeviceSetPaused(stream.device, paused);
    return true;
}

PlaybackPosition positionAtBytesPlayed(const OutputStream& stream, int64_t bytesPlayed) {
    const uint64_t packed =
        stream.blockPositions[playingBlock(stream, bytesPlayed)].load(std::memory_order_relaxed);
    // The frame count is exact, but the song fields are those of the block's start, so they move
    // on in steps of one block.
    return {bytesPlayed / PcmBytesPerFrame, unpackField(packed, 0), unpackField(packed, 16),
            unpackField(packed, 32), unpackField(packed, 48)};
}

void channelLevelsAtBytesPlayed(const OutputStream& stream, int64_t bytesPlayed, uint8_t* levels,
                                int32_t count) {
    const int64_t played = bytesPlayed / PcmBytesPerFrame;
    // Near the start the window would reach below frame 0, hence the clamp. With a window of 2400
    // frames, 960-frame blocks and 5000 frames played, it begins at frame 2601, so blocks 2 to 5
    // count.
    const int64_t first =
        std::max<int64_t>(played - heardLevelFramesAt(stream.rate) + 1, 0) / stream.blockFrames;
    const int64_t last = played / stream.blockFrames;
    // Entries of levels past MaxChannels are left untouched.
    for (int32_t c = 0; c < std::min(count, MaxChannels); ++c) {
        uint8_t peak = 0;
        for (int64_t block = first; block <= last; ++block)
            peak = std::max(
                peak, stream.levelHistory[block % LevelHistoryBlocks][c].load(std::memory_order_relaxed));
        levels[c] = peak;
    }
}

bool heardChannelLevels(const OutputStream& stream, uint8_t* levels, int32_t count) {
    if (!streamPlaying(stream)) return false;
    channelLevelsAtBytesPlayed(stream, waveDeviceBytesPlayed(stream.device), levels, count);
    return true;
}

bool heardPosition(const OutputStream& stream, PlaybackPosition& position) {
    if (!streamPlaying(stream)) return false;
    position = positionAtBytesPlayed(stream, waveDeviceBytesPlayed(stream.device));
    return true;
}

void pollOutputStream(OutputStream& stream) {
    // polledByCaller is false while an output thread runs, so the ring has one filler at a time.
    if (stream.polledByCaller && stream.device)
        refillPlayedBlocks(stream, waveDeviceBytesPlayed(stream.device));
}

bool streamPlaying(const OutputStream& stream) {
    // A paused stream still counts as playing, which is what lets pauseModule resume it.
    return stream.device != nullptr && (stream.outputThread != nullptr || stream.polledByCaller);
}

bool streamHoldsResources(const OutputStream& stream) {
    return stream.device || stream.outputThread || stream.threadFinished == 0 || stream.pcmBuffer ||
           stream.mixBuffer || stream.mixAllocation;
}

bool attachStreamBuffers(OutputStream& stream, Module& song, float* mix, int16_t* pcm, int32_t blockFrames,
                         int32_t blockCount) {
    // blockPositions has MaxStreamBlocks entries, hence the upper limit. Both buffers must hold 2
    // * blockFrames * blockCount samples.
    if (stream.device || stream.outputThread || blockCount < 1 || blockCount > MaxStreamBlocks ||
        blockFrames < 1 || !mix || !pcm)
        return false;
    bindSong(stream, song);
    stream.blockFrames = blockFrames;
    stream.blockCount = blockCount;
    stream.bufferFrames = blockFrames * blockCount;
    stream.mixBuffer = mix;
    stream.pcmBuffer = pcm;
    // Tells releaseBuffers to drop the pcm pointer without freeing it; the mix buffer needs no
    // flag, as only mixAllocation is freed.
    stream.buffersAttached = true;
    stream.nextBlock = 0;
    stream.fillingDeviceBlock = 0;
    return true;
}
