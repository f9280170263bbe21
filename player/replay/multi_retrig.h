// Rxy: the multi-retrigger's counter, its restart and its volume change.
#pragma once
#include "player/replay/music_channel.h"

// One tick of Rxy: once the counter, which runs on across rows, reaches the interval, the note starts again
// and the volume changes by the remembered mode.
void stepMultiRetrig(MusicChannel& channel);
