// The operations that render the mixer's voice slots (the slots themselves: voice_records.h).
#pragma once
#include <cstdint>

#include "player/loading/voice_records.h"

inline constexpr int AppliedStepBits = 8; // an applied (ramping) gain counts in 1/256 steps of the gain scale
inline constexpr double FullGain = 255.0; // the gain of factor 1

extern int32_t rampFrames;      // length of every gain ramp: mixRate x 128 / 44100 frames
extern float inverseRampFrames; // 1 / rampFrames

// Computes rampFrames and inverseRampFrames from mixRate; valid whenever mixVoices runs after it.
void initRampSettings();
// Adds count frames of every active slot 0..63 into out (float stereo) and advances the slots.
void mixVoices(float* out, int32_t count);
// Rounds (ties to even) and clips 2 x count float values into pcm.
void convertToPcm16(int16_t* pcm, const float* mix, int32_t count);
