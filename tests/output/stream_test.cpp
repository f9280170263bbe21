/*
 * Checks block-by-block mixing, refilling and position reporting of an output stream, first by
 * hand and then through playModule with a device and an output thread. The hand-made songs have no
 * patterns: a tick handler restarts a ramp on a voice or writes a known order and row, so a sample
 * or a position shows which tick it came from. The handlers count into file-wide counters that
 * SetUp resets before each test. Tests that use playModule let stopModule end the output thread
 * before the song goes away.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "player/output/block_render.h"
#include "player/output/mix_voice.h"
#include "player/output/output_stream.h"
#include "tests/output/test_song.h"
#include "tests/support/held_stream.h"
#include "tests/support/module_loading.h"
#include "tests/support/wait_until.h"
#include "wiring/wave_output.h"

namespace {

// At 44 100 Hz a block of 884 frames lasts just over 20 ms, and the ring of 100 blocks about two
// seconds.
constexpr int32_t BlockFrames = 884;
constexpr int32_t BufferFrames = 88400;
constexpr int16_t TickStartValue = 1000; // frame k of a tick sounds 1000 + k

// Frame i holds 1000 + i, so every output frame tells how far into its tick it is.
struct TickRamp {
    // The ramp runs on through the guard frames after the 20000 the sample declares. The last
    // declared frame holds 20999, which still fits int16_t, and the longest tick set in these
    // tests is 2000 frames, so a tick restarts the ramp well before its end.
    std::vector<int16_t> frames;
    Sample sample{};
    TickRamp() : frames(20000 + SampleGuardFrames) {
        for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<int16_t>(TickStartValue + i);
        // The sample points into this object's own vector, so a copied TickRamp would still point
        // at the original's frames.
        sample.data = frames.data();
        sample.length = 20000;
        sample.loopMode = LoopNone;
        sample.loopLength = 20000;
    }
};

TickRamp tickRamp;
std::vector<int32_t> tickLengths; // cycled through by the handler; set before any thread runs
// Atomic because the tick handler runs on the test's thread while play fills the ring and on the
// output thread afterwards.
std::atomic<int> ticksTotal{0};
std::atomic<int> ticksOnCaller{0};
// Set in SetUp, before playModule can start a thread, and only read by the handler.
std::thread::id callerThread;

// Restarts the ramp on voice 0 at full left gain and sets this tick's length.
void restartingTick(Module& song) {
    // fetch_add returns the count before this tick, so the first tick is call 0 and takes
    // tickLengths[0].
    const int call = ticksTotal.fetch_add(1);
    if (std::this_thread::get_id() == callerThread) ticksOnCaller.fetch_add(1);
    MixVoice& v = song.voices[0];
    v.sample = &tickRamp.sample;
    v.position = 0;
    v.positionFraction = 0;
    v.increment = 1;
    v.direction = DirectionForward;
    v.leftVolume = 255;
    // The current gain is set along with its target, 255 in units of 1/256, so the ramp sounds at
    // full level from the tick's first frame and the tests can compare exact values.
    v.currentLeft = 255 * 256;
    // With no lengths set, the tick keeps the length the song already has, and the modulo never
    // divides by zero.
    if (!tickLengths.empty())
        song.samplesPerTick = tickLengths[static_cast<size_t>(call) % tickLengths.size()];
}

// A zeroed module with just what play demands: a channel, a tempo and a handler. Its mixRate stays
// 0, and a song like that plays in blocks of 884 frames.
Module handMadeSong() {
    Module song{};
    song.channelCount = 1;
    song.defaultBpm = 125;
    song.defaultSpeed = 6;
    song.initialGlobalVolume = 64;
    song.tickHandler = restartingTick;
    return song;
}

// Members are destroyed in reverse order, so the stream goes before the song it may be bound to.
// stream refers into held and has to be declared after it.
struct StreamTest : ::testing::Test {
    Module song = handMadeSong();
    testing_support::StreamPtr held = testing_support::makeStream();
    OutputStream& stream = *held;
    void SetUp() override {
        installPlatformWaveOutput();
        tickLengths.clear();
        ticksTotal = 0;
        ticksOnCaller = 0;
        callerThread = std::this_thread::get_id();
    }
    // Ends the output thread while song still exists. Tests that have already stopped the stream
    // get here too, which is harmless because a second stop finds nothing to do.
    void TearDown() override { stopModule(stream); }

    static bool waitFor(const std::function<bool()>& condition) {
        return testing_support::waitUntil(condition);
    }
};

// fillBlock on a stream set up by hand, without device or thread.
struct FillBlockTest : StreamTest {
    // Two samples to a frame, left then right, for the whole ring. The fixture owns both buffers
    // and the stream gets only pointers, so the vectors must not be resized while attached.
    std::vector<int16_t> pcm = std::vector<int16_t>(2 * BufferFrames);
    std::vector<float> mix = std::vector<float>(2 * BufferFrames);
    void SetUp() override {
        StreamTest::SetUp();
        // Puts the player at the song's start before the buffers are attached. From here the test
        // itself calls fillBlock, so tick counts and nextBlock can be checked without waiting.
        resetForPlayStart(stream.player, song);
        ASSERT_TRUE(attachStreamBuffers(stream, song, mix.data(), pcm.data(), BlockFrames,
                                        BufferFrames / BlockFrames));
    }
    // Frames are interleaved, so the left sample of frame 884, the first of block 1, is pcm[1768].
    int16_t left(int32_t frame) const { return pcm[2 * static_cast<size_t>(frame)]; }
};

TEST(StreamSettings, DerivedValuesAt44100) {
    EXPECT_EQ(streamBlockFrames(), BlockFrames);
    EXPECT_EQ(streamBufferFrames(), BufferFrames);
    EXPECT_EQ(streamBufferFrames() / streamBlockFrames(), 100);
}

// The voice has no sample until the handler has run, so 1000 in frame 0 means a tick came before
// any mixing. restartingTick leaves order and row alone, so their zeros show that filling a block
// does not move them by itself.
TEST_F(FillBlockTest, TheFirstFrameComesAfterOneTick) {
    fillBlock(stream);
    EXPECT_EQ(left(0), TickStartValue);
    EXPECT_EQ(stream.nextBlock, 1);
    EXPECT_EQ(song.currentRow, 0);
    EXPECT_EQ(song.currentOrder, 0);
}

// For lengths 300, 500, 1000 and 7 the ticks start at frames 0, 300, 800, 1800, 1807, 2107 and
// 2607, so the handler has run 3, 3, 7 and 7 times after the four blocks. For 2000 the counts are
// 1, 1, 2 and 2.
TEST_F(FillBlockTest, TicksStartWhereTheirLengthsSay) {
    const struct Case {
        const char* name;
        std::vector<int32_t> lengths;
    } cases[] = {
        {"two ticks per block, the second ending on the block's end", {442}},
        {"the tempo changing on every tick", {300, 500, 1000, 7}},
        {"ticks longer than a block", {2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called by hand so that each case starts with zero counters and a player at the song's
        // start. It also clears tickLengths, so the case's lengths have to be set after it.
        SetUp();
        tickLengths = c.lengths;
        std::vector<int32_t> handlerCallsAfterBlock;
        for (int b = 0; b < 4; ++b) {
            fillBlock(stream);
            handlerCallsAfterBlock.push_back(ticksTotal);
        }
        int32_t tickStart = 0;
        int tick = 0;
        for (int32_t f = 0; f < 4 * BlockFrames; ++f) {
            // The ramp has to restart exactly at the tick boundary: with a first length of 300,
            // frame 299 sounds 1299 and frame 300 sounds 1000 again.
            if (f == tickStart + c.lengths[static_cast<size_t>(tick) % c.lengths.size()]) {
                tickStart = f;
                ++tick;
            }
            ASSERT_EQ(left(f), TickStartValue + f - tickStart) << "frame " << f;
        }
        // A tick's handler runs when its first frame is mixed, never at the end of the block before.
        for (int b = 0; b < 4; ++b) {
            // Counts the ticks whose first frame lies before the end of block b. The comparison is
            // strict: with length 442 the starts are 0, 442 and 884, and 884 already belongs to
            // block 1, so block 0 has two.
            int started = 0;
            for (int32_t start = 0, t = 0; start < (b + 1) * BlockFrames; ++t, ++started)
                start += c.lengths[static_cast<size_t>(t) % c.lengths.size()];
            EXPECT_EQ(handlerCallsAfterBlock[static_cast<size_t>(b)], started) << "block " << b;
        }
        // Lets go of the song and buffers before the next case attaches them again.
        TearDown();
    }
}

TEST_F(FillBlockTest, NextBlockWrapsAtTheEndOfTheRing) {
    for (int b = 0; b < 99; ++b) fillBlock(stream);
    EXPECT_EQ(stream.nextBlock, 99);
    fillBlock(stream);
    EXPECT_EQ(stream.nextBlock, 0);
}

// No block is filled here: the answer follows from the byte count and the ring's shape alone. In
// the last case 7 passes, 5 blocks and 2 bytes make 623 220 whole frames, which is 4420 frames
// into the eighth pass, and 4420 / 884 is block 5.
TEST_F(FillBlockTest, TheDevicePositionNamesTheBlockBeingPlayed) {
    constexpr int64_t BlockBytes = BlockFrames * 4;
    constexpr int64_t RingBytes = BufferFrames * 4; // 353 600
    const struct Case {
        const char* name;
        int64_t bytesPlayed;
        int32_t block;
    } cases[] = {
        {"just queued", 0, 0},
        {"the last frame of block 0", BlockBytes - 4, 0},
        {"a partial frame counts as not played", BlockBytes - 1, 0},
        {"the first frame of block 1", BlockBytes, 1},
        {"the last block", RingBytes - 4, 99},
        {"the first loop pass done", RingBytes, 0},
        {"far into a later pass", 7 * RingBytes + 5 * BlockBytes + 2, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(playingBlock(stream, c.bytesPlayed), c.block) << c.name;
}

// A full ring, one tick per block: each polling pass refills exactly the blocks the device has left.
TEST_F(FillBlockTest, APollingPassRefillsOnlyTheBlocksBehindThePlayPosition) {
    constexpr int64_t BlockBytes = BlockFrames * 4;
    constexpr int64_t RingBytes = BufferFrames * 4;
    // The ramp never goes below 1000, so a left sample of -7 can only be one that no mixing has
    // touched.
    constexpr int16_t Unwritten = -7;
    tickLengths = {BlockFrames};
    // nextBlock is 0 both before the first fill and after the hundredth, so the test has to come
    // after the fill.
    do {
        fillBlock(stream);
    } while (stream.nextBlock != 0);
    ASSERT_EQ(ticksTotal, 100);
    const struct Case {
        const char* name;
        int64_t bytesPlayed;
        int filled;
        int32_t nextBlock;
    } steps[] = {
        {"right after queuing", 0, 0, 0},
        {"still in block 0", BlockBytes - 4, 0, 0},
        {"in block 1: block 0 is refilled", BlockBytes, 1, 1},
        {"in block 5 of a later pass: blocks 1 to 4", 3 * RingBytes + 5 * BlockBytes, 4, 5},
    };
    // The steps share one stream, each going on from the nextBlock the last one left. When
    // nextBlock equals the block being played nothing is due. The last step starts at block 1 with
    // the device in block 5 and fills 1 to 4; the passes skipped in between are not made up for.
    for (const Case& c : steps) {
        SCOPED_TRACE(c.name);
        // Painted over before each step, so that only what this pass writes can differ from the
        // marker.
        std::fill(pcm.begin(), pcm.end(), Unwritten);
        const int before = ticksTotal;
        refillPlayedBlocks(stream, c.bytesPlayed);
        EXPECT_EQ(ticksTotal - before, c.filled);
        EXPECT_EQ(stream.nextBlock, c.nextBlock);
        EXPECT_EQ(left(c.nextBlock * BlockFrames), Unwritten) << "the block being played is never written";
        // When nothing was filled nextBlock is still 0, and the block behind it would be read from
        // before the start of pcm.
        if (c.filled > 0) {
            EXPECT_EQ(left((c.nextBlock - 1) * BlockFrames), TickStartValue) << "the block behind it is";
        }
    }
}

// Two ticks per block, each tick on a row of its own: tick t is order t / 10, row t % 10.
void countingTick(Module& song) {
    const int call = ticksTotal.fetch_add(1);
    song.currentOrder = call / 10;
    song.currentRow = call % 10;
    // Speed repeats every three ticks and row every ten, so a speed paired with another tick's row
    // is likely to show.
    song.speed = 1 + call % 3;
    song.samplesPerTick = BlockFrames / 2;
}

// Once the ring is full the song itself stands at tick 199, order 19 row 9, so the heard position
// has to come from what was noted for each block when it was filled. Block 37 starts with tick 74,
// which is order 7, row 4 and speed 3.
TEST_F(FillBlockTest, TheHeardPositionIsTheSongPositionAtTheStartOfThePlayedBlock) {
    constexpr int64_t BlockBytes = BlockFrames * 4;
    constexpr int64_t RingBytes = BufferFrames * 4;
    song.tickHandler = countingTick;
    do {
        fillBlock(stream);
    } while (stream.nextBlock != 0);
    const struct Case {
        const char* name;
        int64_t bytesPlayed;
        int tick; // the tick whose row block's first frame belongs to
    } cases[] = {
        {"just queued", 0, 0},
        {"the last frame of block 0", BlockBytes - 4, 0},
        {"block 1", BlockBytes, 2},
        {"block 37, mid-way", 37 * BlockBytes + 1000, 74},
        {"the last block", RingBytes - 4, 198},
        {"block 3 of the second pass, not yet refilled", RingBytes + 3 * BlockBytes, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlaybackPosition heard = positionAtBytesPlayed(stream, c.bytesPlayed);
        // framesPlayed goes on counting across passes, while order, row and speed come from the
        // block within the ring.
        EXPECT_EQ(heard.framesPlayed, c.bytesPlayed / 4);
        EXPECT_EQ(heard.order, c.tick / 10);
        EXPECT_EQ(heard.row, c.tick % 10);
        EXPECT_EQ(heard.speed, 1 + c.tick % 3);
    }
    // The device in block 5 of the second pass: blocks 0 to 4 now hold ticks 200 to 209.
    refillPlayedBlocks(stream, RingBytes + 5 * BlockBytes);
    // Block 4 was refilled with ticks 208 and 209, so its first frame belongs to order 20, row 8.
    // The pass number in the byte count does not matter to the lookup.
    const PlaybackPosition refilled = positionAtBytesPlayed(stream, 2 * RingBytes + 4 * BlockBytes);
    EXPECT_EQ(refilled.order, 20);
    EXPECT_EQ(refilled.row, 8);
    EXPECT_EQ(positionAtBytesPlayed(stream, RingBytes + 5 * BlockBytes).row, 0)
        << "block 5 still holds tick 10";
}

// The limit is on the number of blocks, tried just above it, at zero and exactly on it. The
// vectors have room for the oversized ring, so it is refused for its count and not for lack of
// space.
TEST(StreamBuffers, ARingLargerThanThePositionTableCannotBeAttached) {
    Module song = handMadeSong();
    const testing_support::StreamPtr stream = testing_support::makeStream();
    std::vector<float> mix(2 * 16 * (MaxStreamBlocks + 1));
    std::vector<int16_t> pcm(mix.size());
    EXPECT_FALSE(attachStreamBuffers(*stream, song, mix.data(), pcm.data(), 16, MaxStreamBlocks + 1));
    EXPECT_FALSE(attachStreamBuffers(*stream, song, mix.data(), pcm.data(), 16, 0));
    // A refused attach leaves the stream unbound.
    EXPECT_EQ(stream->player.song, nullptr);
    ASSERT_TRUE(attachStreamBuffers(*stream, song, mix.data(), pcm.data(), 16, MaxStreamBlocks));
    EXPECT_EQ(stream->blockCount, MaxStreamBlocks);
    // mix and pcm were declared after the stream and are destroyed before it, so the stream has to
    // let go of them here.
    stopModule(*stream);
    EXPECT_EQ(stream->player.song, nullptr);
    EXPECT_EQ(song.releaseHook, nullptr) << "the song is let go";
}

// tickLengths is a plain vector that the output thread reads too, so it is set before play and
// left alone while the stream runs.
TEST_F(StreamTest, PlayFillsTheWholeRingBeforeReturning) {
    tickLengths = {BlockFrames};
    ASSERT_TRUE(playModule(stream, &song));
    // ticksTotal may already be past 100 by now, because the output thread can have started
    // refilling; the count of ticks on the caller's thread stays exact.
    EXPECT_EQ(ticksOnCaller, 100) << "one tick per block, all 100 blocks on the caller's thread";
    EXPECT_TRUE(streamPlaying(stream));
    EXPECT_EQ(stream.blockFrames, BlockFrames);
    EXPECT_EQ(stream.bufferFrames, BufferFrames);
    EXPECT_EQ(stream.blockCount, 100);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(stream.mixBuffer) % 16, 0u);
    // Has to wait: the first refill is due only when the device has left block 0, about 20 ms into
    // the sound.
    EXPECT_TRUE(waitFor([] { return ticksTotal > 100; })) << "the output thread refills played blocks";
    PlaybackPosition heard{};
    // The handler changes neither speed nor tempo, so these are the song's own defaults.
    EXPECT_TRUE(heardPosition(stream, heard));
    EXPECT_EQ(heard.speed, 6);
    EXPECT_EQ(heard.bpm, 125);
}

TEST_F(StreamTest, StopTwiceFindsNothingTheSecondTime) {
    ASSERT_TRUE(playModule(stream, &song));
    stopModule(stream);
    stopModule(stream);
    EXPECT_EQ(stream.player.song, nullptr);
    EXPECT_FALSE(streamPlaying(stream));
    EXPECT_FALSE(streamHoldsResources(stream)) << "device, thread and buffers are all released";
    EXPECT_EQ(stream.mixBuffer, nullptr);
    EXPECT_EQ(stream.pcmBuffer, nullptr);
    EXPECT_EQ(stream.nextBlock, 0);
    PlaybackPosition heard{};
    EXPECT_FALSE(heardPosition(stream, heard));
}

// A null song is turned down before the playing one is touched, unlike a song that cannot play,
// which stops it first.
TEST_F(StreamTest, NoSongLeavesAPlayingStreamPlaying) {
    ASSERT_TRUE(playModule(stream, &song));
    EXPECT_FALSE(playModule(stream, nullptr));
    EXPECT_EQ(stream.player.song, &song);
    EXPECT_EQ(stream.startFailure, StreamStartFailure::NoSong);
    // A rising tick count shows that the output thread is still refilling, which the stream's
    // fields alone would not.
    const int before = ticksTotal;
    EXPECT_TRUE(waitFor([before] { return ticksTotal > before; }));
}

TEST_F(StreamTest, PlayAgainStartsAFreshRing) {
    tickLengths = {BlockFrames};
    ASSERT_TRUE(playModule(stream, &song));
    // Can be cleared while the old ring plays, because the output thread never adds to it.
    ticksOnCaller = 0;
    ASSERT_TRUE(playModule(stream, &song));
    EXPECT_EQ(ticksOnCaller, 100) << "the whole ring filled again from the start";
    EXPECT_EQ(stream.player.song, &song);
    EXPECT_TRUE(streamPlaying(stream));
}

TEST_F(StreamTest, SongsThatCannotPlayAreRefused) {
    const struct Case {
        const char* name;
        int16_t bpm;
        int16_t channels;
        int32_t rate;
    } cases[] = {
        {"tempo 0", 0, 1, 0},        {"negative tempo", -5, 1, 0},
        {"no channels", 125, 0, 0},  {"negative channel count", 125, -1, 0},
        {"33 channels", 125, 33, 0}, {"a rate outside the player's range", 125, 1, MinMixRate - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Something has to be playing first, or the null song checked after the refusal would
        // prove nothing. odd lives only for this pass of the loop, and the refused stream keeps no
        // pointer to it.
        ASSERT_TRUE(playModule(stream, &song)); // a refusal also stops what plays
        Module odd = handMadeSong();
        odd.defaultBpm = c.bpm;
        odd.channelCount = c.channels;
        odd.mixRate = c.rate;
        EXPECT_FALSE(playModule(stream, &odd));
        EXPECT_EQ(stream.player.song, nullptr);
        EXPECT_FALSE(streamHoldsResources(stream));
        EXPECT_EQ(stream.startFailure, StreamStartFailure::SongCannotPlay);
    }
    EXPECT_TRUE(playModule(stream, &song)) << "32 channels is fine";
}

TEST_F(StreamTest, NoDeviceLeavesTheSongBoundAndSilent) {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    const std::string saved = driver ? driver : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // A mark on a voice the song does not use, to show that the voices are reset even though no
    // device opens.
    stream.player.tables.voices[9].volume = 77;
    EXPECT_FALSE(playModule(stream, &song));
    // Later tests in this process open a device too, so the driver setting is put back before
    // anything is checked.
    if (saved.empty()) {
        unsetenv("SDL_AUDIODRIVER");
    } else {
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    }
    // Without a device the song stays bound, whereas a song that cannot play is left unbound. No
    // tick runs, so its position has not moved.
    EXPECT_EQ(stream.player.song, &song);
    EXPECT_FALSE(streamHoldsResources(stream)) << "no device, thread or buffer";
    EXPECT_EQ(stream.startFailure, StreamStartFailure::NoDevice);
    EXPECT_EQ(stream.player.tables.voices[9].volume, 0) << "voices were reset";
    EXPECT_EQ(ticksTotal, 0);
    stopModule(stream);
    EXPECT_EQ(stream.player.song, nullptr);
}

// Frees each song while it is still playing, without stopping the stream first, so freeModule
// itself has to end the playback.
TEST(StreamCycle, PlayStopFreeManyTimes) {
    installPlatformWaveOutput();
    const std::vector<uint8_t> bytes = testSongBytes();
    const testing_support::StreamPtr stream = testing_support::makeStream();
    for (int cycle = 0; cycle < 25; ++cycle) {
        // release hands the module over to the raw pointer, and freeModule below takes care of it.
        Module* song = testing_support::loadModuleFromBytes(bytes).release();
        ASSERT_NE(song, nullptr);
        ASSERT_TRUE(playModule(*stream, song));
        // Waits 0, 15 or 30 ms in turn. A block lasts about 20 ms, so some songs are freed before
        // the first refill is due and some around or after it.
        std::this_thread::sleep_for(std::chrono::milliseconds(cycle % 3 * 15));
        ASSERT_TRUE(freeModule(song));
        ASSERT_EQ(stream->player.song, nullptr);
        ASSERT_FALSE(streamHoldsResources(*stream));
    }
}

} // namespace
