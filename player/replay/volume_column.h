// The volume column, at the row tick and on the later ticks.
#pragma once
#include <cstdint>

#include "player/replay/music_channel.h"

// 0xFy: tone portamento, which holds the cell's note as 3xx does.
inline bool isVolumeColumnTonePorta(uint8_t volumeColumn) {
    constexpr uint8_t TonePortaFirst = 0xF0;
    return volumeColumn >= TonePortaFirst;
}

// The row-tick meaning of a non-zero volume-column byte.
void applyVolumeColumn(MusicChannel& channel, uint8_t volumeColumn);
// The row-tick meaning on the tick a delayed cell starts, without what only runs on later ticks.
void applyDelayedVolumeColumn(MusicChannel& channel, uint8_t volumeColumn);
// The later-tick meaning of the volume-column byte (slides, vibrato, tone portamento).
void applyVolumeColumnTick(MusicChannel& channel, uint8_t volumeColumn);
