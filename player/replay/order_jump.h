// Moving a playing song to another order from outside its pattern data.
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"

// The next tick is the row tick of row 0 of order (confined to the song as the sequencer confines jumps);
// notes that sound go on.
void jumpToOrder(Module& song, int32_t order);
