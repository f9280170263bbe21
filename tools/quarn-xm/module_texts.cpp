/*
 * Walks an XM file's raw bytes beside the module already loaded from it, to collect the strings
 * and stored sample widths. The walk is one running offset: it goes past the header, over the
 * patterns, then through each instrument with its sample headers and sample data. The file gives
 * the offsets, while the loaded song says how many instruments and samples to visit and how long
 * each sample is.
 */
#include "tools/quarn-xm/module_texts.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tools/common/cp437_text.h"

namespace {

constexpr size_t TitleOffset = 17;
constexpr size_t TitleLength = 20;
constexpr size_t TrackerOffset = 38;
constexpr size_t TrackerLength = 20;
constexpr size_t VersionOffset = 58;
constexpr size_t HeaderSizeOffset = 60; // the header size counts from here
constexpr size_t PatternCountOffset = 70;
constexpr size_t PatternHeaderBytes = 9; // the loader reads the data right after these
constexpr size_t PatternRowsOffset = 5;
constexpr size_t PatternPackedSizeOffset = 7;
constexpr size_t ChannelCountOffset = 68;
constexpr uint8_t PackedCellFlag = 0x80;
constexpr int CellFields = 5;
constexpr size_t InstrumentNameOffset = 4;
constexpr size_t InstrumentNameLength = 22;
constexpr size_t SampleHeaderBytes = 40;
constexpr size_t SampleTypeOffset = 14;
constexpr uint32_t SixteenBitType = 0x10;
constexpr size_t SampleNameOffset = 18;
constexpr size_t SampleNameLength = 22;

struct Bytes {
    std::vector<uint8_t> data;
    // Little-endian: the bytes 04 01 give 0x0104. Bytes past the end count as zero, so callers
    // need no bounds check of their own.
    uint32_t at(size_t offset, int width) const {
        uint32_t value = 0;
        for (int i = width - 1; i >= 0; --i)
            value = value << 8 | (offset + i < data.size() ? data[offset + i] : 0);
        return value;
    }
    std::string text(size_t offset, size_t length) const {
        // Without this return, the subtraction below would wrap for an offset past the end.
        if (offset >= data.size()) return {};
        return cp437Text(data.data() + offset, std::min(length, data.size() - offset));
    }
};

// The position after one pattern's packed cells, read cell by cell as the loader reads them.
size_t skipPattern(const Bytes& file, size_t start, uint32_t channels) {
    size_t at = start + PatternHeaderBytes;
    const uint32_t rows = file.at(start + PatternRowsOffset, 2);
    // A packed size of zero means that no cells are stored, whatever the row count says.
    if (file.at(start + PatternPackedSizeOffset, 2) == 0) return at;
    for (uint64_t cell = 0; cell < uint64_t{rows} * channels && at < file.data.size(); ++cell) {
        const uint8_t first = file.data[at++];
        // Without the flag this byte is itself the first of the five fields, so four more follow.
        // With it, each of the low five bits set stands for one byte that follows: 0x83 is
        // followed by two.
        if ((first & PackedCellFlag) == 0) {
            at += CellFields - 1;
            continue;
        }
        for (int bit = 0; bit < CellFields; ++bit) at += (first >> bit) & 1;
    }
    return at;
}

} // namespace

ModuleTexts readModuleTexts(const std::string& path, const Module& song) {
    Bytes file;
    // A file that does not open leaves the data empty: the texts come out empty and the version
    // "0.00".
    std::ifstream in(path, std::ios::binary);
    file.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ModuleTexts texts;
    texts.title = file.text(TitleOffset, TitleLength);
    texts.tracker = file.text(TrackerOffset, TrackerLength);
    const uint32_t version = file.at(VersionOffset, 2);
    char versionText[16];
    // The low byte is printed in hexadecimal, so 0x0104 becomes "1.04".
    std::snprintf(versionText, sizeof versionText, "%u.%02x", version >> 8, version & 0xFF);
    texts.version = versionText;
    texts.patternsInFile = static_cast<int>(file.at(PatternCountOffset, 2));
    const uint32_t channels = file.at(ChannelCountOffset, 2);
    size_t at = HeaderSizeOffset + file.at(HeaderSizeOffset, 4);
    for (int p = 0; p < texts.patternsInFile && at < file.data.size(); ++p)
        at = skipPattern(file, at, channels);
    for (int i = 0; i < song.instrumentCount; ++i) {
        const Instrument& instrument = song.instruments[i];
        texts.instrumentNames.push_back(file.text(at + InstrumentNameOffset, InstrumentNameLength));
        std::vector<SampleTexts>& samples = texts.samples.emplace_back();
        size_t sampleHeader = at + file.at(at, 4);
        size_t dataBytes = 0;
        for (int s = 0; s < instrument.sampleCount; ++s) {
            const Sample& sample = *instrument.samples[s];
            const int bits = (file.at(sampleHeader + SampleTypeOffset, 1) & SixteenBitType) ? 16 : 8;
            samples.push_back({file.text(sampleHeader + SampleNameOffset, SampleNameLength), bits});
            sampleHeader += SampleHeaderBytes;
            dataBytes += size_t{sample.length} * static_cast<size_t>(bits / 8);
        }
        // An instrument's sample headers all come before its sample data, so the data sizes are
        // summed first and skipped together.
        at = sampleHeader + dataBytes;
    }
    return texts;
}
