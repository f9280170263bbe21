// The XM format reader. Values the file may hold beyond what the records can take are confined here, so
// the replay and the mixer can rely on the limits stated in module_loader.h.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "player/loading/module_loader.h"
#include "player/loading/sample_preparation.h"
#include "player/loading/xm_layout.h"
#include "player/loading/xm_signature.h"

namespace {

using xm_layout::AdpcmMark;
using xm_layout::FirstInterleavedVersion;
using xm_layout::HeaderSizeOffset;
using xm_layout::InstrumentsFirstPatternFields;
using xm_layout::InstrumentsFirstVersion;
using xm_layout::MaxInstruments;
using xm_layout::NewestVersion;
using xm_layout::PatternHeaderFields;
using xm_layout::VersionOffset;
constexpr int32_t MinimumHeaderSize = 20; // the song fields up to the order table
constexpr uint8_t InitialGlobalVolume = 64;
constexpr int16_t MaxDefaultSpeed = 31;  // a larger value would be a tempo in the trackers' terms
constexpr int16_t MaxDefaultBpm = 255;   // the top of the trackers' tempo range
constexpr int32_t MaxPatternSlots = 256; // an order table entry names at most pattern 255
constexpr int32_t MaxPatternRows = 256;
constexpr int32_t MissingPatternRows = 64; // rows of a pattern the file does not supply
constexpr int32_t InstrumentNameAndType = 23;
constexpr int32_t InstrumentFieldsWithoutSamples = 29; // up to and with the sample count
constexpr int32_t InstrumentFieldsWithSamples = 241;   // up to and with the fadeout
constexpr uint8_t PackedCellFlag = 0x80;
constexpr int CellFieldCount = 5; // note, instrument, volume column, effect, parameter

enum class XmLayout { Interleaved, InstrumentsFirst };

// What the reader learns about samples that the records do not keep: how their data are stored.
struct SampleStorage {
    bool adpcm[MaxInstruments][MaxSamplesPerInstrument];
    int64_t droppedBytes[MaxInstruments]; // data of the samples past the 16 kept, skipped
};

// The open file and its length, measured once: every bound below is taken against what remains of it.
struct XmInput {
    ModuleFile* file;
    int32_t size;
    XmLayout layout;
    LoadReport& report;
    SampleStorage& storage;
    bool ranOut; // some size pointed past the end of the file
};

int32_t position(XmInput& in) {
    return moduleFileTell(in.file);
}
bool atEnd(XmInput& in) {
    return position(in) >= in.size;
}
int64_t remaining(XmInput& in) {
    return in.size - int64_t{position(in)};
}

// Refuses the module, saying why in one line.
bool refuse(XmInput& in, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(in.report.reason, LoadReasonSize, format, arguments);
    va_end(arguments);
    return false;
}

// Refuses a file that ends before the song header, or the first pattern, it announces is complete: what is
// there is no song, only its beginning.
bool cutShort(XmInput& in, const char* where) {
    return refuse(in, "cut short: the file ends at byte %d, %s", in.size, where);
}

bool outOfMemory(XmInput& in) {
    return refuse(in, "not enough memory to load the module");
}

// Seeks to an absolute offset computed wide, clamped to the data.
void seekTo(XmInput& in, int64_t offset) {
    if (offset > in.size) {
        offset = in.size;
        in.ranOut = true;
    }
    moduleFileSeek(in.file, static_cast<int32_t>(offset < 0 ? 0 : offset), SeekFromStart);
}

void skip(XmInput& in, int64_t count) {
    seekTo(in, position(in) + count);
}

// Reads count bytes; those a short read does not deliver stay as the buffer held them.
void readBytes(XmInput& in, void* buffer, int32_t count) {
    if (moduleFileRead(buffer, count, in.file) < count) in.ranOut = true;
}

// Little-endian reads; bytes a short read does not deliver count as 0.
uint32_t readLittleEndian(XmInput& in, int32_t width) {
    uint8_t bytes[4] = {};
    readBytes(in, bytes, width);
    uint32_t value = 0;
    for (int32_t i = width - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}
uint8_t read8(XmInput& in) {
    return static_cast<uint8_t>(readLittleEndian(in, 1));
}
uint16_t read16(XmInput& in) {
    return static_cast<uint16_t>(readLittleEndian(in, 2));
}
uint32_t read32(XmInput& in) {
    return readLittleEndian(in, 4);
}

int32_t measureSize(ModuleFile* file) {
    // A seek past the end stops at the end, so the position there is the length.
    moduleFileSeek(file, INT32_MAX, SeekFromStart);
    const int32_t size = moduleFileTell(file);
    moduleFileSeek(file, 0, SeekFromStart);
    return size < 0 ? 0 : size;
}

bool signatureMatches(ModuleFile* file) {
    moduleFileSeek(file, 0, SeekFromStart);
    char bytes[XmSignatureLength] = {};
    moduleFileRead(bytes, XmSignatureLength, file);
    return std::memcmp(bytes, XmSignature, XmSignatureLength) == 0;
}

template <typename T> T* allocateZeroed(size_t count) {
    return static_cast<T*>(std::calloc(count == 0 ? 1 : count, sizeof(T)));
}

// Reads packed cells from one pattern's data block; past its end every byte reads as 0.
struct PackedBlock {
    const uint8_t* bytes;
    int64_t size;
    int64_t next;
};

uint8_t nextByte(PackedBlock& block) {
    return block.next < block.size ? block.bytes[block.next++] : 0;
}

// Decodes rows x fileChannels packed cells from the block; cells outside the kept rows and channels (or
// all, when cells is null) are read and dropped. Cells past the block's end stay empty.
void decodePackedCells(PackedBlock& block, PatternCell* cells, int32_t keptRows, int32_t keptChannels,
                       int32_t rows, int32_t fileChannels) {
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t channel = 0; channel < fileChannels; ++channel) {
            if (block.next >= block.size) return;
            const uint8_t first = nextByte(block);
            uint8_t fields[CellFieldCount] = {};
            if (first & PackedCellFlag) {
                for (int f = 0; f < CellFieldCount; ++f)
                    if (first & (1 << f)) fields[f] = nextByte(block);
            } else {
                fields[0] = first;
                for (int f = 1; f < CellFieldCount; ++f) fields[f] = nextByte(block);
            }
            if (!cells || row >= keptRows || channel >= keptChannels) continue;
            PatternCell& cell = cells[row * keptChannels + channel];
            cell = {fields[0], fields[1], fields[2], fields[3], fields[4]};
            if (cell.note == FileKeyOffNote) cell.note = KeyOffNote;
            if (cell.instrument > HighestInstrument) cell.instrument = 0;
        }
    }
}

