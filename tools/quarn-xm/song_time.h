// Song positions as a status line shows them (lengths: tools/common/duration_text.h).
#pragma once
#include <cstdint>
#include <string>

// "m:ss.t" for a status line; "-:--.-" for a length not known (negative).
std::string clockText(int64_t frames);
