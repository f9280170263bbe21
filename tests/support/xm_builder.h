// Builds XM module bytes for tests from a compact description. Everything has a sensible default, so a
// case states only what it is about:
//
//     xmb::Module song;                             // 4 channels, 1 order, speed 6, 125 BPM, linear table
//     song.patterns.push_back(xmb::Pattern{});      // 64 empty rows, written with packed size 0
//     xmb::setCell(song.patterns[0], song.channels, 0, 0, {49, 1, 0, 0, 0});   // C-4 with instrument 1
//     song.instruments.push_back(xmb::instrumentWith(xmb::Sample{.frames = {0, 10, 20}}));
//     std::vector<uint8_t> bytes = xmb::build(song);
//
// Version 0x0102 writes that version's layout: every instrument with its sample headers, then the patterns
// (rows - 1 in one byte), then all sample data. With adpcmTable a sample's frames are coded as table indexes
// (each frame must be reachable by one table step from the one before; the reserved byte becomes 0xAD).
// Sample frames are given as plain values and delta-coded by the builder; lengths and loops are given in
// frames and written in bytes. Every std::optional override writes that raw value instead, to make
// malformed files.
#pragma once
#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace xmb {

struct Cell {
    uint8_t note = 0; // 1..96, 97 key off
    uint8_t instrument = 0;
    uint8_t volumeColumn = 0;
    uint8_t effect = 0;
    uint8_t effectParam = 0;
};

struct Pattern {
    uint16_t rows = 64;
    std::vector<Cell>
        cells;             // row-major, rows x channels; missing cells are empty; none at all: packed size 0
    bool packCells = true; // false writes every cell as five plain bytes
    std::optional<std::vector<uint8_t>> packedData{}; // written verbatim as the pattern's data
    std::optional<uint16_t> packedSize{};             // header's packed size instead of the data's length
    std::optional<uint32_t> headerLength{};           // stored header length; longer ones are zero-padded
};

struct Sample {
    std::vector<int16_t> frames{}; // plain values; -128..127 for 8-bit samples
    bool sixteenBit = false;
    uint8_t loopType = 0;    // 0 none, 1 forward, 2 ping-pong (type byte bits 0-1)
    uint32_t loopStart = 0;  // frames
    uint32_t loopLength = 0; // frames
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
    std::optional<std::vector<uint8_t>> rawData{}; // written verbatim in place of the delta-coded frames
    std::optional<uint32_t> lengthBytes{}, loopStartBytes{}, loopLengthBytes{}; // header values in bytes
    std::optional<uint8_t> typeByte{};                // replaces loopType/sixteenBit
    std::optional<std::vector<uint8_t>> adpcmTable{}; // 16 deltas: frames are written as 4-bit ADPCM
    std::string name = "sample";                      // raw bytes, up to 22
};

struct Envelope {
    std::vector<std::array<uint16_t, 2>> points{}; // (tick, value), at most 12 are written
    uint8_t sustainPoint = 0, loopStart = 0, loopEnd = 0;
    uint8_t flags = 0;                   // bit 0 on, bit 1 sustain, bit 2 loop
    std::optional<uint8_t> pointCount{}; // stored count instead of points.size()
};

struct Instrument {
    std::string name = "instrument";
    std::vector<Sample> samples{};
    std::array<uint8_t, 96> keymap{}; // sample slot per note
    Envelope volumeEnvelope{}, panningEnvelope{};
    uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
    uint16_t fadeout = 0;
    std::optional<uint32_t> headerSize{};  // S; default 263, or 29 without samples; padded up to 64 KiB
    std::optional<uint16_t> sampleCount{}; // N instead of samples.size() (headers written: samples.size())
};

struct Module {
    std::string name = "builder song";
    std::string trackerName = "xm builder";
    uint16_t channels = 4;
    std::vector<uint8_t> orders{0};
    uint16_t restartPosition = 0;
    uint16_t flags = 1; // bit 0: linear frequency table
    uint16_t speed = 6;
    uint16_t bpm = 125;
    std::vector<Pattern> patterns{};
    std::vector<Instrument> instruments{};
    std::optional<uint32_t>
        headerSize{}; // H; default 276. Larger pads (up to 64 KiB), smaller cuts the order table
    std::optional<uint16_t> songLength{}, patternCount{}, instrumentCount{}; // instead of the vectors' sizes
    uint16_t version = 0x0104;
    std::optional<bool> instrumentsFirst{}; // the 0x0102 layout; by default for version 0x0102 only
};