// One pattern: its header, then the packed size's bytes of cells, read from the header length on.
bool readPattern(Module& song, XmInput& in, int32_t index, Pattern* pattern, int32_t fileChannels) {
    const int32_t start = position(in);
    const int64_t headerLength = read32(in);
    read8(in); // packing type
    const bool rowsLessOne = in.layout == XmLayout::InstrumentsFirst;
    const int32_t rows = rowsLessOne ? read8(in) + 1 : read16(in);
    const uint16_t packedSize = read16(in);
    const int64_t fields = rowsLessOne ? InstrumentsFirstPatternFields : PatternHeaderFields;
    // A later pattern or the sample data cut off loses only what is missing; a first one, the whole song.
    const int64_t end = start + std::max(headerLength, fields) + packedSize;
    if (index == 0 && end > in.size) return cutShort(in, "inside its first pattern");
    if (headerLength < fields)
        return refuse(in, "pattern %d: header length %lld is shorter than its %lld fields", index,
                      static_cast<long long>(headerLength), static_cast<long long>(fields));
    seekTo(in, start + headerLength);
    const int32_t keptRows = rows < MaxPatternRows ? rows : MaxPatternRows;
    if (pattern && keptRows > 0) {
        pattern->rowCount = keptRows;
        pattern->cells = allocateZeroed<PatternCell>(static_cast<size_t>(keptRows) * song.channelCount);
        if (!pattern->cells) return outOfMemory(in);
    }
    if (packedSize == 0) return true;
    // A block the file cuts short decodes as far as the file goes.
    const int64_t available = std::min<int64_t>(packedSize, remaining(in));
    auto* bytes = allocateZeroed<uint8_t>(static_cast<size_t>(available));
    if (!bytes) return outOfMemory(in);
    readBytes(in, bytes, static_cast<int32_t>(available));
    if (available < packedSize) in.ranOut = true;
    PackedBlock block{bytes, available, 0};
    decodePackedCells(block, pattern ? pattern->cells : nullptr, keptRows, song.channelCount, rows,
                      fileChannels);
    std::free(bytes);
    return true;
}

