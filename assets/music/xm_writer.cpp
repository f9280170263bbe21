/*
 * Checks a song against the limits of the XM format and serialises it into one growing byte
 * buffer. The put helpers append little-endian fields, and writeXm runs them in file order:
 * header, order table, patterns, then instruments, each with its sample data. No offsets are
 * stored, so a reader finds each part from the lengths before it, and the size constants must
 * match what is written. writeXm checks nothing and narrows values to their field widths, so
 * validateSong should have returned an empty list first.
 */
#include "assets/music/xm_writer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char Signature[] = "Extended Module: ";
constexpr int SignatureLength = 17;
constexpr int NameLength = 20;
constexpr uint8_t Marker = 0x1A;
constexpr char TrackerName[] = "quarn-compose";
constexpr uint16_t FormatVersion = 0x0104;
// The size field's own 4 bytes, eight 16-bit fields and the 256-byte order table: 4 + 16 + 256 =
// 276. A field added there changes this number.
constexpr uint32_t HeaderSize = 276; // counted from the header-size field itself
constexpr int OrderTableLength = 256;
constexpr uint32_t PatternHeaderLength = 9;
// What putInstrument writes before the sample header: 33 bytes through the sample header size, 96
// of keymap, 96 of envelope points, 16 of counts, indexes, flags, vibrato and fadeout, and 22
// reserved, 263 in all.
constexpr uint32_t InstrumentHeaderSize = 263;
constexpr int InstrumentNameLength = 22;
constexpr uint32_t SampleHeaderSize = 40;
constexpr int SampleNameLength = 22;
constexpr int KeymapLength = 96;
constexpr int InstrumentReservedBytes = 22;
constexpr int MaxChannels = 32;
constexpr int MaxRows = 256;
constexpr int MaxVolume = 64;
constexpr int MaxEnvelopeValue = 64;

// The top bit tells a flag byte from a plain note. Valid notes end at 97, so the two cannot be
// confused.
constexpr uint8_t PackedCell = 0x80;
constexpr uint8_t HasNote = 0x01;
constexpr uint8_t HasInstrument = 0x02;
constexpr uint8_t HasVolume = 0x04;
constexpr uint8_t HasEffect = 0x08;
constexpr uint8_t HasParam = 0x10;
constexpr uint8_t AllFields = HasNote | HasInstrument | HasVolume | HasEffect | HasParam;

constexpr uint8_t EnvelopeOn = 0x01;
constexpr uint8_t EnvelopeSustain = 0x02;
constexpr uint8_t EnvelopeLoop = 0x04;

struct Bytes {
    std::vector<uint8_t> data;
};

void put8(Bytes& out, uint8_t value) {
    out.data.push_back(value);
}
// Low byte first whatever the machine's own byte order: 0x0104 becomes 04 01. put32 builds on
// this, so 276 becomes 14 01 00 00.
void put16(Bytes& out, uint16_t value) {
    put8(out, static_cast<uint8_t>(value & 0xFF));
    put8(out, static_cast<uint8_t>(value >> 8));
}
void put32(Bytes& out, uint32_t value) {
    put16(out, static_cast<uint16_t>(value & 0xFFFF));
    put16(out, static_cast<uint16_t>(value >> 16));
}
// Fixed-width text field, padded with `fill`, cut when too long.
void putText(Bytes& out, const std::string& text, int width, char fill) {
    for (int i = 0; i < width; ++i)
        put8(out, static_cast<uint8_t>(i < static_cast<int>(text.size()) ? text[i] : fill));
}

// Zero counts as absent in every field. Effect 0 with parameter 0x47 therefore sets only HasParam,
// and a reader gets the effect back as 0 by default.
uint8_t cellMask(const XmCell& cell) {
    return (cell.note ? HasNote : 0) | (cell.instrument ? HasInstrument : 0) |
           (cell.volumeColumn ? HasVolume : 0) | (cell.effect ? HasEffect : 0) |
           (cell.effectParam ? HasParam : 0);
}

bool isEmpty(const XmCell& cell) {
    return cellMask(cell) == 0;
}

// A cell with every field given is stored plain (the note byte first, below 128); any other cell gets
// a flag byte naming the fields that follow.
void packCell(Bytes& out, const XmCell& cell) {
    const uint8_t mask = cellMask(cell);
    // Note 49 with instrument 1 and nothing else becomes 0x83, 49, 1, and an empty cell in a used
    // pattern is the single byte 0x80. The fields must follow in the order of their flag bits.
    if (mask != AllFields) put8(out, PackedCell | mask);
    if (mask & HasNote) put8(out, cell.note);
    if (mask & HasInstrument) put8(out, cell.instrument);
    if (mask & HasVolume) put8(out, cell.volumeColumn);
    if (mask & HasEffect) put8(out, cell.effect);
    if (mask & HasParam) put8(out, cell.effectParam);
}

