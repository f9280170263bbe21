// An audio output stream: plays a song on the default device, refilling its ring from a time-critical
// thread. A program holds one record per song it plays aloud (the intro holds exactly one); its thread,
// flags and buffers are its own, and callers see them through the queries below.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#include "player/loading/module_records.h"
#include "player/output/block_render.h"
#include "player/output/song_player.h"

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
    None,           // it started (or nothing was tried yet)
    NoSong,         // the song argument was null
    SongCannotPlay, // no tempo, no channel table for it, or a rate outside the player's range
    NoDevice,       // no audio output could be opened: the song stays bound, silent
    OutOfMemory,    // the ring's buffers could not be allocated
    NoThread,       // the output thread could not be started
};

struct WaveDevice;

struct OutputStream {
    SongPlayer player; // player.song: the song the stream is bound to, or null
    // Flags between the caller's thread and the output thread, in place of a lock: sequentially consistent,
    // so each write is seen by the other thread in the order it was made.
    std::atomic<uint8_t> stopRequested{0};
    std::atomic<uint8_t> fillingBlock{0};
    std::atomic<uint8_t> threadFinished{1}; // 1 while no output thread runs
    std::thread* outputThread = nullptr;
    int32_t nextBlock = 0; // the next block to fill; while an output thread runs, that thread's alone
    WaveDevice* device = nullptr;
    int16_t* pcmBuffer = nullptr;
    float* mixBuffer = nullptr;
    void* mixAllocation = nullptr; // the unaligned allocation behind mixBuffer
    bool buffersAttached = false;  // the ring's buffers belong to the caller of attachStreamBuffers
    bool polledByCaller = false;   // no output thread: the caller runs the polling passes (pollOutputStream)
    int32_t rate = DefaultMixRate; // of the song it plays, the device and the ring
    int32_t blockFrames = 0;
    int32_t bufferFrames = 0;
    int32_t blockCount = 0;
    StreamStartFailure startFailure = StreamStartFailure::None;
    // The song position at each block's first frame, written by the thread that fills the block.
    std::atomic<uint64_t> blockPositions[MaxStreamBlocks]{};
    // Channel levels by the device's block number from play start: a ring block is refilled as soon as it
    // is played, so the levels of what was heard are kept apart from it, for longer than the ring.
    int64_t fillingDeviceBlock = 0; // the device block number the block being filled will be heard as
    std::atomic<uint8_t> levelHistory[2 * MaxStreamBlocks][MaxChannels]{};
};

// Starts the song from order 0, row 0 on the installed wave output (wave_device.h), opened at the song's
// rate (DefaultMixRate when it has none); false when it cannot (see stream.startFailure). The stream's
// controls stay as they were.
bool playModule(OutputStream& stream, Module* song);
// The frame of the song a stream asked to start at frame starts at: the first frame of the block it falls
// in, counted from the song's start. The mixer keeps a ramp's level to the step at the end of each run, so
// only blocks that fall where they fall from the start sound exactly as they do from there.
constexpr int64_t streamStartFrame(int64_t frame, int32_t rate = DefaultMixRate) {
    return frame <= 0 ? 0 : frame / blockFramesAt(rate) * blockFramesAt(rate);
}
// The same as playModule, starting at streamStartFrame(frame, rate) of the song: it plays on from there exactly
// as from order 0 (a render from the start holds the same frames from there on). The song is run on to it
// before the device starts (a cost of mixing that many frames); the output figures count from there.
bool playModuleFrom(OutputStream& stream, Module* song, int64_t frame);
// Stops whatever plays and releases device, thread and buffers; the song stays bound but silent.
void stopModule(OutputStream& stream);

// True while a device loops the ring and its played blocks are refilled.
bool streamPlaying(const OutputStream& stream);
// True while the stream holds a device, a thread or buffers (false once stopped).
bool streamHoldsResources(const OutputStream& stream);
// The position being heard; false when no device plays. For the thread that called playModule.
bool heardPosition(const OutputStream& stream, PlaybackPosition& position);
// The channels' levels (channel_levels.h) over the last HeardLevelMs of what the device has played, for
// the first count channels; false when no device plays.
bool heardChannelLevels(const OutputStream& stream, uint8_t* levels, int32_t count);
// The same after bytesPlayed bytes: the peak of each channel over the blocks the device played in the
// HeardLevelMs up to there (the blocks mixed ahead of it do not count).
void channelLevelsAtBytesPlayed(const OutputStream& stream, int64_t bytesPlayed, uint8_t* levels,
                                int32_t count);
// Holds or resumes the device where it is (the heard position holds too); false when nothing plays.
bool pauseModule(OutputStream& stream, bool paused);
// The song position at the start of the block the device plays after bytesPlayed bytes.
PlaybackPosition positionAtBytesPlayed(const OutputStream& stream, int64_t bytesPlayed);

// Binds song to caller-owned ring buffers with no device and no thread, so blocks can be filled one by
// one (fillBlock); false (nothing bound) while a device plays or when blockCount is outside
// 1..MaxStreamBlocks.
bool attachStreamBuffers(OutputStream& stream, Module& song, float* mix, int16_t* pcm, int32_t blockFrames,
                         int32_t blockCount);

// Fills block nextBlock of the ring and advances nextBlock.
void fillBlock(OutputStream& stream);
// The ring block the device plays after bytesPlayed bytes: whole frames, taken modulo the ring.
int32_t playingBlock(const OutputStream& stream, int64_t bytesPlayed);
// One polling pass: fills every block from nextBlock up to, not including, the one the device plays.
void refillPlayedBlocks(OutputStream& stream, int64_t bytesPlayed);
// The output thread's procedure: refills finished blocks until asked to stop.
int outputThreadLoop(OutputStream& stream);
// Where the installed wave output has no threads: one polling pass, for the frame loop to run once per
// frame. Does nothing while an output thread does the polling, or when nothing plays.
void pollOutputStream(OutputStream& stream);
