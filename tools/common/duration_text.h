// How the tools write a song's length.
#pragma once
#include <cstdint>
#include <string>

#include "player/replay/mix_rate.h"

// Output frames at rate as "m:ss.mmm", with a note when the song was cut off at the duration cap.
std::string durationText(int64_t frames, int32_t rate = DefaultMixRate);
// Output frames at rate as "m:ss.mmm", exactly: for a length that was chosen, not found by the duration
// scan.
std::string lengthText(int64_t frames, int32_t rate = DefaultMixRate);
