// Turning a sample's header values and stored bytes into frames the mixer can play.
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"

// The XM sample type byte's bits.
inline constexpr uint8_t SampleTypeForwardLoop = 0x01;
inline constexpr uint8_t SampleTypePingPongLoop = 0x02;
inline constexpr uint8_t SampleTypeSixteenBit = 0x10;

// Sets loopMode and bitsPerSample from the type byte and turns byte counts into frames; a sample without
// loop, or with a loop of length 0, plays length frames once.
void applySampleType(Sample& sample, uint8_t type);
// Shortens length to at most maxFrames and keeps the loop inside the sample (a loop starting at or past
// the end is dropped), so that the guard frame lies in data.
void confineSampleToFrames(Sample& sample, uint32_t maxFrames);
// The bytes the sample's frames take in the file, plain or packed as 4-bit ADPCM.
uint32_t storedByteCount(const Sample& sample, bool adpcm);
// The most frames that byteCount stored bytes can hold.
uint32_t framesInBytes(const Sample& sample, bool adpcm, int64_t byteCount);
// Fills data (length + guard frames, zeroed) from the stored bytes: 8-bit values widened to value x 256,
// 16-bit little-endian; deltaCoded undoes the running-difference coding.
void decodeSampleFrames(Sample& sample, const uint8_t* stored, bool deltaCoded);
// Fills data from 4-bit ADPCM: a 16-entry signed delta table, then two table indexes a byte (low nibble
// first), each adding its entry to a running 8-bit value that starts at 0; values widened to value x 256.
void decodeAdpcmFrames(Sample& sample, const uint8_t* stored);
// Writes the frame after the loop: the loop's first frame (forward) or its last (ping-pong).
void writeLoopGuard(Sample& sample);
