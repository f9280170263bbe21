/*
 * Finds the square root one binary digit at a time, using only shifts, additions and subtractions.
 */
#include "assets/generator/integer_math.h"

uint32_t integerSqrt(uint64_t value) {
    uint64_t root = 0;
    uint64_t bit = uint64_t{1} << 62;
    while (bit > value) bit >>= 2;
    // value holds the remainder. For 10, bit 4 leaves 6 with root 4, then bit 1 leaves 1 with root
    // 3. Zero skips the loop and returns 0.
    while (bit != 0) {
        if (value >= root + bit) {
            value -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return static_cast<uint32_t>(root);
}
