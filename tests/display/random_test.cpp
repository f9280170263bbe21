#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "display/random.h"

namespace {

std::vector<int32_t> draws(uint64_t seed, int32_t n, int32_t count) {
    seedRandom(seed);
    std::vector<int32_t> values;
    for (int32_t i = 0; i < count; ++i) values.push_back(randomUpTo(n));
    return values;
}

TEST(Random, SameSeedSameSequenceOtherSeedOther) {
    EXPECT_EQ(draws(42, 640, 300), draws(42, 640, 300));
    EXPECT_NE(draws(42, 640, 300), draws(43, 640, 300));
}

TEST(Random, StaysWithinZeroToNInclusiveAndReachesBothEnds) {
    for (int32_t n : {1, 2, 50, 128, 640, 704}) {
        const std::vector<int32_t> values = draws(7, n, 200 * (n + 1));
        std::vector<int32_t> counts(n + 1, 0);
        for (int32_t v : values) {
            ASSERT_GE(v, 0);
            ASSERT_LE(v, n);
            counts[v] += 1;
        }
        // Every value is hit, and none is far from its share (200 expected; 5 sigma is about 70).
        for (int32_t v = 0; v <= n; ++v) {
            EXPECT_GT(counts[v], 130) << n << ": " << v;
            EXPECT_LT(counts[v], 270) << n << ": " << v;
        }
    }
}

TEST(Random, DegenerateAndHugeRanges) {
    seedRandom(1);
    EXPECT_EQ(randomUpTo(0), 0);
    EXPECT_EQ(randomUpTo(-5), 0);
    bool sawHighHalf = false;
    for (int32_t i = 0; i < 64; ++i) {
        const int32_t v = randomUpTo(INT32_MAX);
        ASSERT_GE(v, 0);
        sawHighHalf = sawHighHalf || v > INT32_MAX / 2;
    }
    EXPECT_TRUE(sawHighHalf);
}

// Unseeded runs draw their seed once each: seeds taken one after another, as separate runs would take them,
// must differ (the milliseconds since start-up were nearly the same on every run).
TEST(Random, FreshSeedsDifferFromRunToRun) {
    std::vector<uint64_t> seeds;
    for (int i = 0; i < 16; ++i) seeds.push_back(freshSeed());
    std::sort(seeds.begin(), seeds.end());
    EXPECT_EQ(std::adjacent_find(seeds.begin(), seeds.end()), seeds.end()) << "two seeds were equal";
    EXPECT_NE(draws(seeds[0], 640, 20), draws(seeds[1], 640, 20));
}

} // namespace
