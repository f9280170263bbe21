#include "player/loading/module_texts.h"

namespace {

constexpr size_t TitleOffset = 17;
constexpr size_t TitleLength = 20;
constexpr size_t TrackerOffset = 38;
constexpr size_t TrackerLength = 20;
constexpr size_t HeaderSizeOffset = 60; // the header size counts from here
constexpr size_t PatternCountOffset = 70;
constexpr size_t InstrumentCountOffset = 72;
constexpr uint32_t MaxInstruments = 128;
constexpr size_t PatternHeaderBytes = 9; // the loader takes the packed cells to start here
constexpr size_t PackedSizeOffset = 7;
constexpr size_t InstrumentNameOffset = 4;
constexpr size_t InstrumentNameLength = 22;
constexpr size_t SampleCountOffset = 27;
constexpr size_t SampleHeaderBytes = 40;

// Little-endian reads that count missing bytes as 0.
struct ByteView {
    const uint8_t* bytes;
    size_t size;

    uint32_t byteAt(size_t at) const { return at < size ? bytes[at] : 0; }
    uint32_t u16(size_t at) const { return byteAt(at) | byteAt(at + 1) << 8; }
    uint32_t u32(size_t at) const { return u16(at) | u16(at + 2) << 16; }
    std::string text(size_t at, size_t length) const {
        if (at >= size) return {};
        return moduleText(bytes + at, length < size - at ? length : size - at);
    }
};

} // namespace

std::string moduleText(const uint8_t* bytes, size_t length) {
    std::string text;
    for (size_t i = 0; i < length && bytes[i] != 0; ++i)
        text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '?';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

ModuleTexts readModuleTexts(const uint8_t* bytes, size_t size) {
    const ByteView file{bytes, bytes ? size : 0};
    ModuleTexts texts{file.text(TitleOffset, TitleLength), file.text(TrackerOffset, TrackerLength), {}};
    // Positions are 64-bit sums of 32-bit fields: a hostile size moves past the end, never around it.
    uint64_t at = HeaderSizeOffset + uint64_t{file.u32(HeaderSizeOffset)};
    const uint32_t patterns = file.u16(PatternCountOffset);
    for (uint32_t p = 0; p < patterns && at < file.size; ++p)
        at += PatternHeaderBytes + file.u16(static_cast<size_t>(at) + PackedSizeOffset);
    const uint32_t instruments = file.u16(InstrumentCountOffset);
    for (uint32_t i = 0; i < instruments && i < MaxInstruments && at < file.size; ++i) {
        const auto start = static_cast<size_t>(at);
        texts.instrumentNames.push_back(file.text(start + InstrumentNameOffset, InstrumentNameLength));
        const uint32_t samples = file.u16(start + SampleCountOffset);
        at += file.u32(start);
        uint64_t sampleBytes = 0;
        for (uint32_t s = 0; s < samples && at + s * SampleHeaderBytes < file.size; ++s)
            sampleBytes += file.u32(static_cast<size_t>(at + s * SampleHeaderBytes));
        at += samples * SampleHeaderBytes + sampleBytes;
    }
    return texts;
}
