#include "player/replay/linear_frequency.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr float LinearOctaveExponent = 1.0f / 768.0f;
constexpr double CentreFrequency = 8363.0;
constexpr double MaxFrequency = 2147483647.0; // far above any audible step; keeps the conversion defined
// Offsets of every note, finetune, slide and vibrato a song can reach; others are worked out each time.
constexpr int64_t LowestTabled = -6144;
constexpr int64_t TabledOffsets = 12288;

int64_t computedFrequency(int64_t offset) {
    const double exponent = static_cast<double>(offset) * static_cast<double>(LinearOctaveExponent);
    return static_cast<int64_t>(std::min(std::pow(2.0, exponent) * CentreFrequency, MaxFrequency));
}

// Filled before main by the very computation it stands in for, so the two cannot differ.
const std::array<int64_t, TabledOffsets> tabled = [] {
    std::array<int64_t, TabledOffsets> table{};
    for (int64_t i = 0; i < TabledOffsets; ++i) table[i] = computedFrequency(LowestTabled + i);
    return table;
}();

} // namespace

int64_t linearFrequency(int64_t offset) {
    const int64_t index = offset - LowestTabled;
    if (index >= 0 && index < TabledOffsets) return tabled[index];
    return computedFrequency(offset);
}
