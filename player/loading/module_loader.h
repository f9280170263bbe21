// Loading an XM module into a Module through the installed stream callbacks, and releasing it.
#pragma once
#include "player/loading/module_file.h"
#include "player/loading/module_records.h"

// Opens name, reads the whole module and closes the stream; null when the open fails or the module is
// refused. sampleLoader (may be null) supplies the sample frames in place of the stream.
Module* loadModule(const char* name, SampleLoadCallback sampleLoader);
// Reads an XM module from an open file into a zero-filled Module; false when it is refused. After true,
// 1 <= channelCount <= 32, 1 <= songLength <= 256, every order names a pattern with >= 1 row and cells,
// envelope counts <= 12 with in-range sustain/loop points, loops within their samples.
bool readXmModule(Module& song, ModuleFile* file);
// Runs the installed release hook (the stream stops playing it), then releases a Module from loadModule
// with everything it owns; false for null.
bool freeModule(Module* song);
