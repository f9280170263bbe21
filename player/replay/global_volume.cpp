/*
 * Applies a pattern cell's song-wide volume effects: the row tick sets the volume or stores a
 * slide parameter, and later ticks slide by the stored one.
 */
#include "player/replay/global_volume.h"

#include <algorithm>

#include "player/replay/effect_helpers.h"
#include "player/replay/effects.h"

void setGlobalVolume(Module& song, uint8_t volume) {
    song.globalVolume = std::min<int32_t>(volume, MaxVolume);
}

void slideGlobalVolume(Module& song) {
    song.globalVolume = nibbleSlide(song.globalVolume, song.globalVolumeSlideMemory, MaxVolume);
}

void applyGlobalVolumeRowEffect(Module& song, const PatternCell& cell) {
    if (cell.effect == EffectGlobalVolume) setGlobalVolume(song, cell.effectParam);
    // A zero parameter leaves the memory alone, so H00 repeats the last slide.
    if (cell.effect == EffectGlobalVolumeSlide && cell.effectParam != 0)
        song.globalVolumeSlideMemory = cell.effectParam; // one memory for the whole song
}

void applyGlobalVolumeTickEffect(Module& song, const PatternCell& cell) {
    if (cell.effect == EffectGlobalVolumeSlide) slideGlobalVolume(song);
}
