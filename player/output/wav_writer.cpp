#include "player/output/wav_writer.h"

#include "player/output/mix_voice.h"

namespace {

constexpr uint16_t PcmFormat = 1;
constexpr uint16_t Channels = 2;
constexpr uint16_t BitsPerValue = 16;
constexpr uint32_t BytesPerFrame = Channels * BitsPerValue / 8;
constexpr uint32_t HeaderBytes = WavHeaderBytes;
constexpr uint32_t FormatChunkBytes = 16;
constexpr int64_t MaxDataBytes = 0xFFFFFFFFll - (HeaderBytes - 8); // the RIFF size field is 32 bits
constexpr long RiffSizeOffset = 4;
constexpr long DataSizeOffset = 40;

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

void putWavHeader(uint8_t* at, uint32_t dataBytes) {
    putTag(at, "RIFF");
    put32(at, HeaderBytes - 8 + dataBytes);
    putTag(at, "WAVE");
    putTag(at, "fmt ");
    put32(at, FormatChunkBytes);
    put16(at, PcmFormat);
    put16(at, Channels);
    put32(at, mixRate);
    put32(at, mixRate * BytesPerFrame);
    put16(at, BytesPerFrame);
    put16(at, BitsPerValue);
    putTag(at, "data");
    put32(at, dataBytes);
}

namespace {

bool patchSize(std::FILE* file, long offset, uint32_t value) {
    uint8_t bytes[4];
    uint8_t* at = bytes;
    put32(at, value);
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, 4, file) == 4;
}

} // namespace

bool openWavWriter(WavWriter& writer, const char* path) {
    writer = {};
    std::FILE* file = path ? std::fopen(path, "wb") : nullptr;
    if (!file) return false;
    // The writer's buffers are large already; the stream's own would only copy them once more.
    std::setvbuf(file, nullptr, _IONBF, 0);
    if (!startBackgroundWriter(writer.output, file)) {
        std::fclose(file);
        return false;
    }
    // A header for an empty file until the close writes the sizes.
    uint8_t header[HeaderBytes];
    putWavHeader(header, 0);
    writeBackgroundBytes(writer.output, header, HeaderBytes);
    writer.file = file;
    return true;
}

bool writeWavFrames(WavWriter& writer, const int16_t* pcm, int32_t frames) {
    if (!writer.file || writer.failed) return false;
    if (frames <= 0) return writer.output.error == 0;
    if ((writer.framesWritten + frames) * BytesPerFrame > MaxDataBytes ||
        !writeBackgroundFrames(writer.output, pcm, frames)) {
        writer.failed = true;
        return false;
    }
    writer.framesWritten += frames;
    return true;
}

bool closeWavWriter(WavWriter& writer) {
    if (!writer.file) return false;
    const bool written = finishBackgroundWriter(writer.output) && !writer.failed;
    const auto dataBytes = static_cast<uint32_t>(writer.framesWritten * BytesPerFrame);
    bool ok = written && patchSize(writer.file, RiffSizeOffset, HeaderBytes - 8 + dataBytes) &&
              patchSize(writer.file, DataSizeOffset, dataBytes);
    ok = std::fclose(writer.file) == 0 && ok;
    writer = {};
    return ok;
}
