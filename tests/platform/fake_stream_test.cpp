// The output stream on the test back end: the device plays only as far as the test moves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "player/output/offline_render.h"
#include "player/output/output_stream.h"
#include "tests/support/held_stream.h"
#include "tests/support/module_loading.h"
#include "tests/support/wait_until.h"
#include "tests/support/xm_builder.h"
#include "wiring/wave_output.h"

namespace {

constexpr int32_t BlockFrames = 884;
constexpr int64_t BlockBytes = BlockFrames * 4;
// 353 600 bytes, the 100 blocks the device plays before it comes round to block 0 again.
constexpr int64_t RingBytes = BlockBytes * 100;

// Atomic because with threads on the handler runs on the output thread while the test reads the
// count.
std::atomic<int> ticks{0};

// Two ticks per block, each on a row of its own: tick t is order t / 16, row t % 16, and each tick's
// frames carry no sound (no voice is started), so only positions matter.
void countingTick(Module& song) {
    const int t = ticks.fetch_add(1);
    song.currentOrder = t / 16;
    song.currentRow = t % 16;
    song.samplesPerTick = BlockFrames / 2;
}

// Only the handler gives this song a position: it has no patterns, and mixRate stays 0, which
// gives blocks of 884 frames.
Module countingSong() {
    Module song{};
    song.channelCount = 1;
    song.defaultBpm = 125;
    song.defaultSpeed = 6;
    song.initialGlobalVolume = 64;
    song.tickHandler = countingTick;
    return song;
}

class FakeStreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetFakePlatform();
        ticks = 0;
    }
    void TearDown() override {
        // The stream is stopped while the fake platform still has its device and thread, and only
        // then is the platform reset.
        stopModule(stream);
        resetFakePlatform();
    }
    // Threads are switched on or off before playModule, which is where an output thread would
    // start.
    void start(bool threads) {
        setFakeThreads(threads);
        installPlatformWaveOutput();
        ASSERT_TRUE(playModule(stream, &song));
        ASSERT_TRUE(fakeAudioPlaying());
    }
    // Waits for at least the expected count and then demands exactly that, so one block too many
    // fails as surely as a timeout.
    static bool waitFor(int expectedTicks) {
        testing_support::waitUntil([&] { return ticks >= expectedTicks; });
        return ticks == expectedTicks;
    }
    Module song = countingSong();
    testing_support::StreamPtr held = testing_support::makeStream();
    OutputStream& stream = *held;
};

// The steps add up. After block 40 plus 40 bytes, the fifth step moves the device to the start of
// block 99, whose first tick is 198: order 12, row 6. One more block brings it to block 0, which
// by then holds ticks 200 and 201, and block 7 holds 214 and 215.
TEST_F(FakeStreamTest, TheHeardOrderAndRowAreThoseOfTheBlockTheDevicePlays) {
    start(false);
    const struct Step {
        const char* name;
        int64_t playBytes; // moved on by this much before asking
        int64_t framesPlayed;
        int tick;
    } steps[] = {
        {"just queued", 0, 0, 0},
        {"one frame short of block 1", BlockBytes - 4, BlockFrames - 1, 0},
        {"block 1", 4, BlockFrames, 2},
        {"block 40, a few frames in", 39 * BlockBytes + 40, 40 * BlockFrames + 10, 80},
        {"the last block", RingBytes - 41 * BlockBytes - 40, 99 * BlockFrames, 198},
        // The polling passes ran after every step, so blocks behind the device hold the second pass.
        {"the second pass: block 0 refilled", BlockBytes, 100 * BlockFrames, 200},
        {"block 7 of the second pass", 7 * BlockBytes, 107 * BlockFrames, 214},
        {"a whole pass later with no refill between: the same block again", RingBytes, 207 * BlockFrames,
         214},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        playFakeAudio(static_cast<int32_t>(s.playBytes));
        PlaybackPosition heard{};
        // Asked before the polling pass, so a step hears what earlier passes left in the ring. In
        // the last step the device goes right round to block 7, which has not been refilled since,
        // and finds tick 214 again.
        ASSERT_TRUE(heardPosition(stream, heard));
        EXPECT_EQ(heard.framesPlayed, s.framesPlayed);
        EXPECT_EQ(heard.order, s.tick / 16);
        EXPECT_EQ(heard.row, s.tick % 16);
        EXPECT_EQ(heard.speed, 6);
        EXPECT_EQ(heard.bpm, 125);
        pollOutputStream(stream);
    }
    // 207 blocks were played, with two samples to a frame.
    EXPECT_EQ(static_cast<int64_t>(fakeHeardFrames().size()), 2 * 207 * BlockFrames);
}

// The full ring takes 100 blocks of two ticks. After three blocks the device is in block 3, so one
// pass refills blocks 0 to 2 with six ticks, and a second pass finds nextBlock at the device's
// block and does nothing.
TEST_F(FakeStreamTest, WithoutThreadsOnlyTheCallersPollingPassesRefill) {
    start(false);
    EXPECT_EQ(ticks, 200) << "the ring is filled before play returns";
    EXPECT_TRUE(streamPlaying(stream));
    playFakeAudio(static_cast<int32_t>(3 * BlockBytes));
    // Chances for a wrong refill to show; a loaded machine can only hide one, never fail the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks, 200) << "no thread refills behind the caller's back";
    pollOutputStream(stream);
    EXPECT_EQ(ticks, 206) << "blocks 0 to 2, two ticks each";
    pollOutputStream(stream);
    EXPECT_EQ(ticks, 206) << "nothing more is due";
    stopModule(stream);
    EXPECT_FALSE(fakeAudioPlaying());
    pollOutputStream(stream);
    EXPECT_EQ(ticks, 206) << "a stopped stream polls nothing";
}

