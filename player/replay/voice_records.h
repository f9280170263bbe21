// The mixer's voice slots: written by the replay's voice update, read and advanced by the mixer.
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"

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
    const Sample* sample; // null: idle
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

// Clears all VoiceSlotCount slots of voices, then gives each its own index and a step of 1.0 frame.
void resetVoices(MixVoice* voices);
