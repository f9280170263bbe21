#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "player/replay/song_duration.h"
#include "song_fixture.h"
#include "tests/replay/replayed_duration.h"
#include "tests/support/module_loading.h"
#include "tests/support/xm_builder.h"

namespace {

using replay_test::TestSong;

constexpr int64_t FramesAt125 = 882;
constexpr uint8_t EffectJump = 0xB;
constexpr uint8_t EffectE = 0xE;
constexpr uint8_t EffectSpeed = 0xF;
constexpr uint8_t EffectGlobalVolumeSlide = 17;

// rows x speed ticks of 882 frames.
constexpr int64_t rowsAt125(int64_t rows, int64_t speed = 6) {
    return rows * speed * FramesAt125;
}

TEST(SongDuration, EndsAtTheWrapToTheRestartPosition) {
    TestSong once(1, {4});
    EXPECT_EQ(songDurationFrames(once.song), rowsAt125(4));

    TestSong restart(1, {4, 2, 3});
    restart.song.restartPosition = 1;
    EXPECT_EQ(songDurationFrames(restart.song), rowsAt125(9));

    TestSong outside(1, {4, 2});
    outside.song.restartPosition = 9;
    EXPECT_EQ(songDurationFrames(outside.song), rowsAt125(6));
}

TEST(SongDuration, EndsAtAJumpBack) {
    TestSong t(2, {4, 4});
    t.cell(1, 2, 1) = {0, 0, 0, EffectJump, 0};
    EXPECT_EQ(songDurationFrames(t.song), rowsAt125(7));

    TestSong self(1, {4});
    self.cell(0, 0, 0) = {0, 0, 0, EffectJump, 0};
    EXPECT_EQ(songDurationFrames(self.song), rowsAt125(1));
}

// Coming back by the wrap past the last order, or by a jump from it, is the song's end; coming back
// without ever getting past the last order is a song that loops for ever.
TEST(SongDuration, TellsARestartFromAnEndlessLoop) {
    TestSong wrap(1, {4, 2, 3});
    wrap.song.restartPosition = 1;
    TestSong lastJumps(2, {4, 4});
    lastJumps.cell(1, 2, 1) = {0, 0, 0, EffectJump, 0};
    TestSong middleJumps(1, {4, 4, 4});
    middleJumps.cell(1, 3, 0) = {0, 0, 0, EffectJump, 0};
    TestSong breakBack(2, {4, 4, 4}); // B00 with D02: row 2 of order 0
    breakBack.cell(1, 1, 0) = {0, 0, 0, EffectJump, 0};
    breakBack.cell(1, 1, 1) = {0, 0, 0, 0xD, 0x02};
    const struct {
        const char* label;
        const TestSong& test;
        int64_t rows;
        SongEnd end;
    } cases[] = {
        {"the wrap to the restart position", wrap, 9, SongEnd::Restarts},
        {"B00 in the last order", lastJumps, 7, SongEnd::Restarts},
        {"B00 in a middle order: order 2 never plays", middleJumps, 8, SongEnd::LoopsForever},
        {"B00 with D02 in a middle order", breakBack, 6, SongEnd::LoopsForever},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const SongDurationScan scan = scanSongDuration(c.test.song);
        EXPECT_EQ(scan.frames, rowsAt125(c.rows));
        EXPECT_EQ(scan.end, c.end);
    }
}

// Two E6y in one channel share its loop count: the second starts the count again whenever the first has
// run out, and the song goes round rows 0 to 2 for ever.
void loopRowsZeroToTwoForever(TestSong& t) {
    t.cell(0, 1, 0) = {0, 0, 0, EffectE, 0x61};
    t.cell(0, 2, 0) = {0, 0, 0, EffectE, 0x61};
}

// It ends where its state of play first repeats: rows 0, 1, 0, 1, 2, then row 0 with the count at 1 again.
TEST(SongDuration, AStateOfPlaySeenAgainInOneOrderEndsTheSong) {
    TestSong t(2, {4, 4});
    t.addInstrument();
    loopRowsZeroToTwoForever(t);
    const SongDurationScan scan = scanSongDuration(t.song);
    EXPECT_EQ(scan.frames, rowsAt125(5));
    EXPECT_EQ(scan.end, SongEnd::LoopsForever);
    const SongDurationScan replayed = replay_test::replayedDuration(t.song);
    EXPECT_EQ(replayed.frames, scan.frames);
    EXPECT_EQ(replayed.end, scan.end);

    // H01 on row 0 lowers the global volume by 5 a pass (row 0 is played at rows 0, 2, 5, 8, ...): it
    // reaches 0 on the later ticks of row 35, and rows 36 to 38 are the first pass that row 39 repeats.
    t.cell(0, 0, 1) = {0, 0, 0, EffectGlobalVolumeSlide, 0x01};
    const SongDurationScan fading = scanSongDuration(t.song);
    EXPECT_EQ(fading.frames, rowsAt125(39));
    EXPECT_EQ(fading.end, SongEnd::LoopsForever);
    EXPECT_EQ(replay_test::replayedDuration(t.song).frames, fading.frames);
}

// The speed is part of the state: the first pass over row 2 changes it, so the song ends at the second.
TEST(SongDuration, ASpeedChangeInTheLoopIsPartOfTheState) {
    TestSong t(2, {4});
    loopRowsZeroToTwoForever(t);
    t.cell(0, 2, 1) = {0, 0, 0, EffectSpeed, 3};
    const SongDurationScan scan = scanSongDuration(t.song);
    // Rows 0, 1, 0, 1 at speed 6, then rows 2, 0, 1 at speed 3; the next row 2 repeats the first one.
    EXPECT_EQ(scan.frames, rowsAt125(4) + rowsAt125(3, 3));
    EXPECT_EQ(scan.end, SongEnd::LoopsForever);
}

// Six channels' E6F loops back to row 0 nest like the wheels of a counter: millions of passes, each in a
// state of its own, so the scan keeps every state of the one order until its bound.
TEST(SongDuration, NestedLoopsInOneOrderAreScannedWithinTheBound) {
    TestSong t(6, {8});
    t.song.defaultSpeed = 1;
    t.song.defaultBpm = 255;
    for (int32_t c = 0; c < 6; ++c) t.cell(0, c + 1, c) = {0, 0, 0, EffectE, 0x6F};
    const SongDurationScan scan = scanSongDuration(t.song);
    EXPECT_EQ(scan.frames, MaxSongDurationFrames);
    EXPECT_EQ(scan.end, SongEnd::NoRepeatSeen);
}

TEST(SongDuration, AForwardJumpSkipsOrders) {
    TestSong t(1, {4, 4, 4});
    t.cell(0, 1, 0) = {0, 0, 0, EffectJump, 2};
    EXPECT_EQ(songDurationFrames(t.song), rowsAt125(2 + 4));
}

TEST(SongDuration, PatternLoopRepeatsCount) {
    TestSong t(1, {4});
    t.cell(0, 1, 0) = {0, 0, 0, EffectE, 0x60};
    t.cell(0, 2, 0) = {0, 0, 0, EffectE, 0x62};
    EXPECT_EQ(songDurationFrames(t.song), rowsAt125(4 + 2 * 2));
}

// E60 at row 48 and E63 at row 63: four passes of rows 48 to 63, then the next order from row 48 on; the
// wrap back to order 0 ends the song.
TEST(SongDuration, TheOrderAfterAPatternLoopStartsAtTheLoopRow) {
    TestSong t(1, {64, 64});
    t.addInstrument();
    t.cell(0, 48, 0) = {0, 0, 0, EffectE, 0x60};
    t.cell(0, 63, 0) = {0, 0, 0, EffectE, 0x63};
    const SongDurationScan scan = scanSongDuration(t.song);
    EXPECT_EQ(scan.frames, rowsAt125(64 + 3 * 16 + 16));
    EXPECT_EQ(scan.frames, replay_test::replayedDuration(t.song).frames);
}

TEST(SongDuration, TempoAndSpeedChangesCountFromTheirTick) {
    TestSong t(1, {2});
    t.cell(0, 1, 0) = {0, 0, 0, EffectSpeed, 3};
    t.cell(0, 0, 0) = {0, 0, 0, EffectSpeed, 130};
    EXPECT_EQ(songDurationFrames(t.song), (6 + 3) * int64_t{848});
}

TEST(SongDuration, CappedAtThirtyMinutes) {
    TestSong t(1, {64});
    t.song.defaultBpm = 1;
    t.song.defaultSpeed = 31;
    const SongDurationScan scan = scanSongDuration(t.song);
    EXPECT_EQ(scan.frames, MaxSongDurationFrames);
    EXPECT_EQ(scan.end, SongEnd::NoRepeatSeen);
}

// A tempo no loaded song has (the loader keeps 255 and below) still meets the bound on ticks scanned.
TEST(SongDuration, TheScanStepsNoMoreThanItsTickBound) {
    // 256 orders of 256 rows at speed 31: two million ticks before it repeats.
    const std::vector<int32_t> longest(OrderTableSize, 256);
    TestSong t(1, longest);
    t.song.defaultBpm = 32767; // 3 frames a tick
    t.song.defaultSpeed = 31;
    const SongDurationScan scan = scanSongDuration(t.song);
    EXPECT_EQ(scan.ticks, MaxScannedTicks);
    EXPECT_EQ(scan.frames, MaxScannedTicks * 3);

    TestSong fastest(1, longest);
    fastest.song.defaultBpm = 255; // 432 frames a tick: 30 minutes come first
    fastest.song.defaultSpeed = 31;
    const SongDurationScan full = scanSongDuration(fastest.song);
    EXPECT_EQ(full.frames, MaxSongDurationFrames);
    EXPECT_EQ(full.ticks, (MaxSongDurationFrames + 431) / 432);
    EXPECT_LT(full.ticks, MaxScannedTicks);

    TestSong once(1, {4});
    EXPECT_EQ(scanSongDuration(once.song).ticks, 4 * 6 + 1); // and the row tick that finds the repeat
}

// A header alone (336 bytes: 256 orders of missing 64-row patterns) with a BPM of 32767 and speed 65535:
// loaded at 255 BPM and speed 31, it is scanned in the ticks 30 minutes take at that tempo, not in the
// hundreds of millions its raw header asked for.
TEST(SongDuration, AHeaderTempoOf32767IsScannedWithinTheBound) {
    xmb::Module m;
    m.channels = 32;
    m.speed = 65535;
    m.bpm = 32767;
    m.orders.resize(256);
    for (int i = 0; i < 256; ++i) m.orders[i] = static_cast<uint8_t>(i);
    const std::vector<uint8_t> bytes = xmb::build(m);
    ASSERT_EQ(bytes.size(), 336u);
    testing_support::ModulePtr song = testing_support::loadModuleFromBytes(bytes);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->defaultBpm, 255);
    EXPECT_EQ(song->defaultSpeed, 31);
    const SongDurationScan scan = scanSongDuration(*song);
    EXPECT_EQ(scan.frames, MaxSongDurationFrames);
    EXPECT_EQ(scan.ticks, (MaxSongDurationFrames + 431) / 432);
}

