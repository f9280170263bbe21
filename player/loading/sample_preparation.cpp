#include "player/loading/sample_preparation.h"

namespace {
constexpr uint8_t EightBits = 8;
constexpr uint8_t SixteenBits = 16;
constexpr int WidenShift = 8; // an 8-bit value becomes the high half of a frame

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

uint32_t storedByteCount(const Sample& sample) {
    return static_cast<uint32_t>(uint64_t{sample.bitsPerSample} * sample.length / 8);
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
        sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(frames[k]));
        frames[k] = static_cast<int16_t>(sum);
    }
}

void writeLoopGuard(Sample& sample) {
    if (!sample.data || sample.loopLength == 0) return;
    const uint32_t end = sample.loopStart + sample.loopLength;
    if (sample.loopMode == LoopPingPong) sample.data[end] = sample.data[end - 1];
    if (sample.loopMode == LoopForward) sample.data[end] = sample.data[sample.loopStart];
}
