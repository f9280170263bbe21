/*
 * Counts ticks up to the channel's interval, then flags a voice start and changes the volume by a
 * table entry.
 */
#include "player/replay/multi_retrig.h"

#include <algorithm>
#include <cstdint>

#include "player/replay/effect_helpers.h"

namespace {

// Multi-retrig volume change by mode: v x multiplier / divisor + addend (truncating), then clamped.
struct RetrigVolumeChange {
    int8_t multiplier;
    int8_t divisor;
    int8_t addend;
};
constexpr RetrigVolumeChange RetrigVolumeChanges[16] = {
    {1, 1, 0}, {1, 1, -1}, {1, 1, -2}, {1, 1, -4}, {1, 1, -8}, {1, 1, -16}, {2, 3, 0}, {1, 2, 0},
    {1, 1, 0}, {1, 1, 1},  {1, 1, 2},  {1, 1, 4},  {1, 1, 8},  {1, 1, 16},  {3, 2, 0}, {2, 1, 0},
};

} // namespace

void stepMultiRetrig(MusicChannel& channel) {
    if (channel.retrigInterval == 0) return;
    ++channel.retrigCounter;
    // An interval lowered below the running count fires on the next tick.
    if (channel.retrigCounter < channel.retrigInterval) return;
    channel.retrigCounter = 0;
    channel.updateFlags |= StartVoice;
    if (channel.retrigVolumeMode == 0) return;
    const RetrigVolumeChange& change = RetrigVolumeChanges[lowNibble(channel.retrigVolumeMode)];
    // Multiplying first keeps precision: mode 6 turns 50 into 100 / 3 = 33, while mode 14 gives
    // 75, clamped to 64.
    const int32_t volume = channel.volume * change.multiplier / change.divisor + change.addend;
    setChannelVolume(channel, std::clamp(volume, 0, MaxVolume));
}
