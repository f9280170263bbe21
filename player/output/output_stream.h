// The one audio output stream: plays a song on the default device, refilling its ring from a time-critical
// thread. Its thread, flags and buffers are its own; callers see them through the queries below.
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"
#include "player/output/block_render.h"

// The ring's block count, the size of the table of positions that heardPosition reads.
inline constexpr int32_t MaxStreamBlocks = streamBufferFrames() / streamBlockFrames();
static_assert(MaxStreamBlocks * streamBlockFrames() == streamBufferFrames(), "the ring holds whole blocks");

// What the listener hears now: the device's play position and the song position of that block.
struct PlaybackPosition {
    int64_t framesPlayed;
    int32_t order;
    int32_t row;
    int32_t speed;
    int32_t bpm;
};

// Why the last playModule returned false.
enum class StreamStartFailure : uint8_t {
    None,              // it started (or nothing was tried yet)
    NoSong,            // the song argument was null
    NoStreamCallbacks, // not all five module stream callbacks are installed
    SongCannotPlay,    // no tick handler, no tempo, or no channel table for it
    NoDevice,          // no audio output could be opened: the song stays bound, silent
    OutOfMemory,       // the ring's buffers could not be allocated
    NoThread,          // the output thread could not be started
};

// The ring's shape and state, for tests and tools that look at the stream from outside.
struct StreamLayout {
    int32_t blockFrames;
    int32_t bufferFrames;
    int32_t blockCount;
    const float* mixBuffer;   // null when stopped
    const int16_t* pcmBuffer; // null when stopped
};

// Starts the song from order 0, row 0 on the installed wave output (wave_device.h); false when it cannot
// (see streamStartFailure).
bool playModule(Module* song);
// The frame of the song a stream asked to start at frame starts at: the first frame of the block it falls
// in, counted from the song's start. The mixer keeps a ramp's level to the step at the end of each run, so
// only blocks that fall where they fall from the start sound exactly as they do from there.
constexpr int64_t streamStartFrame(int64_t frame) {
    return frame <= 0 ? 0 : frame / streamBlockFrames() * streamBlockFrames();
}
// The same as playModule, starting at streamStartFrame(frame) of the song: it plays on from there exactly
// as from order 0 (a render from the start holds the same frames from there on). The song is run on to it
// before the device starts (a cost of mixing that many frames); the output figures count from there.
bool playModuleFrom(Module* song, int64_t frame);
// Stops whatever plays and releases device, thread and buffers; false only for a null song.
bool stopModule(Module* song);

// True while a device loops the ring and its played blocks are refilled.
bool streamPlaying();
// The song the stream is bound to: the one playing, or the one a device-less start left bound; else null.
const Module* streamSong();
// True while the stream holds a device, a thread or buffers (false once stopped).
bool streamHoldsResources();
// Why the last playModule failed; None after one that succeeded.
StreamStartFailure streamStartFailure();
// The position being heard; false when no device plays. For the thread that called playModule.
bool heardPosition(PlaybackPosition& position);
// The channels' levels (channel_levels.h) over the last HeardLevelMs of what the device has played, for
// the first count channels; false when no device plays.
bool heardChannelLevels(uint8_t* levels, int32_t count);
// The same after bytesPlayed bytes: the peak of each channel over the blocks the device played in the
// HeardLevelMs up to there (the blocks mixed ahead of it do not count).
void channelLevelsAtBytesPlayed(int64_t bytesPlayed, uint8_t* levels, int32_t count);
// Holds or resumes the device where it is (the heard position holds too); false when nothing plays.
bool pauseModule(bool paused);
// The song position at the start of the block the device plays after bytesPlayed bytes.
PlaybackPosition positionAtBytesPlayed(int64_t bytesPlayed);
// The ring's shape and buffers now (fixed while it plays).
StreamLayout streamLayout();
// The next block to fill (0 when stopped); only for the caller that fills blocks itself: while an output
// thread runs, that thread alone may read it.
int32_t streamNextBlock();

// Binds song to caller-owned ring buffers with no device and no thread, so blocks can be filled one by
// one; false (nothing bound) while a device plays or when blockCount is outside 1..MaxStreamBlocks.
bool attachStreamBuffers(Module& song, float* mix, int16_t* pcm, int32_t blockFrames, int32_t blockCount);
// Unbinds what attachStreamBuffers bound; the buffers stay the caller's.
void detachStreamBuffers();

// Fills block nextBlock of the ring and advances nextBlock.
void fillBlock();
// The ring block the device plays after bytesPlayed bytes: whole frames, taken modulo the ring.
int32_t playingBlock(int64_t bytesPlayed);
// One polling pass: fills every block from nextBlock up to, not including, the one the device plays.
void refillPlayedBlocks(int64_t bytesPlayed);
// The output thread's procedure: refills finished blocks until asked to stop.
int outputThreadLoop();
// Where the installed wave output has no threads: one polling pass, for the frame loop to run once per
// frame. Does nothing while an output thread does the polling, or when nothing plays.
void pollOutputStream();
