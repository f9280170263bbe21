// The volume column, at the row tick and on the later ticks.
#pragma once
#include <cstdint>

#include "player/replay/music_channel.h"

// The row-tick meaning of a non-zero volume-column byte.
void applyVolumeColumn(MusicChannel& channel, uint8_t volumeColumn);
// The later-tick meaning of the volume-column byte (slides, vibrato, tone portamento).
void applyVolumeColumnTick(MusicChannel& channel, uint8_t volumeColumn);
