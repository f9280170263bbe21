// Whether a release's tune can be the intro's: the loader takes it and the song plays.
#pragma once
#include <cstdint>
#include <string>

// Far above any real XM module: a larger file is refused before it is read whole.
inline constexpr size_t MaxModuleBytes = size_t{64} << 20;

struct ModuleFacts {
    int channels = 0;
    int64_t durationFrames = 0; // output frames once through
    std::string title;          // the module's name as a person reads it, trailing blanks dropped
};

// Reads the XM file at path (bytes: its content), loads it with the intro's own loader and checks that it
// plays (a BPM above 0, 1 to 32 channels); empty on success with facts filled, else the reason in one line.
std::string checkModule(const std::string& path, ModuleFacts& facts, std::string& bytes);