bool readPatterns(Module& song, XmInput& in, int32_t filePatterns, int32_t fileChannels) {
    const int32_t keptPatterns = filePatterns < MaxPatternSlots ? filePatterns : MaxPatternSlots;
    song.patternSlotCount = keptPatterns > song.orderedPatternCount ? keptPatterns : song.orderedPatternCount;
    song.patterns = allocateZeroed<Pattern>(static_cast<size_t>(song.patternSlotCount));
    if (!song.patterns) return outOfMemory(in);
    if (filePatterns > 0 && atEnd(in)) return cutShort(in, "before its first pattern");
    for (int32_t p = 0; p < filePatterns && !atEnd(in); ++p)
        if (!readPattern(song, in, p, p < keptPatterns ? &song.patterns[p] : nullptr, fileChannels))
            return false;
    // Patterns the order table names, or the file announces, without rows of their own.
    for (int32_t p = 0; p < song.patternSlotCount; ++p) {
        Pattern& pattern = song.patterns[p];
        if (pattern.cells) continue;
        pattern.rowCount = MissingPatternRows;
        pattern.cells =
            allocateZeroed<PatternCell>(static_cast<size_t>(MissingPatternRows) * song.channelCount);
        if (!pattern.cells) return outOfMemory(in);
    }
    return true;
}

void readEnvelopePoints(XmInput& in, EnvelopePoint* points) {
    for (int32_t k = 0; k < LoadedEnvelopePoints; ++k) {
        points[k].tick = read16(in);
        points[k].value = read16(in);
    }
}

// Keeps an envelope's counts and indexes within the loaded points; an index out of range drops its bit.
void confineEnvelope(uint8_t& count, uint8_t sustain, uint8_t loopStart, uint8_t loopEnd, uint8_t& flags) {
    if (count > LoadedEnvelopePoints) count = LoadedEnvelopePoints;
    if (count < 2) flags = 0;
    if (sustain >= count) flags &= static_cast<uint8_t>(~EnvelopeSustain);
    if (loopStart >= count || loopEnd >= count) flags &= static_cast<uint8_t>(~EnvelopeLoop);
}

void readInstrumentFields(XmInput& in, Instrument& instrument) {
    read32(in); // sample header size: every sample header is 40 bytes
    readBytes(in, instrument.keymap, KeymapSize);
    readEnvelopePoints(in, instrument.volumeEnvelopePoints);
    readEnvelopePoints(in, instrument.panningEnvelopePoints);
    uint8_t* const fields[] = {
        &instrument.volumePointCount,     &instrument.panningPointCount, &instrument.volumeSustainPoint,
        &instrument.volumeLoopStart,      &instrument.volumeLoopEnd,     &instrument.panningSustainPoint,
        &instrument.panningLoopStart,     &instrument.panningLoopEnd,    &instrument.volumeEnvelopeFlags,
        &instrument.panningEnvelopeFlags, &instrument.vibratoType,       &instrument.vibratoSweep,
        &instrument.vibratoDepth,         &instrument.vibratoRate};
    for (uint8_t* field : fields) *field = read8(in);
    instrument.fadeout = static_cast<uint16_t>(read16(in) << 1);
    Instrument& i = instrument;
    confineEnvelope(i.volumePointCount, i.volumeSustainPoint, i.volumeLoopStart, i.volumeLoopEnd,
                    i.volumeEnvelopeFlags);
    confineEnvelope(i.panningPointCount, i.panningSustainPoint, i.panningLoopStart, i.panningLoopEnd,
                    i.panningEnvelopeFlags);
}

