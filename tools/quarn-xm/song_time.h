// Song lengths as people read them.
#pragma once
#include <cstdint>
#include <string>

// "m:ss.mmm", with a note when the song was cut off where the duration scan stops.
std::string durationText(int64_t frames);
// "m:ss.t" for a status line; "-:--.-" for a length not known (negative).
std::string clockText(int64_t frames);
