/*
 * Checks the note-to-period functions and the tone portamento step with exact integers, so a
 * change in rounding shows up at once. The two period functions are called as plain functions of a
 * zero-based note and a finetune. The portamento cases instead go through a channel: set its
 * period, aim at a target, set the speed, then step once and read the period back.
 */
#include <gtest/gtest.h>

#include "player/replay/pitch.h"

namespace {

TEST(LinearPeriod, SemitonesAndFinetune) {
    // A semitone is 64 units below the 7680 of note 0: 7680 - 48 x 64 = 4608.
    EXPECT_EQ(linearPeriod(48, 0), 4608);
    EXPECT_EQ(linearPeriod(49, 0), 4608 - 64);
    EXPECT_EQ(linearPeriod(0, 0), 7680);
    EXPECT_EQ(linearPeriod(48, 127), 4608 - 63);
    EXPECT_EQ(linearPeriod(48, -127), 4608 + 63); // the halving truncates toward zero
    EXPECT_EQ(linearPeriod(48, -128), 4608 + 64);
}

TEST(AmigaPeriod, OctavesHalveThePeriod) {
    EXPECT_EQ(amigaPeriod(0, 0), 27392); // 13.375 x 2^11
    EXPECT_EQ(amigaPeriod(12, 0), 13696);
    EXPECT_EQ(amigaPeriod(48, 0), 1712);
    EXPECT_EQ(amigaPeriod(60, 0), 856);
}

TEST(AmigaPeriod, FinetuneMovesTowardTheNeighbouringNote) {
    EXPECT_EQ(amigaPeriod(48, 127), amigaPeriod(48, 0) - 96);
    EXPECT_EQ(amigaPeriod(48, -128), amigaPeriod(47, 0));
    EXPECT_EQ(amigaPeriod(48, -1), amigaPeriod(48, 0)); // less than one period unit
    // The step down to note 47 is 101 units, and half of it truncates to 50, giving 1762.
    EXPECT_EQ(amigaPeriod(48, -64), 1712 + (1813 - 1712) / 2);
    // Note 0 has no lower neighbour on the table: a negative finetune scales the step to the upper one,
    // 27392 + ((27392 - 25854) x -64) / -128 (the lower neighbour 29020 would give 28206).
    EXPECT_EQ(amigaPeriod(0, -64), 28161);
}

struct PortaCase {
    int32_t period;
    int32_t target;
    uint8_t speed;
    int32_t after;
};

class TonePorta : public testing::TestWithParam<PortaCase> {};

TEST_P(TonePorta, StepsTowardTheTargetWithoutPassingIt) {
    MusicChannel channel{};
    channel.period = GetParam().period;
    aimTonePorta(channel, GetParam().target);
    channel.portaSpeed = GetParam().speed;
    stepTonePorta(channel);
    EXPECT_EQ(channel.period, GetParam().after);
    EXPECT_EQ(channel.updateFlags, UpdateFrequency);
}

// One step moves four units per unit of speed, so speed 255 takes 100 to 1120, while 7000 - 1020
// would pass 6000 and stops there.
INSTANTIATE_TEST_SUITE_P(Pitch, TonePorta,
                         testing::Values(PortaCase{1000, 2000, 4, 1016}, PortaCase{2000, 1000, 4, 1984},
                                         PortaCase{1000, 1010, 4, 1010}, PortaCase{1010, 1000, 4, 1000},
                                         PortaCase{100, 7000, 255, 1120}, PortaCase{7000, 6000, 255, 6000},
                                         PortaCase{500, 500, 9, 500}));

} // namespace
