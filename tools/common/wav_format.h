// The one form in which the tools write 16-bit stereo frames at mixRate: the RIFF WAV header, the frame
// size and the most frames a WAV file can hold.
#pragma once
#include <cstdint>

inline constexpr uint16_t PcmChannels = 2;
inline constexpr uint16_t PcmBitsPerValue = 16;
inline constexpr uint32_t PcmBytesPerFrame = PcmChannels * PcmBitsPerValue / 8;
inline constexpr uint32_t WavHeaderBytes = 44;
inline constexpr int64_t MaxWavDataBytes = 0xFFFFFFFFll - (WavHeaderBytes - 8); // the RIFF size is 32 bits

// Puts the header of a file with dataBytes bytes of frames into at (WavHeaderBytes bytes).
void putWavHeader(uint8_t* at, uint32_t dataBytes);