// The scan follows only the flow effects on a copy; the whole replay, notes and all, must go the same way.
TEST(SongDuration, TheScanAgreesWithTheWholeReplay) {
    struct Case {
        const char* label;
        std::vector<int32_t> rows;
        std::vector<std::tuple<int32_t, int32_t, int32_t, PatternCell>> cells; // pattern, row, channel, cell
        int16_t restart = 0;
    };
    const Case cases[] = {
        {"breaks, jumps and loops across channels",
         {8, 4, 6},
         {{0, 1, 0, {49, 1, 0, EffectE, 0x60}},
          {0, 3, 1, {0, 0, 0, EffectE, 0x62}},
          {0, 5, 0, {0, 0, 0, 0xD, 0x02}},
          {0, 5, 2, {0, 0, 0, EffectJump, 2}},
          {2, 1, 0, {0, 0, 0, EffectSpeed, 2}},
          {2, 2, 3, {0, 0, 0, EffectE, 0xE3}},
          {2, 3, 1, {0, 0, 0, EffectSpeed, 200}},
          {2, 5, 2, {0, 0, 0, EffectJump, 1}}},
         1},
        {"a loop row carried into the next pattern and F00",
         {4, 4},
         {{0, 2, 0, {0, 0, 0, EffectE, 0x60}},
          {1, 1, 0, {0, 0, 0, EffectE, 0x61}},
          {1, 2, 3, {0, 0, 0, EffectSpeed, 0}},
          {1, 3, 2, {0, 0, 0, 0xD, 0x99}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestSong t(4, c.rows);
        t.addInstrument();
        t.song.restartPosition = c.restart;
        for (const auto& [pattern, row, channel, cell] : c.cells) t.cell(pattern, row, channel) = cell;
        const SongDurationScan scan = scanSongDuration(t.song);
        const SongDurationScan replayed = replay_test::replayedDuration(t.song);
        EXPECT_EQ(scan.frames, replayed.frames);
        EXPECT_EQ(scan.ticks, replayed.ticks);
        EXPECT_GT(scan.ticks, 20);
    }
}

TEST(SongDuration, AFollowingPlayStartBeginsAtTheTop) {
    TestSong t(2, {4, 4});
    t.addInstrument();
    t.cell(0, 0, 0) = {49, 1, 0, 0, 0};
    songDurationFrames(t.song);
    t.start();
    EXPECT_EQ(t.song.currentOrder, 0);
    EXPECT_EQ(t.song.currentTick, 0);
    EXPECT_EQ(t.channels[0].voice, &t.voices[0]);
    EXPECT_EQ(t.voices[0].sample, nullptr);
    t.ticks(1);
    EXPECT_EQ(t.voices[0].sample, &t.samples[0]);
}

// Measuring must not change what the song plays next: play starts keep finetunes and the global slide memory.
TEST(SongDuration, LeavesTheSongAsLoaded) {
    TestSong t(1, {2});
    t.addInstrument();
    t.samples[0].finetune = -16;
    t.cell(0, 0, 0) = {49, 1, 0, EffectE, 0x57};
    t.cell(0, 1, 0) = {0, 0, 0, EffectGlobalVolumeSlide, 0x12};
    t.song.globalVolumeSlideMemory = 0x03;
    EXPECT_EQ(songDurationFrames(t.song), rowsAt125(2));
    EXPECT_EQ(t.samples[0].finetune, -16);
    EXPECT_EQ(t.song.globalVolumeSlideMemory, 0x03);
}

} // namespace
