// The output frame rate, shared by the replay's tick length and voice steps and by the mixer and stream.
#pragma once
#include <cstdint>

inline constexpr int32_t mixRate = 44100; // output frames per second
