// The output's sample format: 16-bit stereo frames, left then right, and the range a mixed value is cut to
// when it becomes one.
#pragma once
#include <cstdint>

inline constexpr int32_t PcmChannels = 2; // values per frame: left, then right
inline constexpr int32_t PcmBytesPerFrame = PcmChannels * static_cast<int32_t>(sizeof(int16_t));
inline constexpr float PcmHighest = 32767.0f; // the largest value a frame holds
inline constexpr float PcmLowest = -32768.0f; // the smallest
