/*
 * Turns a sample header's byte counts into frame counts, fits them to the bytes at hand and
 * expands the stored data into 16-bit frames. The steps build on one another through the Sample
 * record: applySampleType sets the width that the size calculations and decodeSampleFrames go by,
 * confineSampleToFrames settles length before data is allocated for it, and a decoder fills that
 * buffer before writeLoopGuard copies a frame within it. Both decoders leave bitsPerSample at 16,
 * so stored sizes have to be taken before decoding.
 */
#include "player/loading/sample_preparation.h"

#include <algorithm>

namespace {
constexpr uint8_t EightBits = 8;
constexpr uint8_t SixteenBits = 16;
constexpr int WidenShift = 8; // an 8-bit value becomes the high half of a frame
constexpr int64_t AdpcmTableSize = 16;
constexpr int64_t AdpcmFramesPerByte = 2;
constexpr uint8_t NibbleMask = 0x0F;
constexpr int NibbleShift = 4;

void playOnce(Sample& sample) {
    sample.loopMode = LoopNone;
    sample.loopStart = 0;
    sample.loopLength = sample.length;
}
} // namespace

void applySampleType(Sample& sample, uint8_t type) {
    sample.loopMode = LoopNone;
    sample.bitsPerSample = EightBits;
    if (type & SampleTypeForwardLoop) sample.loopMode = LoopForward;
    // With both loop bits set, ping-pong wins because it is tested last.
    if (type & SampleTypePingPongLoop) sample.loopMode = LoopPingPong;
    if (type & SampleTypeSixteenBit) sample.bitsPerSample = SixteenBits;
    if (sample.loopMode == LoopNone) {
        sample.loopStart = 0;
        sample.loopLength = sample.length;
    }
    if (sample.bitsPerSample == SixteenBits) {
        sample.length >>= 1;
        sample.loopStart >>= 1;
        sample.loopLength >>= 1;
    }
    // Tested after the halving, since a 16-bit loop of 1 byte becomes 0 frames only there.
    if (sample.loopLength == 0) playOnce(sample);
}

void confineSampleToFrames(Sample& sample, uint32_t maxFrames) {
    if (sample.length > maxFrames) sample.length = maxFrames;
    if (sample.loopMode == LoopNone || sample.loopStart >= sample.length) {
        playOnce(sample);
        return;
    }
    // Summed wide: a huge loop start plus length must not wrap back into range.
    if (uint64_t{sample.loopStart} + sample.loopLength > sample.length)
        sample.loopLength = sample.length - sample.loopStart;
}

uint32_t storedByteCount(const Sample& sample, bool adpcm) {
    if (adpcm) {
        if (sample.length == 0) return 0;
        // An odd last frame still takes a whole byte: 5 frames need 16 + 3 = 19 bytes.
        return static_cast<uint32_t>(AdpcmTableSize + (int64_t{sample.length} + 1) / AdpcmFramesPerByte);
    }
    return static_cast<uint32_t>(uint64_t{sample.bitsPerSample} * sample.length / 8);
}

uint32_t framesInBytes(const Sample& sample, bool adpcm, int64_t byteCount) {
    int64_t frames = 0;
    if (adpcm) {
        // Fewer bytes than the table give a negative count, which the clamp below turns into 0.
        frames = (byteCount - AdpcmTableSize) * AdpcmFramesPerByte;
    } else {
        frames = byteCount / (sample.bitsPerSample / 8);
    }
    return static_cast<uint32_t>(std::clamp<int64_t>(frames, 0, UINT32_MAX));
}

void decodeSampleFrames(Sample& sample, const uint8_t* stored, bool deltaCoded) {
    int16_t* frames = sample.data;
    const uint32_t length = sample.length;
    if (sample.bitsPerSample == SixteenBits) {
        for (uint32_t k = 0; k < length; ++k)
            frames[k] = static_cast<int16_t>(stored[2 * k] | (stored[2 * k + 1] << 8));
    } else {
        for (uint32_t k = 0; k < length; ++k) frames[k] = static_cast<int16_t>(stored[k] << WidenShift);
    }
    sample.bitsPerSample = SixteenBits;
    if (!deltaCoded) return;
    uint16_t sum = 0; // wraps within 16 bits, as the coding does
    for (uint32_t k = 0; k < length; ++k) {
        // Stored 8-bit deltas 0x7F and 0x02 give 0x7F00, then 0x8100, which reads back as -32512.
        sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(frames[k]));
        frames[k] = static_cast<int16_t>(sum);
    }
}

void decodeAdpcmFrames(Sample& sample, const uint8_t* stored) {
    int8_t deltas[AdpcmTableSize];
    for (int64_t i = 0; i < AdpcmTableSize; ++i) deltas[i] = static_cast<int8_t>(stored[i]);
    const uint8_t* indexes = stored + AdpcmTableSize;
    uint8_t value = 0; // wraps within 8 bits
    for (uint32_t k = 0; k < sample.length; ++k) {
        const uint8_t pair = indexes[k / AdpcmFramesPerByte];
        const uint8_t index = (k % AdpcmFramesPerByte == 0) ? (pair & NibbleMask) : (pair >> NibbleShift);
        value = static_cast<uint8_t>(value + deltas[index]);
        sample.data[k] = static_cast<int16_t>(static_cast<int8_t>(value) * (1 << WidenShift));
    }
    sample.bitsPerSample = SixteenBits;
}

void writeLoopGuard(Sample& sample) {
    if (!sample.data || sample.loopLength == 0) return;
    // At most length once the sample is confined, so the write lands in the guard frames or on the
    // frame just past an earlier loop end. With loopStart 2 and loopLength 4, frame 6 takes frame
    // 5 (ping-pong) or frame 2 (forward).
    const uint32_t end = sample.loopStart + sample.loopLength;
    if (sample.loopMode == LoopPingPong) sample.data[end] = sample.data[end - 1];
    if (sample.loopMode == LoopForward) sample.data[end] = sample.data[sample.loopStart];
}
