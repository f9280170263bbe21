// The output frame rate a song is played at: the tick length, the voice steps, the ramps and the output's
// blocks all follow it. Each song carries its own (Module::mixRate).
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"

inline constexpr int32_t DefaultMixRate = 44100; // what the device stream and the intro play at
inline constexpr int32_t MinMixRate = 8000;
inline constexpr int32_t MaxMixRate = 192000;

// True for a rate a song can be played at.
constexpr bool mixRateSupported(int64_t rate) {
    return rate >= MinMixRate && rate <= MaxMixRate;
}

// The rate song plays at: its own, or DefaultMixRate while no player has bound one (a song only scanned).
constexpr int32_t playedMixRate(const Module& song) {
    return song.mixRate > 0 ? song.mixRate : DefaultMixRate;
}
