// Small pieces shared by the row-tick and later-tick effect tables.
#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>

#include "player/loading/module_records.h"
#include "player/replay/music_channel.h"

inline constexpr int32_t MaxVolume = 64;
inline constexpr int32_t MaxPanning = 255;
inline constexpr int32_t MinSlidePeriod = 56; // floor of the per-tick 1xx slide
inline constexpr int32_t PortaStep = 4;       // period units per unit of a porta parameter

inline constexpr uint8_t highNibble(uint8_t value) {
    return value >> 4;
}
inline constexpr uint8_t lowNibble(uint8_t value) {
    return value & 0x0F;
}

// A volume set by a note, a command or a slide; it also ends the silence a tremor left.
inline void setChannelVolume(MusicChannel& channel, int32_t volume) {
    channel.volume = volume;
    channel.tremorSilenced = 0;
    channel.updateFlags |= UpdateVolume;
}

// E9y: the playing note starts again at its pitch and volume; its envelopes run on.
inline void retriggerNote(MusicChannel& channel) {
    channel.updateFlags |= StartVoice | UpdateFrequency | UpdateVolume;
}

// A tremor's silence lasts beyond its own ticks, until a volume is set.
inline void holdTremorSilence(MusicChannel& channel) {
    if (channel.tremorSilenced != 0) channel.volumeDelta = -channel.volume;
}

// value + amount, no higher than ceiling (a value already above it is pulled down).
inline constexpr int32_t raisedTo(int32_t value, int32_t amount, int32_t ceiling) {
    return std::min(value + amount, ceiling);
}
// value - amount, no lower than 0.
inline constexpr int32_t loweredToZero(int32_t value, int32_t amount) {
    return std::max(value - amount, 0);
}

// period + change, held at the ends of int32 instead of wrapping round (a slide without limits, run for
// hours, would otherwise jump to the other end of the pitch range).
inline constexpr int32_t periodAfterSlide(int32_t period, int64_t change) {
    return static_cast<int32_t>(std::clamp<int64_t>(period + change, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The slide of A/5/6, H and P: the high nibble raises up to ceiling, else the low nibble lowers to 0.
inline constexpr int32_t nibbleSlide(int32_t value, uint8_t param, int32_t ceiling) {
    if (highNibble(param) != 0) return raisedTo(value, highNibble(param), ceiling);
    if (lowNibble(param) != 0) return loweredToZero(value, lowNibble(param));
    return value;
}

// Rows in the pattern that order plays; 0 for an order that names no pattern.
inline int32_t rowCountOfOrder(const Module& song, int32_t order) {
    if (order < 0 || order >= OrderTableSize) return 0;
    const int32_t pattern = song.orderTable[order];
    if (song.patterns == nullptr || pattern >= song.patternSlotCount) return 0;
    return song.patterns[pattern].rowCount;
}