void putPattern(Bytes& out, const XmPattern& pattern) {
    Bytes packed;
    // A pattern with no content stores no cell data at all, just a header with packed size 0,
    // which XM readers take as an empty pattern of rowCount rows.
    if (!std::all_of(pattern.cells.begin(), pattern.cells.end(), isEmpty))
        for (const XmCell& cell : pattern.cells) packCell(packed, cell);
    put32(out, PatternHeaderLength);
    put8(out, 0); // packing type
    put16(out, static_cast<uint16_t>(pattern.rowCount));
    // A cell takes at most 5 bytes, so the largest valid pattern, 256 rows by 32 channels, packs
    // into 40960 bytes and fits 16 bits.
    put16(out, static_cast<uint16_t>(packed.data.size()));
    out.data.insert(out.data.end(), packed.data.begin(), packed.data.end());
}

// An envelope without points gives 0 even if its sustain or loop indexes are set. Points with a
// sustain but no loop give 0x03.
uint8_t envelopeFlags(const XmEnvelope& envelope) {
    if (envelope.points.empty()) return 0;
    return EnvelopeOn | (envelope.sustainPoint >= 0 ? EnvelopeSustain : 0) |
           (envelope.loopStart >= 0 ? EnvelopeLoop : 0);
}

// Turns the -1 of an unused index into 0 instead of 255; envelopeFlags tells the reader whether
// the index counts.
uint8_t pointIndex(int index) {
    return static_cast<uint8_t>(std::max(index, 0));
}

void putEnvelopePoints(Bytes& out, const XmEnvelope& envelope) {
    // All 12 slots are written, zero-filled past the given points, because the header has a fixed
    // size: 12 x 4 = 48 bytes per envelope.
    for (int i = 0; i < XmMaxEnvelopePoints; ++i) {
        const bool given = i < static_cast<int>(envelope.points.size());
        put16(out, given ? envelope.points[i].tick : 0);
        put16(out, given ? envelope.points[i].value : 0);
    }
}

void putInstrument(Bytes& out, const XmInstrument& instrument) {
    const XmSample& sample = instrument.sample;
    put32(out, InstrumentHeaderSize);
    putText(out, instrument.name, InstrumentNameLength, '\0');
    put8(out, 0);  // instrument type
    put16(out, 1); // one sample
    put32(out, SampleHeaderSize);
    // Every key maps to sample 0, the only one in the instrument.
    for (int note = 0; note < KeymapLength; ++note) put8(out, 0);
    putEnvelopePoints(out, instrument.volume);
    putEnvelopePoints(out, instrument.panning);
    put8(out, static_cast<uint8_t>(instrument.volume.points.size()));
    put8(out, static_cast<uint8_t>(instrument.panning.points.size()));
    // The file wants the three volume indexes together, then the three panning ones, so the order
    // of this list matters.
    for (const XmEnvelope* envelope : {&instrument.volume, &instrument.panning}) {
        put8(out, pointIndex(envelope->sustainPoint));
        put8(out, pointIndex(envelope->loopStart));
        put8(out, pointIndex(envelope->loopEnd));
    }
    put8(out, envelopeFlags(instrument.volume));
    put8(out, envelopeFlags(instrument.panning));
    put8(out, instrument.vibratoType);
    put8(out, instrument.vibratoSweep);
    put8(out, instrument.vibratoDepth);
    put8(out, instrument.vibratoRate);
    put16(out, instrument.fadeout);
    for (int i = 0; i < InstrumentReservedBytes; ++i) put8(out, 0);

    // Loop bounds left over in an unlooped sample are written as 0; validateSong does not check
    // them in that case.
    const bool looped = sample.loopType != XmNoLoop;
    put32(out, static_cast<uint32_t>(sample.frames.size()));
    put32(out, looped ? sample.loopStart : 0);
    put32(out, looped ? sample.loopLength : 0);
    put8(out, sample.volume);
    put8(out, static_cast<uint8_t>(sample.finetune));
    put8(out, sample.loopType); // 8-bit data: bit 4 clear
    put8(out, sample.panning);
    put8(out, static_cast<uint8_t>(sample.relativeNote));
    put8(out, 0); // reserved
    putText(out, sample.name, SampleNameLength, '\0');

    int8_t previous = 0; // stored as differences, wrapping within 8 bits
    for (int8_t frame : sample.frames) {
        // Unsigned bytes make the wrap well defined: from 100 to -100 is 156 - 100 = 56, and a
        // reader adding 56 to 100 gets 156, which is -100 in 8 bits.
        put8(out, static_cast<uint8_t>(static_cast<uint8_t>(frame) - static_cast<uint8_t>(previous)));
        previous = frame;
    }
}

