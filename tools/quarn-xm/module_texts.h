// The texts of an XM file that the loader passes over: title, tracker, format version and the names of
// instruments and samples (where composers leave their messages) and the samples' stored widths, decoded to
// UTF-8.
#pragma once
#include <string>
#include <vector>

#include "player/loading/module_records.h"

// What the file says of a sample that the loaded record does not keep.
struct SampleTexts {
    std::string name;
    int storedBits; // 8 or 16: the loader widens every sample to 16 bits
};

struct ModuleTexts {
    std::string title;
    std::string tracker;
    std::string version; // "1.04"
    int patternsInFile;
    std::vector<std::string> instrumentNames;      // one per loaded instrument
    std::vector<std::vector<SampleTexts>> samples; // per instrument, one per loaded sample
};

// Reads the texts of the file at path, walking it the way the loader did for song; a name the file is
// too short to hold is empty.
ModuleTexts readModuleTexts(const std::string& path, const Module& song);
