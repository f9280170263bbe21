// The tick, row and order sequencer.
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"

// One tick of the song: the row tick reads a row and decides the next position, other ticks run effects.
void advanceTick(Module& song);
// Stores bpm and recomputes samplesPerTick = (5 x mixRate) / (2 x bpm).
void setBpm(Module& song, int32_t bpm);
// Play start: the song's playback fields from its defaults, and its first channelCount channels cleared,
// channel c on voice slot c. The voice table must have been reset first.
void resetPlaybackState(Module& song);
