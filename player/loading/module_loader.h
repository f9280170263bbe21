// Loading an XM module into a Module through the caller's stream callbacks, and releasing it.
#pragma once
#include "player/loading/module_file.h"
#include "player/loading/module_records.h"

inline constexpr int32_t LoadReasonSize = 128;

// What a load has to say beyond its result: why a module was refused, and what it left out.
struct LoadReport {
    char reason[LoadReasonSize]; // one line, empty when the module loaded
    int32_t droppedSampleCount;  // samples past the 16 an instrument keeps, skipped with their data
    uint16_t formatVersion;      // the file's version field (0x0102 to 0x0104 load)
    int64_t missingSampleBytes;  // sample data the kept samples' headers declare and the file lacks
};

// Opens name through callbacks, reads the whole module and closes the stream; null when the open fails or
// the module is refused. sampleLoader (may be null) supplies the sample frames in place of the stream.
Module* loadModule(const ModuleFileCallbacks& callbacks, const char* name, SampleLoadCallback sampleLoader);
// As loadModule, and fills report (reason on null, the dropped samples on success).
Module* loadModuleReporting(const ModuleFileCallbacks& callbacks, const char* name,
                            SampleLoadCallback sampleLoader, LoadReport& report);
// Loads the module held in size bytes at data (not kept), as loadModuleReporting; a size past what the
// stream callbacks can address is refused with its reason.
Module* loadModuleFromMemory(const uint8_t* data, int64_t size, LoadReport& report);
// Reads an XM module from an open file into a zero-filled Module; false (with report.reason) when it is
// refused. After true, 1 <= channelCount <= 32, 1 <= songLength <= 256, every order names a pattern with
// >= 1 row and cells, envelope counts <= 12 with in-range sustain/loop points, loops within their samples,
// 0 <= defaultSpeed <= 31, 0 <= defaultBpm <= 255. A 0x0103 or 0x0104 file whose sizes only add up in
// the 0x0102 layout is read in that layout (a sampleLoader is then called again for the second reading).
bool readXmModule(Module& song, ModuleFile* file, LoadReport& report);
// Releases everything a Module owns and leaves its record zero-filled but for sampleLoader and what the
// program bound to it (rate, tables, tick handler, release hook); stops nothing.
void releaseModuleRecords(Module& song);
// Runs the song's release hook (whatever plays it stops), then releases a Module from loadModule with
// everything it owns; false for null.
bool freeModule(Module* song);
