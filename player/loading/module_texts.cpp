#include "player/loading/module_texts.h"

#include "player/loading/xm_layout.h"

namespace {

// The shared offsets, in the unsigned sizes this reader counts in.
constexpr size_t VersionOffset = xm_layout::VersionOffset;
constexpr uint32_t FirstInterleavedVersion = xm_layout::FirstInterleavedVersion;
constexpr size_t HeaderSizeOffset = xm_layout::HeaderSizeOffset;
constexpr size_t PatternCountOffset = xm_layout::PatternCountOffset;
constexpr uint32_t MaxInstruments = xm_layout::MaxInstruments;
constexpr size_t PackedSizeOffset = xm_layout::PackedSizeOffset;
constexpr size_t InstrumentsFirstPackedSizeOffset = xm_layout::InstrumentsFirstPackedSizeOffset;
constexpr uint32_t AdpcmMark = xm_layout::AdpcmMark;
constexpr size_t SampleNameLength = xm_layout::NameLength;
constexpr size_t InstrumentNameLength = xm_layout::NameLength;

constexpr size_t TitleOffset = 17;
constexpr size_t TitleLength = 20;
constexpr size_t TrackerOffset = 38;
constexpr size_t TrackerLength = 20;
constexpr size_t InstrumentCountOffset = 72;
constexpr size_t InstrumentNameOffset = 4;
constexpr size_t SampleCountOffset = 27;
constexpr size_t SampleHeaderBytes = 40;
constexpr size_t SampleTypeOffset = 14;
constexpr size_t SampleReservedOffset = 17;
constexpr size_t SampleNameOffset = 18;
constexpr uint32_t SixteenBitType = 0x10;
constexpr uint64_t AdpcmTableBytes = 16;

// Little-endian reads that count missing bytes as 0.
struct ByteView {
    const uint8_t* bytes;
    size_t size;
    TextDecoder decode;

    uint32_t byteAt(size_t at) const { return at < size ? bytes[at] : 0; }
    uint32_t u16(size_t at) const { return byteAt(at) | byteAt(at + 1) << 8; }
    uint32_t u32(size_t at) const { return u16(at) | u16(at + 2) << 16; }
    std::string text(size_t at, size_t length) const {
        if (at >= size) return {};
        return decode(bytes + at, length < size - at ? length : size - at);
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

namespace {

// One walk over the file in one layout: the names it passes and whether every size stayed in the file.
struct TextWalk {
    std::vector<std::string> names;
    std::vector<std::vector<SampleTexts>> samples;
    bool fitted;
};

// The bytes one sample's data take in the file, from its 40-byte header at at.
uint64_t sampleDataBytes(const ByteView& file, uint64_t at) {
    const uint64_t length = file.u32(static_cast<size_t>(at));
    if (file.byteAt(static_cast<size_t>(at) + SampleTypeOffset) & SixteenBitType)
        return length & ~uint64_t{1};
    if (file.byteAt(static_cast<size_t>(at) + SampleReservedOffset) == AdpcmMark)
        return length == 0 ? 0 : AdpcmTableBytes + (length + 1) / 2;
    return length;
}

// Passes count patterns from at on; packedSizeOffset tells the layout's pattern header.
uint64_t skipPatterns(const ByteView& file, uint64_t at, size_t packedSizeOffset) {
    const uint32_t patterns = file.u16(PatternCountOffset);
    for (uint32_t p = 0; p < patterns && at < file.size; ++p) {
        const auto start = static_cast<size_t>(at);
        at += uint64_t{file.u32(start)} + file.u16(start + packedSizeOffset);
    }
    return at;
}

// Takes the name of the instrument at at, passes its header and sample headers; adds its data bytes.
uint64_t takeInstrument(const ByteView& file, uint64_t at, TextWalk& walk, uint64_t& dataBytes) {
    const auto start = static_cast<size_t>(at);
    walk.names.push_back(file.text(start + InstrumentNameOffset, InstrumentNameLength));
    const uint32_t samples = file.u16(start + SampleCountOffset);
    at += file.u32(start);
    std::vector<SampleTexts>& headers = walk.samples.emplace_back();
    for (uint32_t s = 0; s < samples && at < file.size; ++s, at += SampleHeaderBytes) {
        dataBytes += sampleDataBytes(file, at);
        const bool sixteenBit = file.byteAt(static_cast<size_t>(at) + SampleTypeOffset) & SixteenBitType;
        headers.push_back(
            {file.text(static_cast<size_t>(at) + SampleNameOffset, SampleNameLength), sixteenBit ? 16 : 8});
    }
    return at;
}

// Patterns, then each instrument with its sample data (versions 0x0103 and 0x0104).
TextWalk walkInterleaved(const ByteView& file, uint64_t at) {
    TextWalk walk{{}, {}, true};
    at = skipPatterns(file, at, PackedSizeOffset);
    const uint32_t instruments = file.u16(InstrumentCountOffset);
    for (uint32_t i = 0; i < instruments && i < MaxInstruments && at < file.size; ++i) {
        uint64_t dataBytes = 0;
        at = takeInstrument(file, at, walk, dataBytes);
        at += dataBytes;
    }
    walk.fitted = at <= file.size;
    return walk;
}

// All instrument headers, then the patterns, then all sample data (version 0x0102, and some later files).
TextWalk walkInstrumentsFirst(const ByteView& file, uint64_t at) {
    TextWalk walk{{}, {}, true};
    uint64_t dataBytes = 0;
    const uint32_t instruments = file.u16(InstrumentCountOffset);
    for (uint32_t i = 0; i < instruments && i < MaxInstruments && at < file.size; ++i)
        at = takeInstrument(file, at, walk, dataBytes);
    at = skipPatterns(file, at, InstrumentsFirstPackedSizeOffset);
    walk.fitted = at + dataBytes <= file.size;
    return walk;
}

} // namespace

ModuleTexts readModuleTexts(const uint8_t* bytes, size_t size, TextDecoder decode) {
    const ByteView file{bytes, bytes ? size : 0, decode ? decode : moduleText};
    ModuleTexts texts{file.text(TitleOffset, TitleLength),
                      file.text(TrackerOffset, TrackerLength),
                      {},
                      {},
                      file.u16(VersionOffset)};
    // Positions are 64-bit sums of 32-bit fields: a hostile size moves past the end, never around it.
    const uint64_t first = HeaderSizeOffset + uint64_t{file.u32(HeaderSizeOffset)};
    // The loader's choice of layout: the one the version names, or for a later version written in the
    // older layout, the older one when only its sizes add up.
    if (file.u16(VersionOffset) < FirstInterleavedVersion) {
        TextWalk walk = walkInstrumentsFirst(file, first);
        texts.instrumentNames = std::move(walk.names);
        texts.samples = std::move(walk.samples);
        return texts;
    }
    TextWalk walk = walkInterleaved(file, first);
    if (!walk.fitted) {
        TextWalk older = walkInstrumentsFirst(file, first);
        if (older.fitted) walk = older;
    }
    texts.instrumentNames = std::move(walk.names);
    texts.samples = std::move(walk.samples);
    return texts;
}
