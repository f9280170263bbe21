#include "player/replay/linear_frequency.h"

#include <algorithm>
#include <array>
#include <atomic>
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

// Each entry is worked out by the very computation it stands in for, the first time it is asked for, so the
// two cannot differ and a program that plays nothing pays nothing at start. 0, below every tabled frequency
// (the lowest is 32 Hz), marks an entry not worked out yet; threads asking at once store the same value.
std::array<std::atomic<int64_t>, TabledOffsets> tabled{};

} // namespace

int64_t linearFrequency(int64_t offset) {
    const int64_t index = offset - LowestTabled;
    if (index < 0 || index >= TabledOffsets) return computedFrequency(offset);
    int64_t frequency = tabled[index].load(std::memory_order_relaxed);
    if (frequency == 0) {
        frequency = computedFrequency(offset);
        tabled[index].store(frequency, std::memory_order_relaxed);
    }
    return frequency;
}
