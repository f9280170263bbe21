// The intro's random numbers: a PCG32 generator, the same sequence everywhere for the same seed.
#pragma once
#include <cstdint>

// A uniform integer 0..n inclusive (0 for n <= 0); seeded with freshSeed at first use.
int32_t randomUpTo(int32_t n);
// A seed that differs from run to run: the system's entropy mixed with its monotonic clock.
uint64_t freshSeed();
// Restarts the sequence from seed, for reproducible runs.
void seedRandom(uint64_t seed);
