// How loud each channel is in what was just mixed, for level meters: the peak of the sample frames its
// voices passed over, scaled by their gains, as a fraction of 16-bit full scale.
#pragma once
#include <cstdint>

#include "player/output/song_player.h"
#include "player/replay/mix_rate.h"

inline constexpr int32_t FullLevel = 255;   // a level of full scale; 0 is silence
inline constexpr int32_t HeardLevelMs = 50; // a meter shows the peak of the sound heard over this long
// The frames a meter's peak is taken over at rate.
constexpr int64_t heardLevelFramesAt(int32_t rate) {
    return int64_t{rate} * HeardLevelMs / 1000;
}
inline constexpr int32_t HeardLevelFrames = static_cast<int32_t>(heardLevelFramesAt(DefaultMixRate));

// Levels of the player's first channelCount channels (both voice slots of each, the one sounding and the
// one ramping out) over the frames frames the mixer has just rendered, into levels (0 to FullLevel).
void measureChannelLevels(const SongPlayer& player, int32_t channelCount, int32_t frames, uint8_t* levels);