void checkEnvelope(std::vector<std::string>& faults, const std::string& where, const XmEnvelope& envelope) {
    const int count = static_cast<int>(envelope.points.size());
    // No points means the envelope is off, so its other fields go unchecked; returning here also
    // keeps front() off an empty vector.
    if (count == 0) return;
    if (count < 2 || count > XmMaxEnvelopePoints) faults.push_back(where + ": envelope needs 2 to 12 points");
    if (envelope.points.front().tick != 0) faults.push_back(where + ": envelope must start at tick 0");
    for (int i = 0; i < count; ++i) {
        if (envelope.points[i].value > MaxEnvelopeValue)
            faults.push_back(where + ": envelope value above 64");
        if (i > 0 && envelope.points[i].tick <= envelope.points[i - 1].tick)
            faults.push_back(where + ": envelope ticks must rise");
    }
    if (envelope.sustainPoint >= count) faults.push_back(where + ": sustain point past the points");
    if ((envelope.loopStart >= 0) != (envelope.loopEnd >= 0))
        faults.push_back(where + ": loop needs both ends");
    // With no loop both ends are -1 and pass. The end is checked against the count and the start
    // against the end, which bounds the start too.
    if (envelope.loopEnd >= count || envelope.loopStart > envelope.loopEnd)
        faults.push_back(where + ": loop points out of order or past the points");
}

} // namespace

// Collects faults instead of stopping at the first, so one mistake can show up in several
// messages: an empty order list also fails the restart check, as position 0 is already past its
// end.
std::vector<std::string> validateSong(const XmSong& song) {
    std::vector<std::string> faults;
    const int orderCount = static_cast<int>(song.orders.size());
    const int patternCount = static_cast<int>(song.patterns.size());
    const int instrumentCount = static_cast<int>(song.instruments.size());
    if (song.channelCount < 1 || song.channelCount > MaxChannels)
        faults.push_back("channel count out of 1..32");
    if (orderCount < 1 || orderCount > OrderTableLength) faults.push_back("order count out of 1..256");
    if (song.restartPosition < 0 || song.restartPosition >= orderCount)
        faults.push_back("restart position past the orders");
    for (uint8_t order : song.orders)
        if (order >= patternCount)
            faults.push_back("order names pattern " + std::to_string(order) + " that is missing");
    for (int p = 0; p < patternCount; ++p) {
        const XmPattern& pattern = song.patterns[p];
        const std::string where = "pattern " + std::to_string(p);
        if (pattern.rowCount < 1 || pattern.rowCount > MaxRows)
            faults.push_back(where + ": row count out of 1..256");
        if (static_cast<int>(pattern.cells.size()) != pattern.rowCount * song.channelCount)
            faults.push_back(where + ": cell count is not rows x channels");
        for (const XmCell& cell : pattern.cells) {
            if (cell.note > XmKeyOff) faults.push_back(where + ": note above 97");
            // Cells number instruments from 1, with 0 for none, so a number equal to the count is
            // still valid.
            if (cell.instrument > instrumentCount) faults.push_back(where + ": instrument that is missing");
        }
    }
    for (int i = 0; i < instrumentCount; ++i) {
        const XmInstrument& instrument = song.instruments[i];
        const XmSample& sample = instrument.sample;
        const std::string where = "instrument " + std::to_string(i + 1) + " (" + instrument.name + ")";
        checkEnvelope(faults, where + " volume", instrument.volume);
        checkEnvelope(faults, where + " panning", instrument.panning);
        if (sample.volume > MaxVolume) faults.push_back(where + ": sample volume above 64");
        if (sample.loopType > XmPingPongLoop) faults.push_back(where + ": unknown loop type");
        // The sum is taken in 64 bits: a start of 4294967290 plus a length of 10 would wrap to 4
        // in 32 bits and pass for a loop inside the sample.
        if (sample.loopType != XmNoLoop &&
            (sample.loopLength == 0 || uint64_t{sample.loopStart} + sample.loopLength > sample.frames.size()))
            faults.push_back(where + ": loop outside the sample");
    }
    return faults;
}

std::vector<uint8_t> writeXm(const XmSong& song) {
    Bytes out;
    putText(out, Signature, SignatureLength, ' ');
    putText(out, song.name, NameLength, ' ');
    put8(out, Marker);
    putText(out, TrackerName, NameLength, ' ');
    put16(out, FormatVersion);
    put32(out, HeaderSize);
    put16(out, static_cast<uint16_t>(song.orders.size()));
    put16(out, static_cast<uint16_t>(song.restartPosition));
    put16(out, static_cast<uint16_t>(song.channelCount));
    put16(out, static_cast<uint16_t>(song.patterns.size()));
    put16(out, static_cast<uint16_t>(song.instruments.size()));
    put16(out, song.linearFrequencies ? 1 : 0);
    put16(out, static_cast<uint16_t>(song.speed));
    put16(out, static_cast<uint16_t>(song.bpm));
    // The table keeps its full 256 bytes however short the song is; the order count written above
    // says how many entries are played.
    for (int i = 0; i < OrderTableLength; ++i)
        put8(out, i < static_cast<int>(song.orders.size()) ? song.orders[i] : 0);
    for (const XmPattern& pattern : song.patterns) putPattern(out, pattern);
    for (const XmInstrument& instrument : song.instruments) putInstrument(out, instrument);
    return out.data;
}
