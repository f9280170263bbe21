// The forms in which the tools write stereo frames: 16-bit integers, or 32-bit floats (1.0 the 16-bit full
// scale, nothing clipped), at a song's mix rate; the RIFF WAV header, the frame sizes and the most frames a
// WAV file can hold.
#pragma once
#include <cstdint>

#include "player/output/pcm_format.h"
#include "player/replay/mix_rate.h"

inline constexpr uint16_t PcmBitsPerValue = 16;
inline constexpr uint32_t FloatBytesPerValue = 4;
inline constexpr uint32_t FloatBytesPerFrame = PcmChannels * FloatBytesPerValue;
inline constexpr uint32_t WavHeaderBytes = 44;
inline constexpr int64_t MaxWavDataBytes = 0xFFFFFFFFll - (WavHeaderBytes - 8); // the RIFF size is 32 bits

enum class SampleForm { Int16, Float32 };

// How a tool's output holds its frames: their rate and their sample form.
struct SoundShape {
    int32_t rate = DefaultMixRate;
    SampleForm samples = SampleForm::Int16;
};

constexpr uint32_t bytesPerFrame(SampleForm form) {
    return form == SampleForm::Float32 ? FloatBytesPerFrame : static_cast<uint32_t>(PcmBytesPerFrame);
}

// Puts the header of a file with dataBytes bytes of frames of shape into at (WavHeaderBytes bytes).
void putWavHeader(uint8_t* at, uint32_t dataBytes, const SoundShape& shape = {});
