/*
 * Builds the 44-byte header that stands before the sample data of a WAV file. The small helpers
 * store a value low byte first and move the pointer past it, so the order of the calls in
 * putWavHeader is the layout of the header.
 */
#include "tools/common/wav_format.h"

namespace {

constexpr uint16_t PcmFormat = 1;
constexpr uint16_t FloatFormat = 3; // IEEE floats
constexpr uint32_t FormatChunkBytes = 16;
constexpr uint32_t BitsPerByte = 8;

void put16(uint8_t*& at, uint16_t value) {
    *at++ = static_cast<uint8_t>(value);
    *at++ = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t*& at, uint32_t value) {
    put16(at, static_cast<uint16_t>(value));
    put16(at, static_cast<uint16_t>(value >> 16));
}

void putTag(uint8_t*& at, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) *at++ = static_cast<uint8_t>(tag[i]);
}

} // namespace

void putWavHeader(uint8_t* at, uint32_t dataBytes, const SoundShape& shape) {
    const bool floats = shape.samples == SampleForm::Float32;
    const auto frameBytes = static_cast<uint16_t>(bytesPerFrame(shape.samples));
    putTag(at, "RIFF");
    // The RIFF size leaves out its own tag and this field, 8 bytes: 1000 data bytes give 44 - 8 +
    // 1000 = 1036. Above MaxWavDataBytes the sum would wrap.
    put32(at, WavHeaderBytes - 8 + dataBytes);
    putTag(at, "WAVE");
    putTag(at, "fmt ");
    put32(at, FormatChunkBytes);
    put16(at, floats ? FloatFormat : PcmFormat);
    put16(at, static_cast<uint16_t>(PcmChannels));
    put32(at, static_cast<uint32_t>(shape.rate));
    put32(at, static_cast<uint32_t>(shape.rate) * frameBytes);
    put16(at, frameBytes);
    put16(at, static_cast<uint16_t>(floats ? FloatBytesPerValue * BitsPerByte : PcmBitsPerValue));
    putTag(at, "data");
    put32(at, dataBytes);
}