// Puts cell c at row, channel of p, growing its cell list as needed.
inline void setCell(Pattern& p, int channels, int row, int channel, Cell c) {
    const size_t index = static_cast<size_t>(row) * channels + channel;
    if (p.cells.size() <= index) p.cells.resize(index + 1);
    p.cells[index] = c;
}

// An instrument whose every note plays slot 0, with the given samples.
inline Instrument instrumentWith(std::vector<Sample> samples) {
    Instrument i;
    i.samples = std::move(samples);
    return i;
}

namespace detail {
inline constexpr uint32_t MaxPaddedSize = 0x10000; // larger header sizes are written but not padded to
inline void put8(std::vector<uint8_t>& out, uint8_t v) {
    out.push_back(v);
}
inline void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}
inline void putText(std::vector<uint8_t>& out, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

inline std::vector<uint8_t> packPattern(const Pattern& p, int channels) {
    if (p.packedData) return *p.packedData;
    std::vector<uint8_t> out;
    if (p.cells.empty()) return out;
    const size_t total = static_cast<size_t>(p.rows) * channels;
    for (size_t i = 0; i < total; ++i) {
        const Cell c = i < p.cells.size() ? p.cells[i] : Cell{};
        const uint8_t fields[5] = {c.note, c.instrument, c.volumeColumn, c.effect, c.effectParam};
        if (!p.packCells) {
            out.insert(out.end(), fields, fields + 5);
            continue;
        }
        uint8_t mask = 0x80;
        for (int f = 0; f < 5; ++f)
            if (fields[f]) mask |= static_cast<uint8_t>(1 << f);
        out.push_back(mask);
        for (int f = 0; f < 5; ++f)
            if (fields[f]) out.push_back(fields[f]);
    }
    return out;
}

// The 4-bit ADPCM form: the table, then per frame the index of the table step that reaches it.
inline std::vector<uint8_t> adpcmData(const Sample& s) {
    const std::vector<uint8_t>& table = *s.adpcmTable;
    std::vector<uint8_t> out(table.begin(), table.end());
    out.resize(16, 0);
    out.resize(16 + (s.frames.size() + 1) / 2, 0);
    int8_t value = 0;
    for (size_t k = 0; k < s.frames.size(); ++k) {
        uint8_t index = 0;
        for (uint8_t i = 0; i < 16; ++i)
            if (static_cast<int8_t>(value + static_cast<int8_t>(out[i])) == static_cast<int8_t>(s.frames[k]))
                index = i;
        value = static_cast<int8_t>(value + static_cast<int8_t>(out[index]));
        out[16 + k / 2] |= static_cast<uint8_t>(k % 2 == 0 ? index : index << 4);
    }
    return out;
}

inline std::vector<uint8_t> sampleData(const Sample& s) {
    if (s.rawData) return *s.rawData;
    if (s.adpcmTable) return adpcmData(s);
    std::vector<uint8_t> out;
    int16_t previous = 0;
    for (int16_t frame : s.frames) {
        const auto delta = static_cast<uint16_t>(frame - previous);
        previous = frame;
        if (s.sixteenBit) {
            put16(out, delta);
        } else {
            put8(out, static_cast<uint8_t>(delta));
        }
    }
    return out;
}

inline void putSampleData(std::vector<uint8_t>& out, const Instrument& in) {
    for (const Sample& s : in.samples) {
        const std::vector<uint8_t> data = sampleData(s);
        out.insert(out.end(), data.begin(), data.end());
    }
}

inline void putPattern(std::vector<uint8_t>& out, const Pattern& p, int channels, bool rowsInOneByte) {
    const std::vector<uint8_t> data = packPattern(p, channels);
    const size_t start = out.size();
    const uint32_t fields = rowsInOneByte ? 8 : 9;
    put32(out, p.headerLength.value_or(fields));
    put8(out, 0);
    if (rowsInOneByte) {
        put8(out, static_cast<uint8_t>(p.rows - 1));
    } else {
        put16(out, p.rows);
    }
    put16(out, p.packedSize.value_or(static_cast<uint16_t>(data.size())));
    if (p.headerLength && *p.headerLength > fields && *p.headerLength <= MaxPaddedSize)
        out.resize(start + *p.headerLength, 0);
    out.insert(out.end(), data.begin(), data.end());
}

inline void putEnvelopePoints(std::vector<uint8_t>& out, const Envelope& e) {
    for (size_t i = 0; i < 12; ++i) {
        put16(out, i < e.points.size() ? e.points[i][0] : 0);
        put16(out, i < e.points.size() ? e.points[i][1] : 0);
    }
}

// An instrument's header and sample headers, and (withData) its samples' data after them.
inline void putInstrument(std::vector<uint8_t>& out, const Instrument& in, bool withData) {
    const size_t start = out.size();
    const bool hasSamples = !in.samples.empty() || in.sampleCount.value_or(0) > 0;
    const uint32_t headerSize = in.headerSize.value_or(hasSamples ? 263 : 29);
    put32(out, headerSize);
    putText(out, in.name, 22);
    put8(out, 0);
    put16(out, in.sampleCount.value_or(static_cast<uint16_t>(in.samples.size())));
    if (hasSamples) {
        put32(out, 40);
        out.insert(out.end(), in.keymap.begin(), in.keymap.end());
        putEnvelopePoints(out, in.volumeEnvelope);
        putEnvelopePoints(out, in.panningEnvelope);
        const Envelope& v = in.volumeEnvelope;
        const Envelope& p = in.panningEnvelope;
        put8(out, v.pointCount.value_or(static_cast<uint8_t>(v.points.size())));
        put8(out, p.pointCount.value_or(static_cast<uint8_t>(p.points.size())));
        for (uint8_t b : {v.sustainPoint, v.loopStart, v.loopEnd, p.sustainPoint, p.loopStart, p.loopEnd,
                          v.flags, p.flags, in.vibratoType, in.vibratoSweep, in.vibratoDepth, in.vibratoRate})
            put8(out, b);
        put16(out, in.fadeout);
    }
    // The header is padded (or cut) to its stated size, as a reader seeks there; absurd sizes are not.
    if (headerSize <= MaxPaddedSize) out.resize(start + headerSize, 0);
    for (const Sample& s : in.samples) {
        const uint32_t width = s.sixteenBit ? 2 : 1;
        put32(out, s.lengthBytes.value_or(static_cast<uint32_t>(s.frames.size()) * width));
        put32(out, s.loopStartBytes.value_or(s.loopStart * width));
        put32(out, s.loopLengthBytes.value_or(s.loopLength * width));
        put8(out, s.volume);
        put8(out, static_cast<uint8_t>(s.finetune));
        put8(out, s.typeByte.value_or(static_cast<uint8_t>((s.loopType & 3) | (s.sixteenBit ? 16 : 0))));
        put8(out, s.panning);
        put8(out, static_cast<uint8_t>(s.relativeNote));
        put8(out, s.adpcmTable ? 0xAD : 0);
        putText(out, s.name, 22);
    }
    if (withData) putSampleData(out, in);
}
} // namespace detail

