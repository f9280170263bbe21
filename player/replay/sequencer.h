// The tick, row and order sequencer.
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"

// One tick of the song: the row tick reads a row and decides the next position, other ticks run effects.
void advanceTick(Module& song);
// Stores bpm and recomputes samplesPerTick = (5 x the song's mixRate) / (2 x bpm).
void setBpm(Module& song, int32_t bpm);
// The steps of advanceTick, for those that follow the song's position without playing it:
// the row tick's move to the position decided after the previous row (confined to the song),
void moveToNextRow(Module& song);
// the decision after a row's effects (the next row, or the next order past the pattern's end),
void decideNextPosition(Module& song);
// and the tick count that ends each row after speed + patternDelay ticks.
void countTick(Module& song);
// The song's playback fields from its defaults, as at play start; no channel or voice is touched.
void resetSongPosition(Module& song);
// Play start: the song's playback fields from its defaults, and the first channelCount channels of its
// table cleared, channel c on voice slot c. Its tables must be bound and its voices reset first.
void resetPlaybackState(Module& song);
