// Gxx and Hxy, the song-wide volume. They read and write only the song's playback fields, so the duration
// scan follows them on its copy of the song as the replay plays them.
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"

// Gxx: the song's volume, at most 64.
void setGlobalVolume(Module& song, uint8_t volume);
// Hxy on a later tick, with the song-wide memory of the last non-zero parameter.
void slideGlobalVolume(Module& song);
// The cell's Gxx or Hxy at the row tick (Hxy only remembers its parameter there).
void applyGlobalVolumeRowEffect(Module& song, const PatternCell& cell);
// The cell's Hxy on a later tick.
void applyGlobalVolumeTickEffect(Module& song, const PatternCell& cell);
