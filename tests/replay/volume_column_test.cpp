/*
 * Checks how a volume column byte acts on a channel: applyVolumeColumn at the row tick and
 * applyVolumeColumnTick on the ticks after it. The high digit picks the command and the low digit
 * is its amount. Each test starts from channelBefore(), applies one or more columns and reads the
 * changed fields and the update flags, which tell the voice update what to recompute. Two tables
 * share ColumnCase, one for each function.
 */
#include <gtest/gtest.h>

#include "player/replay/pitch.h"
#include "player/replay/volume_column.h"

namespace {

constexpr int32_t StartVolume = 30;
constexpr int32_t StartPanning = 100;
constexpr int32_t StartPeriod = 5000;
constexpr int32_t NotePeriod = 4000;

struct ColumnCase {
    uint8_t column;
    int32_t volume;
    int32_t panning;
    uint8_t flags; // gained over StartVoice | UpdateFrequency
};

// Speeds and depth start at non-zero values that differ from those the tests write, so both a
// stored zero and a kept value can be told apart. The flags start set, to show that a column adds
// its own without losing them.
MusicChannel channelBefore() {
    MusicChannel channel{};
    channel.volume = StartVolume;
    channel.panning = StartPanning;
    channel.period = StartPeriod;
    channel.notePeriod = NotePeriod;
    channel.vibSpeed = 3;
    channel.vibDepth = 4;
    channel.portaSpeed = 2;
    channel.updateFlags = StartVoice | UpdateFrequency;
    return channel;
}

class RowTickColumn : public testing::TestWithParam<ColumnCase> {};

TEST_P(RowTickColumn, ChangesVolumeAndPanning) {
    MusicChannel channel = channelBefore();
    applyVolumeColumn(channel, GetParam().column);
    EXPECT_EQ(channel.volume, GetParam().volume);
    EXPECT_EQ(channel.panning, GetParam().panning);
    EXPECT_EQ(channel.updateFlags, StartVoice | UpdateFrequency | GetParam().flags);
    EXPECT_EQ(channel.period, StartPeriod);
}

// 0x10 to 0x50 set the volume to the byte less 0x10, so 0x50 gives 64, while 0x55 lies above that
// range and does nothing. 0xC3 sets the panning to 3 x 16 = 48. The 0x6 and 0x7 slides already act
// on the row tick.
INSTANTIATE_TEST_SUITE_P(
    VolumeColumn, RowTickColumn,
    testing::Values(ColumnCase{0x05, 30, 100, 0}, ColumnCase{0x10, 0, 100, UpdateVolume},
                    ColumnCase{0x50, 64, 100, UpdateVolume}, ColumnCase{0x55, 30, 100, 0},
                    ColumnCase{0x63, 27, 100, UpdateVolume}, ColumnCase{0x6F, 15, 100, UpdateVolume},
                    ColumnCase{0x7F, 45, 100, UpdateVolume}, ColumnCase{0x84, 26, 100, UpdateVolume},
                    ColumnCase{0x9F, 45, 100, UpdateVolume}, ColumnCase{0xC3, 30, 48, UpdatePanning},
                    ColumnCase{0xD8, 30, 92, UpdatePanning}, ColumnCase{0xE8, 30, 108, UpdatePanning}));

// Volume is limited at once: 62 + 15 stops at 64 and 2 - 15 at 0. Panning may leave 0 to 255, as
// in 3 - 8 = -5 and 250 + 15 = 265; updateVoice limits it when it works out the voice's panning.
TEST(VolumeColumn, SlidesStopAtTheVolumeRangeButNotThePanningRange) {
    MusicChannel channel = channelBefore();
    channel.volume = 62;
    applyVolumeColumn(channel, 0x7F);
    EXPECT_EQ(channel.volume, 64);
    channel.volume = 2;
    applyVolumeColumnTick(channel, 0x6F);
    EXPECT_EQ(channel.volume, 0);
    channel.panning = 3;
    applyVolumeColumnTick(channel, 0xD8);
    EXPECT_EQ(channel.panning, -5);
    channel.panning = 250;
    applyVolumeColumn(channel, 0xEF);
    EXPECT_EQ(channel.panning, 265);
}

TEST(VolumeColumn, VibratoSpeedAndDepthAtTheRowTick) {
    MusicChannel channel = channelBefore();
    channel.vibPos = 16; // where a vibrato would move the pitch most
    // A speed digit of zero is stored as zero, unlike the zero digit of 0xF0, which keeps the old
    // slide speed.
    applyVolumeColumn(channel, 0xA0);
    EXPECT_EQ(channel.vibSpeed, 0);
    applyVolumeColumn(channel, 0xB7);
    EXPECT_EQ(channel.vibDepth, 7);
    EXPECT_EQ(channel.periodDelta, 0); // no vibrato on the row tick
}

// The cell's note aims the slide (row processing); the column sets its speed and keeps the note from
// starting.
TEST(VolumeColumn, TonePortaSetsItsSpeedWithoutRestartingTheNote) {
    MusicChannel channel = channelBefore();
    // The speed is the digit times 16, here 3 x 16 = 48. Only StartVoice is removed from the
    // flags; UpdateFrequency stays.
    applyVolumeColumn(channel, 0xF3);
    EXPECT_EQ(channel.portaSpeed, 48);
    EXPECT_EQ(channel.updateFlags, UpdateFrequency);
    channel = channelBefore();
    applyVolumeColumn(channel, 0xF0); // keeps the speed
    EXPECT_EQ(channel.portaSpeed, 2);
    EXPECT_EQ(channel.updateFlags, UpdateFrequency);
}

class LaterTickColumn : public testing::TestWithParam<ColumnCase> {};

TEST_P(LaterTickColumn, OnlySlidesActOnLaterTicks) {
    MusicChannel channel = channelBefore();
    // Starting from no flags makes the flags in each case the complete set expected, not an
    // addition.
    channel.updateFlags = 0;
    applyVolumeColumnTick(channel, GetParam().column);
    EXPECT_EQ(channel.volume, GetParam().volume);
    EXPECT_EQ(channel.panning, GetParam().panning);
    EXPECT_EQ(channel.updateFlags, GetParam().flags);
}

// Setting the volume or panning and the 0x8 and 0x9 slides belong to the row tick, so they change
// nothing here; 0x6, 0x7, 0xD and 0xE step again on each call.
INSTANTIATE_TEST_SUITE_P(
    VolumeColumn, LaterTickColumn,
    testing::Values(ColumnCase{0x20, 30, 100, 0}, ColumnCase{0x63, 27, 100, UpdateVolume},
                    ColumnCase{0x73, 33, 100, UpdateVolume}, ColumnCase{0x84, 30, 100, 0},
                    ColumnCase{0x94, 30, 100, 0}, ColumnCase{0xA5, 30, 100, 0}, ColumnCase{0xC3, 30, 100, 0},
                    ColumnCase{0xD2, 30, 98, UpdatePanning}, ColumnCase{0xE2, 30, 102, UpdatePanning}));

TEST(VolumeColumn, LaterTickVibratoSetsDepthAppliesAndAdvances) {
    MusicChannel channel = channelBefore();
    channel.vibPos = 16;
    channel.vibSpeed = 4;
    applyVolumeColumnTick(channel, 0xBF);
    EXPECT_EQ(channel.vibDepth, 15);
    EXPECT_EQ(channel.periodDelta, -116);
    // The position moves on by the vibrato speed, 16 + 4.
    EXPECT_EQ(channel.vibPos, 20);
}

TEST(VolumeColumn, LaterTickTonePortaSteps) {
    MusicChannel channel = channelBefore();
    // The slide needs its target before it can step; the speed set next is the one 0xF3 stores at
    // the row tick.
    aimTonePorta(channel, NotePeriod);
    channel.portaSpeed = 48;
    applyVolumeColumnTick(channel, 0xF3);
    // One tick moves the period by four times the speed, 5000 - 192 = 4808, still short of the
    // target 4000.
    EXPECT_EQ(channel.period, StartPeriod - 4 * 48);
    EXPECT_EQ(channel.updateFlags & UpdateFrequency, UpdateFrequency);
}

} // namespace