// Reads one 40-byte sample header into sample; true when its data are ADPCM-packed.
bool readSampleHeader(XmInput& in, Sample& sample) {
    sample.length = read32(in);
    sample.loopStart = read32(in);
    sample.loopLength = read32(in);
    sample.volume = read8(in);
    sample.finetune = static_cast<int8_t>(read8(in));
    applySampleType(sample, read8(in));
    sample.panning = read8(in);
    sample.relativeNote = static_cast<int8_t>(read8(in));
    const uint8_t reserved = read8(in);
    skip(in, xm_layout::NameLength);
    return reserved == AdpcmMark && sample.bitsPerSample == 8;
}

// The headers of one instrument's samples: the first 16 are kept, the others only counted and measured.
bool readSampleHeaders(XmInput& in, Instrument& instrument, int32_t index, int32_t fileSamples) {
    for (int32_t slot = 0; slot < fileSamples; ++slot) {
        if (slot >= MaxSamplesPerInstrument) {
            Sample dropped{};
            const bool adpcm = readSampleHeader(in, dropped);
            in.storage.droppedBytes[index] += storedByteCount(dropped, adpcm);
            ++in.report.droppedSampleCount;
            continue;
        }
        auto* sample = allocateZeroed<Sample>(1);
        if (!sample) return outOfMemory(in);
        instrument.samples[slot] = sample;
        instrument.sampleCount = slot + 1;
        in.storage.adpcm[index][slot] = readSampleHeader(in, *sample);
    }
    return true;
}

// One sample's frames; its length is first confined to the bytes left unclaimed by the samples before it.
bool readSampleFrames(XmInput& in, Sample& sample, bool adpcm, SampleLoadCallback sampleLoader,
                      int32_t instrumentIndex, int32_t slot, int64_t& unclaimedBytes) {
    const uint32_t declared = sample.length;
    const uint32_t declaredBytes = storedByteCount(sample, adpcm);
    confineSampleToFrames(sample, framesInBytes(sample, adpcm, unclaimedBytes));
    if (sample.length < declared) in.ranOut = true;
    in.report.missingSampleBytes += declaredBytes - storedByteCount(sample, adpcm);
    if (sample.length == 0) return true;
    const uint32_t byteCount = storedByteCount(sample, adpcm);
    unclaimedBytes -= byteCount;
    sample.data = allocateZeroed<int16_t>(size_t{sample.length} + SampleGuardFrames);
    auto* stored = allocateZeroed<uint8_t>(2 * size_t{sample.length} + 2 * SampleGuardFrames);
    if (!sample.data || !stored) {
        std::free(stored);
        return outOfMemory(in);
    }
    const auto count = static_cast<int32_t>(byteCount);
    if (sampleLoader) {
        // The callback hands over plain 8- or 16-bit values, whatever the file's packing.
        sampleLoader(stored, static_cast<int32_t>(storedByteCount(sample, false)), sample.bitsPerSample,
                     instrumentIndex, slot);
        skip(in, count);
        decodeSampleFrames(sample, stored, false);
    } else {
        readBytes(in, stored, count);
        if (adpcm) {
            decodeAdpcmFrames(sample, stored);
        } else {
            decodeSampleFrames(sample, stored, true);
        }
    }
    std::free(stored);
    writeLoopGuard(sample);
    return true;
}

// The frames of one instrument's kept samples, then past the data of those it dropped.
bool readInstrumentFrames(Module& song, XmInput& in, int32_t index, int64_t& unclaimedBytes) {
    Instrument& instrument = song.instruments[index];
    for (int32_t slot = 0; slot < instrument.sampleCount; ++slot) {
        if (!readSampleFrames(in, *instrument.samples[slot], in.storage.adpcm[index][slot], song.sampleLoader,
                              index, slot, unclaimedBytes))
            return false;
    }
    const int64_t dropped = in.storage.droppedBytes[index];
    unclaimedBytes -= dropped;
    skip(in, dropped);
    return true;
}

