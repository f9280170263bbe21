/*
 * Defines one shared, read-only, value-initialised sample and instrument record.
 */
#include "player/loading/module_records.h"

const Sample emptySample{};
const Instrument emptyInstrument{};
