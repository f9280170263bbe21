// Whether a release's tune can be the intro's: the loader takes it and the song plays.
#pragma once
#include <cstdint>
#include <string>

struct ModuleFacts {
    int channels = 0;
    int64_t durationFrames = 0; // output frames once through
};

// Loads the XM file at path with the intro's own loader and checks that it plays (a BPM above 0, 1 to 32
// channels); empty on success with facts filled, else the reason in one line.
std::string checkModule(const std::string& path, ModuleFacts& facts);