// The bytes of an XM file as described.
inline std::vector<uint8_t> build(const Module& m) {
    using namespace detail;
    std::vector<uint8_t> out;
    putText(out, "Extended Module: ", 17);
    putText(out, m.name, 20);
    put8(out, 0x1a);
    putText(out, m.trackerName, 20);
    put16(out, m.version);
    const uint32_t headerSize = m.headerSize.value_or(276);
    put32(out, headerSize);
    put16(out, m.songLength.value_or(static_cast<uint16_t>(m.orders.size())));
    put16(out, m.restartPosition);
    put16(out, m.channels);
    put16(out, m.patternCount.value_or(static_cast<uint16_t>(m.patterns.size())));
    put16(out, m.instrumentCount.value_or(static_cast<uint16_t>(m.instruments.size())));
    put16(out, m.flags);
    put16(out, m.speed);
    put16(out, m.bpm);
    for (size_t i = 0; i < 256; ++i) put8(out, i < m.orders.size() ? m.orders[i] : 0);
    if (headerSize <= MaxPaddedSize) out.resize(60 + size_t{headerSize}, 0);
    if (m.instrumentsFirst.value_or(m.version == 0x0102)) {
        for (const Instrument& in : m.instruments) putInstrument(out, in, false);
        for (const Pattern& p : m.patterns) putPattern(out, p, m.channels, true);
        for (const Instrument& in : m.instruments) putSampleData(out, in);
        return out;
    }
    for (const Pattern& p : m.patterns) putPattern(out, p, m.channels, false);
    for (const Instrument& in : m.instruments) putInstrument(out, in, true);
    return out;
}

// Writes bytes to path; false when the file cannot be written.
inline bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

} // namespace xmb
