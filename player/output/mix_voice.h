// The mixer's voice slots and the two operations that render them.
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"

inline constexpr int32_t mixRate = 44100; // output frames per second
inline constexpr int32_t DirectionForward = 1;
inline constexpr int32_t DirectionBackward = 2;
inline constexpr int VoiceSlotCount = 256;
inline constexpr int MixedVoiceSlots = 64; // slots 0..63 are mixed: each channel and its twin
inline constexpr int TwinSlotDistance = 32;

struct MixVoice {
    int32_t index;
    int32_t volume;
    int32_t panning;
    int32_t startOffset;
    Sample* sample; // null: idle
    int32_t leftVolume;
    int32_t rightVolume;
    int32_t position;
    uint32_t positionFraction;
    uint32_t incrementFraction;
    int32_t increment;
    int32_t direction;
    int32_t rampLeftTarget;
    int32_t rampRightTarget;
    int32_t currentLeft;
    int32_t currentRight;
    float rampStepLeft;
    float rampStepRight;
    int32_t rampFramesLeft;
};

extern MixVoice voices[VoiceSlotCount];

extern int32_t rampFrames;      // length of every gain ramp: mixRate x 128 / 44100 frames
extern float inverseRampFrames; // 1 / rampFrames

// Computes rampFrames and inverseRampFrames from mixRate; valid whenever mixVoices runs after it.
void initRampSettings();
// Clears all 256 slots, then gives each its own index and a step of 1.0 frame.
void resetVoices();
// Adds count frames of every active slot 0..63 into out (float stereo) and advances the slots.
void mixVoices(float* out, int32_t count);
// Rounds (ties to even) and clips 2 x count float values into pcm.
void convertToPcm16(int16_t* pcm, const float* mix, int32_t count);