// One instrument's header and its sample headers.
bool readInstrumentHeader(Module& song, XmInput& in, int32_t index) {
    Instrument& instrument = song.instruments[index];
    const int32_t start = position(in);
    const int64_t headerSize = read32(in);
    skip(in, InstrumentNameAndType);
    const int32_t sampleCount = read16(in);
    if (sampleCount > 0) readInstrumentFields(in, instrument);
    // A header shorter than the fields just read would have the next item overlap them.
    const int32_t fieldsRead = sampleCount > 0 ? InstrumentFieldsWithSamples : InstrumentFieldsWithoutSamples;
    if (headerSize < fieldsRead)
        return refuse(in, "instrument %d: header size %lld is shorter than its %d fields", index + 1,
                      static_cast<long long>(headerSize), fieldsRead);
    seekTo(in, start + headerSize);
    return readSampleHeaders(in, instrument, index, sampleCount);
}

bool allocateInstruments(Module& song, XmInput& in, int32_t fileInstruments) {
    song.instrumentCount =
        static_cast<int16_t>(fileInstruments < MaxInstruments ? fileInstruments : MaxInstruments);
    song.instruments = allocateZeroed<Instrument>(static_cast<size_t>(song.instrumentCount));
    if (!song.instruments) return outOfMemory(in);
    // Every slot is filled first, so an instrument the data end cuts short still names no null sample.
    for (int32_t i = 0; i < song.instrumentCount; ++i)
        // Never written through: the replay and the mixer read samples only.
        for (Sample*& slot : song.instruments[i].samples) slot = const_cast<Sample*>(&emptySample);
    return true;
}

// Patterns, then each instrument followed by its samples' data.
bool readInterleaved(Module& song, XmInput& in, int32_t filePatterns, int32_t fileChannels,
                     int32_t fileInstruments) {
    if (!readPatterns(song, in, filePatterns, fileChannels)) return false;
    if (!allocateInstruments(song, in, fileInstruments)) return false;
    for (int32_t i = 0; i < song.instrumentCount && !atEnd(in); ++i) {
        if (!readInstrumentHeader(song, in, i)) return false;
        int64_t unclaimedBytes = remaining(in);
        if (!readInstrumentFrames(song, in, i, unclaimedBytes)) return false;
    }
    return true;
}

// Every instrument with its sample headers, then the patterns, then the data of every sample in order.
bool readInstrumentsFirst(Module& song, XmInput& in, int32_t filePatterns, int32_t fileChannels,
                          int32_t fileInstruments) {
    if (!allocateInstruments(song, in, fileInstruments)) return false;
    for (int32_t i = 0; i < song.instrumentCount && !atEnd(in); ++i)
        if (!readInstrumentHeader(song, in, i)) return false;
    if (!readPatterns(song, in, filePatterns, fileChannels)) return false;
    int64_t unclaimedBytes = remaining(in);
    for (int32_t i = 0; i < song.instrumentCount; ++i)
        if (!readInstrumentFrames(song, in, i, unclaimedBytes)) return false;
    return true;
}

