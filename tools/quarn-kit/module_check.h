// Whether a release's tune can be the intro's: the loader takes it and the song plays.
#pragma once
#include <cstdint>
#include <string>

// Far above any real XM module: a larger file is refused before it is read whole.
inline constexpr size_t MaxModuleBytes = size_t{64} << 20;

struct ModuleFacts {
    int channels = 0;
    int64_t durationFrames = 0;     // output frames once through
    std::string title;              // the module's name as a person reads it, trailing blanks dropped
    int64_t missingSampleBytes = 0; // sample data the file is cut before: silence where samples should play
    int missingInstruments = 0;     // instruments the file announces and is cut before, samples and all
};

// What of the module's samples the file lacks, for a person: "its samples lack 2 000 bytes of their data";
// empty when nothing is missing.
std::string cutModuleText(const ModuleFacts& facts);

// Reads the XM file at path (bytes: its content), loads it with the intro's own loader and checks that it
// plays (a BPM above 0, 1 to 32 channels) and, unless allowCut, that none of its sample data is cut off;
// empty on success with facts filled, else the reason in one line.
std::string checkModule(const std::string& path, bool allowCut, ModuleFacts& facts, std::string& bytes);