TEST_F(FakeStreamTest, TheOutputThreadRefillsABlockOnlyOnceTheDeviceHasLeftIt) {
    start(true);
    EXPECT_EQ(ticks, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks, 200) << "with the device in block 0 nothing is due";
    playFakeAudio(static_cast<int32_t>(BlockBytes));
    // This wait has to finish before the device moves again. If the device had gone the whole ring
    // at once, it would be back in block 0 with nextBlock still 0, and nothing would seem due.
    EXPECT_TRUE(waitFor(202)) << "block 0 refilled";
    playFakeAudio(static_cast<int32_t>(99 * BlockBytes)); // on to block 0 again: blocks 1 to 99 are due
    // Blocks 1 to 99 take 198 ticks, which brings 202 to 400.
    EXPECT_TRUE(waitFor(400));
    PlaybackPosition heard{};
    ASSERT_TRUE(heardPosition(stream, heard));
    EXPECT_EQ(heard.framesPlayed, 100 * BlockFrames);
    // Tick 200 is order 12, row 8, and 12 * 16 + 8 gives it back.
    EXPECT_EQ(heard.order * 16 + heard.row, 200) << "block 0 of the second pass, refilled first";
}

// Does not use start, which demands that play succeeds.
TEST_F(FakeStreamTest, NoAudioOutputLeavesTheSongBoundAndSilent) {
    failFakeAudio(true);
    installPlatformWaveOutput();
    EXPECT_FALSE(playModule(stream, &song));
    EXPECT_EQ(stream.startFailure, StreamStartFailure::NoDevice);
    EXPECT_EQ(stream.player.song, &song);
    EXPECT_FALSE(streamPlaying(stream));
    EXPECT_EQ(ticks, 0);
}

// A tone on two channels, one note each, long enough to outlast the blocks played.
std::vector<uint8_t> toneSong() {
    xmb::Module m;
    m.channels = 2;
    m.orders = {0};
    m.patterns.resize(1);
    m.patterns[0].rows = 64;
    xmb::setCell(m.patterns[0], m.channels, 0, 0, {49, 1, 0, 0, 0});
    // The second channel comes in at row 8, so the blocks do not all sound alike and one played in
    // the wrong place can show up.
    xmb::setCell(m.patterns[0], m.channels, 8, 1, {56, 1, 0, 0x8, 0xC0});
    // One cycle of eight frames, looped over its whole length so that the notes keep sounding.
    const std::vector<int16_t> wave = {0, 9000, 12000, 9000, 0, -9000, -12000, -9000};
    m.instruments.push_back(
        xmb::instrumentWith({xmb::Sample{.frames = wave, .loopType = 1, .loopLength = 8}}));
    return xmb::build(m);
}

// Blocks stay 20 ms long at this rate, so they grow to 960 frames. With 150 of them played, the
// last 50 come from refilled blocks, and a ring that was not refilled would repeat the song's
// start.
TEST_F(FakeStreamTest, ASongAtItsOwnRatePlaysTheFramesItsRenderAtThatRateHolds) {
    constexpr int32_t Rate = 48000;
    constexpr int32_t RateBlockFrames = 960; // 20 ms at 48 000 Hz
    constexpr int32_t PlayedBlocks = 150;    // once round the ring and half again
    const std::vector<uint8_t> bytes = toneSong();
    // Loaded twice because playing moves a module's own state on; the render needs a copy still at
    // its start.
    testing_support::ModulePtr played = testing_support::loadModuleFromBytes(bytes);
    testing_support::ModulePtr rendered = testing_support::loadModuleFromBytes(bytes);
    ASSERT_NE(played, nullptr);
    ASSERT_NE(rendered, nullptr);
    // Set before playModule, which sizes the blocks from the rate.
    played->mixRate = Rate;
    rendered->mixRate = Rate;
    setFakeThreads(false);
    installPlatformWaveOutput();
    ASSERT_TRUE(playModule(stream, played.get()));
    EXPECT_EQ(stream.blockFrames, RateBlockFrames);
    EXPECT_EQ(stream.bufferFrames, 100 * RateBlockFrames);
    // Each block is refilled as soon as the device has left it, long before it comes round again.
    for (int32_t b = 0; b < PlayedBlocks; ++b) {
        playFakeAudio(RateBlockFrames * 4);
        pollOutputStream(stream);
    }
    OfflineRender render{};
    ASSERT_TRUE(beginOfflineRender(render, rendered.get()));
    std::vector<int16_t> expected(2 * static_cast<size_t>(PlayedBlocks) * RateBlockFrames);
    renderOffline(render, expected.data(), PlayedBlocks * RateBlockFrames);
    endOfflineRender(render);
    ASSERT_EQ(fakeHeardFrames().size(), expected.size());
    EXPECT_TRUE(fakeHeardFrames() == expected)
        << "the device heard other frames than the render at 48 000 Hz";
    // Two silent buffers would also be equal, so the render must hold some sound.
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](int16_t v) { return v != 0; }));
    // played is a local and is gone before TearDown runs, so the stream has to let go of it here.
    stopModule(stream);
}

} // namespace