// The whole module in one layout; in.ranOut tells afterwards whether its sizes fitted the file.
bool readInLayout(Module& song, XmInput& in) {
    song.initialGlobalVolume = InitialGlobalVolume;

    seekTo(in, HeaderSizeOffset);
    const int64_t headerSize = read32(in);
    const int32_t fileSongLength = read16(in);
    song.restartPosition = static_cast<int16_t>(read16(in));
    const int32_t fileChannels = read16(in);
    const int32_t filePatterns = read16(in);
    const int32_t fileInstruments = read16(in);
    song.flags = read16(in);
    // Speeds and tempos past the trackers' ranges are what damage or a hostile file leaves: a tempo of
    // thousands of BPM would make a song of minutes take millions of ticks. Slow tempos, and 0 (no tempo:
    // the song cannot play), are kept as written.
    song.defaultSpeed = static_cast<int16_t>(std::min<int32_t>(read16(in), MaxDefaultSpeed));
    song.defaultBpm = static_cast<int16_t>(std::min<int32_t>(read16(in), MaxDefaultBpm));
    readBytes(in, song.orderTable, OrderTableSize);
    const int64_t headerEnd = HeaderSizeOffset + std::max<int64_t>(headerSize, MinimumHeaderSize);
    if (headerEnd > in.size) return cutShort(in, "inside its song header");
    if (headerSize < MinimumHeaderSize)
        return refuse(in, "header size %lld is shorter than the song fields",
                      static_cast<long long>(headerSize));
    if (fileChannels < 1) return refuse(in, "the song has no channels");
    // Its patterns would be read as that many columns: noise, not the song.
    if (fileChannels > MaxChannels)
        return refuse(in, "the song has %d channels, more than the %d this player mixes", fileChannels,
                      MaxChannels);
    song.channelCount = static_cast<int16_t>(fileChannels);
    song.songLength = static_cast<int16_t>(std::clamp(fileSongLength, 1, OrderTableSize));
    seekTo(in, HeaderSizeOffset + headerSize);

    song.orderedPatternCount = 0;
    for (int32_t i = 0; i < song.songLength; ++i)
        if (song.orderTable[i] >= song.orderedPatternCount) song.orderedPatternCount = song.orderTable[i] + 1;

    if (in.layout == XmLayout::InstrumentsFirst)
        return readInstrumentsFirst(song, in, filePatterns, fileChannels, fileInstruments);
    return readInterleaved(song, in, filePatterns, fileChannels, fileInstruments);
}

struct LayoutAttempt {
    bool accepted;
    bool fitted; // accepted, and no size pointed past the end of the file
};

LayoutAttempt readAttempt(Module& song, ModuleFile* file, int32_t size, XmLayout layout, LoadReport& report) {
    SampleStorage storage{};
    XmInput in{file, size, layout, report, storage, false};
    const bool accepted = readInLayout(song, in);
    return {accepted, accepted && !in.ranOut};
}
} // namespace

bool readXmModule(Module& song, ModuleFile* file, LoadReport& report) {
    report = LoadReport{};
    if (!signatureMatches(file)) {
        std::snprintf(report.reason, LoadReasonSize, "not an XM module (no \"%s\" signature)", XmSignature);
        return false;
    }
    const int32_t size = measureSize(file);
    uint8_t versionBytes[2] = {};
    if (size < VersionOffset + static_cast<int32_t>(sizeof versionBytes)) {
        std::snprintf(report.reason, LoadReasonSize, "cut short: the file ends at byte %d, inside its header",
                      size);
        return false;
    }
    moduleFileSeek(file, VersionOffset, SeekFromStart);
    moduleFileRead(versionBytes, 2, file);
    const auto version = static_cast<uint16_t>(versionBytes[0] | (versionBytes[1] << 8));
    report.formatVersion = version;
    if (version < InstrumentsFirstVersion || version > NewestVersion) {
        std::snprintf(report.reason, LoadReasonSize,
                      "XM version 0x%04X is not one this player reads (0x0102 to 0x0104)", version);
        return false;
    }
    if (version < FirstInterleavedVersion)
        return readAttempt(song, file, size, XmLayout::InstrumentsFirst, report).accepted;

    const LayoutAttempt interleaved = readAttempt(song, file, size, XmLayout::Interleaved, report);
    if (interleaved.fitted) return true;
    // Some writers of these versions kept the older layout: take it when its sizes add up and these do not.
    Module older{};
    older.sampleLoader = song.sampleLoader;
    LoadReport olderReport{};
    olderReport.formatVersion = version;
    if (readAttempt(older, file, size, XmLayout::InstrumentsFirst, olderReport).fitted) {
        releaseModuleRecords(song);
        song = older;
        report = olderReport;
        return true;
    }
    releaseModuleRecords(older);
    return interleaved.accepted;
}
