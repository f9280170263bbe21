// Song positions as a status line shows them (lengths: tools/common/duration_text.h).
#pragma once
#include <cstdint>
#include <string>

#include "player/replay/mix_rate.h"

// "m:ss.t" of frames at rate for a status line; "-:--.-" for a length not known (negative).
std::string clockText(int64_t frames, int32_t rate = DefaultMixRate);
// A time in the song as people write it: seconds ("75.5") or minutes and seconds ("1:15.5"), also with
// hours ("1:02:03"); each part after the first below 60. False for anything else or a negative time.
bool parseSongTime(const std::string& text, double& seconds);
