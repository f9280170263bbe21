#include "player/loading/module_records.h"

Sample emptySample{};
Instrument emptyInstrument{};
