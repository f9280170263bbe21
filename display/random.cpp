#include "display/random.h"

#include <random>

#include "platform/platform.h"

namespace {

constexpr uint64_t PcgMultiplier = 6364136223846793005ULL;
constexpr uint64_t PcgIncrement = 1442695040888963407ULL; // odd, as the generator needs

struct Pcg32 {
    uint64_t state;
    bool seeded;
};

Pcg32 generator;

uint32_t nextRandom(Pcg32& g) {
    const uint64_t old = g.state;
    g.state = old * PcgMultiplier + PcgIncrement;
    const uint32_t xorShifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
    const uint32_t rotation = static_cast<uint32_t>(old >> 59);
    return (xorShifted >> rotation) | (xorShifted << ((32 - rotation) & 31));
}

} // namespace

uint64_t freshSeed() {
    // The system's entropy where it has some; the monotonic clock keeps seeds apart where it has none.
    uint64_t seed = platformTicksMs();
    try {
        std::random_device entropy;
        seed ^= static_cast<uint64_t>(entropy()) << 32 | entropy();
    } catch (...) {
    }
    return seed;
}

void seedRandom(uint64_t seed) {
    generator.state = 0;
    nextRandom(generator);
    generator.state += seed;
    nextRandom(generator);
    generator.seeded = true;
}

int32_t randomUpTo(int32_t n) {
    if (!generator.seeded) seedRandom(freshSeed());
    if (n <= 0) return 0;
    // Values below the threshold would make the low results more likely; they are drawn again.
    const uint32_t bound = static_cast<uint32_t>(n) + 1;
    const uint32_t threshold = (0u - bound) % bound;
    for (;;) {
        const uint32_t r = nextRandom(generator);
        if (r >= threshold) return static_cast<int32_t>(r % bound);
    }
}
