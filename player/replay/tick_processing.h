// The ticks after the row tick: running effects, envelopes and fadeout of every channel.
#pragma once
#include "player/loading/module_records.h"

// Advances every channel by one later tick, ending each with updateVoice.
void processTick(Module& song);
