// The operations that render the mixer's voice slots (the slots themselves: voice_records.h).
#pragma once
#include <cstdint>

#include "player/replay/voice_records.h"

inline constexpr int AppliedStepBits = 8; // an applied (ramping) gain counts in 1/256 steps of the gain scale
inline constexpr double FullGain = 255.0; // the gain of factor 1

// The length of every gain ramp at one rate: mixRate x 128 / 44100 frames.
struct RampSettings {
    int32_t frames;
    float inverseFrames; // 1 / frames
};

// The ramps at mixRate (8 000 to 192 000 frames per second).
RampSettings rampSettingsFor(int32_t mixRate);
// Adds count frames of every active slot 0..63 of voices into out (float stereo) and advances the slots.
void mixVoices(MixVoice* voices, const RampSettings& ramps, float* out, int32_t count);
// Rounds (ties to even) and clips 2 x count float values into pcm.
void convertToPcm16(int16_t* pcm, const float* mix, int32_t count);
