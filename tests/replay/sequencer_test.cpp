/*
 * Checks how playback moves through orders and rows and how long its ticks last. Most tests run at
 * speed 1, so that each tick reads one row and the position after it can be compared with a list
 * of order and row pairs. Jumps, breaks and loops are placed in pattern cells, while a few tests
 * write the pending position or the song's length directly to reach values outside the song. Every
 * such position must come back to a row that exists, with the order and the row confined
 * separately.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "player/replay/mix_rate.h"
#include "song_fixture.h"

namespace {

using replay_test::TestSong;
using Position = std::pair<int32_t, int32_t>; // order, row

constexpr uint8_t EffectJump = 0xB;
constexpr uint8_t EffectBreak = 0xD;
constexpr uint8_t EffectE = 0xE;
constexpr uint8_t EffectSpeed = 0xF;

Position playedPosition(const TestSong& t) {
    return {t.song.currentOrder, t.song.currentRow};
}

// The positions read by the next count row ticks, at speed 1.
std::vector<Position> rowsPlayed(TestSong& t, int count) {
    std::vector<Position> played;
    for (int i = 0; i < count; ++i) {
        t.ticks(1);
        played.push_back(playedPosition(t));
    }
    return played;
}

// Tick lengths are cut to whole frames, so rounding matters most where the exact result is whole,
// as at 125 BPM: 110250 / 125 = 882. Running every tempo catches an integer formula that is one
// frame off anywhere.
TEST(SetBpm, IntegerTickLengthMatchesTheFloatFormulaForEveryTempo) {
    Module song{};
    for (int32_t bpm = 1; bpm <= 255; ++bpm) {
        setBpm(song, bpm);
        // The constants are single precision, the arithmetic double.
        const double perTick =
            (1000.0 / (bpm * static_cast<double>(0.4f))) * DefaultMixRate * static_cast<double>(0.001f);
        EXPECT_EQ(song.samplesPerTick, static_cast<int32_t>(perTick)) << "bpm " << bpm;
        EXPECT_EQ(song.bpm, bpm);
    }
}

TEST(SetBpm, KnownTickLengths) {
    Module song{};
    for (auto [bpm, frames] : {std::pair{130, 848}, {125, 882}, {255, 432}, {32, 3445}}) {
        setBpm(song, bpm);
        EXPECT_EQ(song.samplesPerTick, frames) << "bpm " << bpm;
    }
}

TEST(SetBpm, TempoOutsideTheUsableRangeIsConfined) {
    Module song{};
    // Zero and negative tempos act as 1 BPM, which also keeps the division defined.
    setBpm(song, 0);
    EXPECT_EQ(song.bpm, 1);
    EXPECT_EQ(song.samplesPerTick, 110250);
    setBpm(song, -7);
    EXPECT_EQ(song.samplesPerTick, 110250);
    setBpm(song, 1000000); // far too fast: a tick still lasts one frame, so output moves on
    EXPECT_EQ(song.samplesPerTick, 1);
}

TEST(PlayStart, ResetsPlaybackFieldsAndChannels) {
    TestSong t;
    t.song.defaultSpeed = 3;
    t.song.defaultBpm = 130;
    t.song.initialGlobalVolume = 40;
    t.song.globalVolumeSlideMemory = 0x21;
    // These values are leftovers of an earlier playback, which the play start must clear.
    t.song.currentRow = 9;
    t.song.patternDelay = 4;
    t.channels[2].volume = 50;
    t.start();
    EXPECT_EQ(t.song.speed, 3);
    EXPECT_EQ(t.song.samplesPerTick, 848);
    EXPECT_EQ(t.song.globalVolume, 40);
    // -1 means that no position is pending, so the first tick reads order 0, row 0.
    EXPECT_EQ(t.song.nextRow, -1);
    EXPECT_EQ(t.song.nextOrder, -1);
    EXPECT_EQ(t.song.currentRow, 0);
    EXPECT_EQ(t.song.patternDelay, 0);
    EXPECT_EQ(t.song.globalVolumeSlideMemory, 0x21); // kept across play starts
    EXPECT_EQ(t.channels[2].volume, 0);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t.channels[c].voice, &t.voices[c]);
}

struct SpeedCase {
    int32_t speed;
    int ticks;
    int32_t rowRead;
};

class Speed : public testing::TestWithParam<SpeedCase> {};

// The row read after n ticks is (n - 1) / speed, with speed 0 acting as 1: at speed 6, tick 7 is
// the first to read row 1 and tick 13 the first to read row 2.
TEST_P(Speed, RowsAdvanceEverySpeedTicks) {
    TestSong t;
    t.song.defaultSpeed = static_cast<int16_t>(GetParam().speed);
    t.start();
    t.ticks(GetParam().ticks);
    EXPECT_EQ(t.song.currentRow, GetParam().rowRead);
}

INSTANTIATE_TEST_SUITE_P(Sequencer, Speed,
                         testing::Values(SpeedCase{0, 1, 0}, SpeedCase{0, 3, 2}, SpeedCase{1, 3, 2},
                                         SpeedCase{6, 6, 0}, SpeedCase{6, 7, 1}, SpeedCase{6, 13, 2}));

TEST(Sequencer, RunsOffTheLastOrderToTheRestartPosition) {
    TestSong t(1, {2, 2, 2});
    t.song.defaultSpeed = 1;
    t.song.restartPosition = 1;
    t.start();
    const std::vector<Position> expected{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0},
                                         {2, 1}, {1, 0}, {1, 1}, {2, 0}};
    EXPECT_EQ(rowsPlayed(t, 9), expected);
}

TEST(Sequencer, RestartPositionOutsideTheSongRestartsAtOrderZero) {
    // 2 is the first order past this two-order song; the others are far past it and negative.
    for (int16_t restart : {int16_t{2}, int16_t{200}, int16_t{-1}}) {
        TestSong t(1, {1, 1});
        t.song.defaultSpeed = 1;
        t.song.restartPosition = restart;
        t.start();
        const std::vector<Position> expected{{0, 0}, {1, 0}, {0, 0}, {1, 0}};
        EXPECT_EQ(rowsPlayed(t, 4), expected) << "restart " << restart;
    }
}

struct FlowCell {
    int32_t channel;
    uint8_t effect;
    uint8_t param;
};

struct FlowCase {
    const char* name;
    std::vector<FlowCell> atRow4; // cells of order 0, row 4
    Position next;
};

class FlowControl : public testing::TestWithParam<FlowCase> {};

// Order 0 sets a loop start at row 2 in every channel; row 4 carries the case's cells.
TEST_P(FlowControl, DecidesTheNextPosition) {
    TestSong t(4, {8, 8, 8});
    t.song.defaultSpeed = 1;
    t.song.restartPosition = 2; // never where a jump or break past the song goes
    // The loop start is kept per channel, so each channel needs its own for a case to place its
    // loop effect in any of them.
    for (int32_t c = 0; c < 4; ++c) t.cell(0, 2, c) = {0, 0, 0, EffectE, 0x60};
    for (const FlowCell& c : GetParam().atRow4) t.cell(0, 4, c.channel) = {0, 0, 0, c.effect, c.param};
    t.start();
    t.ticks(5);
    // Fatal, because the next position means nothing unless row 4 was the row just read.
    ASSERT_EQ(playedPosition(t), Position(0, 4));
    t.ticks(1);
    EXPECT_EQ(playedPosition(t), GetParam().next);
}

// Channels are handled in ascending order and a later one overrides only what it sets. A break
// after a jump keeps the jump's order and replaces the row, while a jump after a break sets the
// row back to 0. A loop after a break replaces the row by 2 but leaves the break's next order,
// giving 1, 2. Rows that do not exist become 0.
INSTANTIATE_TEST_SUITE_P(
    Sequencer, FlowControl,
    testing::Values(FlowCase{"JumpThenBreak", {{1, EffectJump, 2}, {3, EffectBreak, 0x05}}, {2, 5}},
                    FlowCase{"BreakThenJump", {{1, EffectBreak, 0x05}, {3, EffectJump, 2}}, {2, 0}},
                    FlowCase{"LoopThenBreak", {{0, EffectE, 0x62}, {2, EffectBreak, 0x03}}, {1, 3}},
                    FlowCase{"BreakThenLoop", {{0, EffectBreak, 0x03}, {2, EffectE, 0x62}}, {1, 2}},
                    FlowCase{"LoopAlone", {{3, EffectE, 0x61}}, {0, 2}},
                    FlowCase{"JumpPastTheSong", {{0, EffectJump, 7}}, {0, 0}},
                    FlowCase{"BreakRowOver63", {{0, EffectBreak, 0x70}}, {1, 0}},
                    FlowCase{"BreakPastItsPatternEnd", {{0, EffectBreak, 0x12}}, {1, 0}}),
    [](const testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

TEST(Sequencer, BreakFromTheLastOrderGoesToOrderZero) {
    TestSong t(1, {2, 2});
    t.song.defaultSpeed = 1;
    t.song.restartPosition = 1;
    t.cell(1, 0, 0) = {0, 0, 0, EffectBreak, 0x01};
    t.start();
    // The wrap goes to order 0 although the restart position is 1, and the break's row 1 is kept.
    const std::vector<Position> expected{{0, 0}, {0, 1}, {1, 0}, {0, 1}};
    EXPECT_EQ(rowsPlayed(t, 4), expected);
}

// The pattern that follows (here the same one, after the wrap) starts at the loop's row.
TEST(Sequencer, PatternLoopPlaysItsSectionCountPlusOneTimes) {
    TestSong t(1, {4});
    t.song.defaultSpeed = 1;
    t.cell(0, 1, 0) = {0, 0, 0, EffectE, 0x60};
    t.cell(0, 2, 0) = {0, 0, 0, EffectE, 0x62};
    t.start();
    const std::vector<Position> expected{{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2},
                                         {0, 1}, {0, 2}, {0, 3}, {0, 1}};
    EXPECT_EQ(rowsPlayed(t, 9), expected);
}

TEST(Sequencer, PatternDelayStretchesTheRowWithLaterTicks) {
    TestSong t(2, {4});
    t.cell(0, 0, 0) = {0, 0, 0, EffectE, 0xE2};
    t.start();
    std::vector<int32_t> ticksSeen;
    // The delay of 2 adds two more lengths of the row at speed 6, so the row lasts 18 ticks. The
    // counter runs on from 0 to 17 rather than starting over for each repeat.
    for (int i = 0; i < 18; ++i) {
        ticksSeen.push_back(t.song.currentTick);
        t.ticks(1);
        EXPECT_EQ(t.song.currentRow, 0);
    }
    for (int i = 0; i < 18; ++i) EXPECT_EQ(ticksSeen[i], i);
    EXPECT_EQ(t.song.currentTick, 0);
    t.ticks(1);
    EXPECT_EQ(t.song.currentRow, 1);
    EXPECT_EQ(t.song.patternDelay, 0);
}

TEST(Sequencer, SpeedChangeAfterPatternDelayKeepsTheDelay) {
    TestSong t(2, {4});
    t.cell(0, 0, 0) = {0, 0, 0, EffectE, 0xE2};
    t.cell(0, 0, 1) = {0, 0, 0, EffectSpeed, 3};
    t.start();
    t.ticks(1);
    // Channel 0 turned its delay into 2 x 6 = 12 ticks before channel 1 changed the speed, and
    // that number is not worked out again.
    EXPECT_EQ(t.song.patternDelay, 12);
    EXPECT_EQ(t.song.speed, 3);
    // With the first tick this makes 15, the whole length of row 0; only the next tick reads row
    // 1.
    t.ticks(14);
    EXPECT_EQ(t.song.currentRow, 0);
    t.ticks(1);
    EXPECT_EQ(t.song.currentRow, 1); // 3 + 12 ticks
}

TEST(Sequencer, SpeedOrTempoSplitsAt32) {
    TestSong t(2, {4});
    t.cell(0, 0, 0) = {0, 0, 0, EffectSpeed, 31};
    t.cell(0, 1, 0) = {0, 0, 0, EffectSpeed, 32};
    t.start();
    t.ticks(1);
    EXPECT_EQ(t.song.speed, 31);
    EXPECT_EQ(t.song.bpm, 125);
    // Row 0 lasts 31 ticks at its new speed, so the 32nd tick reads row 1, where 32 is taken as a
    // tempo and the speed stays.
    t.ticks(31);
    EXPECT_EQ(t.song.currentRow, 1);
    EXPECT_EQ(t.song.speed, 31);
    EXPECT_EQ(t.song.bpm, 32);
    EXPECT_EQ(t.song.samplesPerTick, 3445);
}

TEST(SequencerConfinement, PositionOutsideTheSongIsReadAsOrderZeroRowZero) {
    TestSong t(1, {4, 2});
    t.song.defaultSpeed = 1;
    t.start();
    t.ticks(1);
    t.song.nextOrder = 1;
    // Only the row is out of range here, so order 1 is kept and the row becomes 0. Further down it
    // is the reverse: order 250 becomes 0 and row 1 is kept.
    t.song.nextRow = 3; // pattern 1 has 2 rows
    t.ticks(1);
    EXPECT_EQ(playedPosition(t), Position(1, 0));
    t.song.nextOrder = 250; // past songLength
    t.song.nextRow = 1;
    t.ticks(1);
    EXPECT_EQ(playedPosition(t), Position(0, 1));
}

TEST(SequencerConfinement, LoopRowFromALongerPatternIsReadAsRowZero) {
    TestSong t(1, {64, 16});
    t.song.defaultSpeed = 1;
    t.cell(0, 40, 0) = {0, 0, 0, EffectE, 0x60};
    t.cell(1, 2, 0) = {0, 0, 0, EffectE, 0x61};
    t.start();
    // All 64 rows of pattern 0 and three of pattern 1. The loop start at row 40 was only marked,
    // so pattern 1 still begins at row 0, and its own loop effect then aims at row 40, which it
    // lacks.
    t.ticks(64 + 3);
    ASSERT_EQ(playedPosition(t), Position(1, 2));
    t.ticks(1);
    EXPECT_EQ(playedPosition(t), Position(1, 0));
}

TEST(SequencerConfinement, OrderNamingAMissingPatternPlaysAsOneEmptyRow) {
    TestSong t(1, {2});
    t.song.defaultSpeed = 1;
    t.song.songLength = 2;
    // The missing pattern still takes up one row of time, so playback passes through order 1 and
    // wraps.
    t.song.orderTable[1] = 9; // only pattern 0 exists
    t.start();
    const std::vector<Position> expected{{0, 0}, {0, 1}, {1, 0}, {0, 0}};
    EXPECT_EQ(rowsPlayed(t, 4), expected);
}

TEST(SequencerConfinement, SongLengthOutsideTheOrderTable) {
    TestSong empty(1, {2});
    empty.song.defaultSpeed = 1;
    // A length of 0 still plays order 0, again and again.
    empty.song.songLength = 0;
    empty.start();
    const std::vector<Position> stays{{0, 0}, {0, 1}, {0, 0}};
    EXPECT_EQ(rowsPlayed(empty, 3), stays);

    TestSong huge(1, {1});
    huge.song.defaultSpeed = 1;
    huge.song.songLength = 1000; // orderTable entries 1..255 are 0: pattern 0 again
    huge.start();
    // The length is confined to the table's 256 entries, and with one row per order the 256th tick
    // reads order 255.
    huge.ticks(256);
    EXPECT_EQ(huge.song.currentOrder, 255);
    huge.ticks(1);
    EXPECT_EQ(huge.song.currentOrder, 0);
}

TEST(SequencerConfinement, ColumnsPastChannel32AreIgnored) {
    TestSong t(40, {2});
    t.addInstrument();
    // Column 31 is the last one with a channel behind it; the same note in column 39 must start no
    // voice.
    t.cell(0, 0, 31) = {49, 1, 0, 0, 0};
    t.cell(0, 0, 39) = {49, 1, 0, 0, 0};
    t.start();
    EXPECT_EQ(t.song.channelCount, 40);
    for (int c = 0; c < MaxChannels; ++c) EXPECT_EQ(t.channels[c].voice, &t.voices[c]);
    t.ticks(1);
    EXPECT_NE(t.voices[31].sample, nullptr);
    for (int slot = 32; slot < VoiceSlotCount; ++slot) EXPECT_EQ(t.voices[slot].sample, nullptr) << slot;
    // Rows keep the song's 40-column stride: row 1 is empty, whatever the table holds.
    t.song.speed = 1;
    // Lowering the speed to 1 ends row 0, so this tick reads row 1. With a stride of 32, column 39
    // of row 0 would be read as channel 7 of row 1 and would start voice 7.
    t.ticks(1);
    for (int slot = 0; slot < VoiceSlotCount; ++slot)
        EXPECT_EQ(t.voices[slot].sample != nullptr, slot == 31) << slot;
}

} // namespace
