#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "player/replay/linear_frequency.h"

namespace {

// The frequency as a power worked out afresh: 8363 x 2^(offset x (1/768 as a float)), truncated, capped.
int64_t powerOfTwoFrequency(int64_t offset) {
    const double exponent = static_cast<double>(offset) * static_cast<double>(1.0f / 768.0f);
    return static_cast<int64_t>(std::min(std::pow(2.0, exponent) * 8363.0, 2147483647.0));
}

// Every offset that any period with any slide, vibrato or arpeggio reaches, and far beyond on both sides,
// where the cap and the underflow to 0 take over: the table never differs from the power by a single bit,
// neither when an entry is first asked for nor when it is read back.
TEST(LinearFrequency, EqualsThePowerOfTwoForEveryOffsetInAWideRange) {
    constexpr int64_t Reach = int64_t{1} << 20;
    int64_t mismatches = 0;
    for (const char* pass : {"first", "again"})
        for (int64_t offset = -Reach; offset <= Reach && mismatches <= 10; ++offset)
            if (linearFrequency(offset) != powerOfTwoFrequency(offset)) {
                ADD_FAILURE() << pass << ", offset " << offset << ": " << linearFrequency(offset) << ", not "
                              << powerOfTwoFrequency(offset);
                ++mismatches;
            }
    EXPECT_EQ(mismatches, 0);
}

TEST(LinearFrequency, OctavesAndTheEnds) {
    EXPECT_EQ(linearFrequency(0), 8363);
    EXPECT_EQ(linearFrequency(768), 16726);
    EXPECT_EQ(linearFrequency(-768), 4181);
    EXPECT_EQ(linearFrequency(int64_t{1} << 40), 2147483647) << "capped";
    EXPECT_EQ(linearFrequency(-(int64_t{1} << 40)), 0) << "too low to sound";
}

} // namespace
