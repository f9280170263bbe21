// The XM format reader. Values the file may hold beyond what the records can take are confined here, so
// the replay and the mixer can rely on the limits stated in module_loader.h.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "player/loading/loader_hooks.h"
#include "player/loading/module_loader.h"
#include "player/loading/sample_preparation.h"

namespace {
constexpr char Signature[] = "Extended Module: ";
constexpr int32_t SignatureLength = 17;
constexpr int32_t HeaderSizeOffset = 60;  // the header size counts from here
constexpr int32_t MinimumHeaderSize = 20; // the song fields up to the order table
constexpr uint8_t InitialGlobalVolume = 64;
constexpr int32_t MaxPatternSlots = 256; // an order table entry names at most pattern 255
constexpr int32_t MaxPatternRows = 256;
constexpr int32_t MissingPatternRows = 64;            // rows of a pattern the file does not supply
constexpr int32_t MaxInstruments = HighestInstrument; // a cell names at most instrument 128
constexpr int32_t InstrumentNameAndType = 23;
constexpr int32_t InstrumentFieldsWithoutSamples = 29; // up to and with the sample count
constexpr int32_t InstrumentFieldsWithSamples = 241;   // up to and with the fadeout
constexpr int32_t SampleHeaderSize = 40;
constexpr int32_t SampleHeaderTail = 23; // reserved byte and name
constexpr uint8_t PackedCellFlag = 0x80;
constexpr int CellFieldCount = 5; // note, instrument, volume column, effect, parameter

// The open file and its length, measured once: every bound below is taken against what remains of it.
struct XmInput {
    ModuleFile* file;
    int32_t size;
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

// Seeks to an absolute offset computed wide, clamped to the data.
void seekTo(XmInput& in, int64_t offset) {
    if (offset > in.size) offset = in.size;
    moduleFileSeek(in.file, static_cast<int32_t>(offset < 0 ? 0 : offset), SeekFromStart);
}

// Little-endian reads; bytes a short read does not deliver count as 0.
uint32_t readLittleEndian(XmInput& in, int32_t width) {
    uint8_t bytes[4] = {};
    moduleFileRead(bytes, width, in.file);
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
    char bytes[SignatureLength] = {};
    moduleFileRead(bytes, SignatureLength, file);
    return std::memcmp(bytes, Signature, SignatureLength) == 0;
}

template <typename T> T* allocateZeroed(size_t count) {
    return static_cast<T*>(std::calloc(count == 0 ? 1 : count, sizeof(T)));
}

// Decodes one pattern's rows x fileChannels packed cells; cells outside the kept rows and channels (or all,
// when cells is null) are read and dropped. Stops where the data ends.
void decodePackedCells(XmInput& in, PatternCell* cells, int32_t keptRows, int32_t keptChannels, int32_t rows,
                       int32_t fileChannels) {
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t channel = 0; channel < fileChannels; ++channel) {
            uint8_t first = 0;
            if (moduleFileRead(&first, 1, in.file) != 1) return;
            uint8_t fields[CellFieldCount] = {};
            if (first & PackedCellFlag) {
                for (int f = 0; f < CellFieldCount; ++f)
                    if (first & (1 << f)) fields[f] = read8(in);
            } else {
                fields[0] = first;
                moduleFileRead(fields + 1, CellFieldCount - 1, in.file);
            }
            if (!cells || row >= keptRows || channel >= keptChannels) continue;
            PatternCell& cell = cells[row * keptChannels + channel];
            cell = {fields[0], fields[1], fields[2], fields[3], fields[4]};
            if (cell.note == FileKeyOffNote) cell.note = KeyOffNote;
            if (cell.instrument > HighestInstrument) cell.instrument = 0;
        }
    }
}

bool readPatterns(Module& song, XmInput& in, int32_t filePatterns, int32_t fileChannels) {
    const int32_t keptPatterns = filePatterns < MaxPatternSlots ? filePatterns : MaxPatternSlots;
    song.patternSlotCount = keptPatterns > song.orderedPatternCount ? keptPatterns : song.orderedPatternCount;
    song.patterns = allocateZeroed<Pattern>(static_cast<size_t>(song.patternSlotCount));
    if (!song.patterns) return false;
    for (int32_t p = 0; p < filePatterns && !atEnd(in); ++p) {
        read32(in); // header length: the data follow the 9 header bytes regardless
        read8(in);  // packing type
        const int32_t rows = read16(in);
        const uint16_t packedSize = read16(in);
        Pattern* pattern = p < keptPatterns ? &song.patterns[p] : nullptr;
        const int32_t keptRows = rows < MaxPatternRows ? rows : MaxPatternRows;
        if (pattern && keptRows > 0) {
            pattern->rowCount = keptRows;
            pattern->cells = allocateZeroed<PatternCell>(static_cast<size_t>(keptRows) * song.channelCount);
            if (!pattern->cells) return false;
        }
        if (packedSize != 0)
            decodePackedCells(in, pattern ? pattern->cells : nullptr, keptRows, song.channelCount, rows,
                              fileChannels);
    }
    // Patterns the order table names, or the file announces, without rows of their own.
    for (int32_t p = 0; p < song.patternSlotCount; ++p) {
        Pattern& pattern = song.patterns[p];
        if (pattern.cells) continue;
        pattern.rowCount = MissingPatternRows;
        pattern.cells =
            allocateZeroed<PatternCell>(static_cast<size_t>(MissingPatternRows) * song.channelCount);
        if (!pattern.cells) return false;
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
    moduleFileRead(instrument.keymap, KeymapSize, in.file);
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

// Reads one sample header; its frames may claim no more than the bytes left after dataStart and the
// samples before it.
bool readSampleHeader(XmInput& in, Instrument& instrument, int32_t slot, int64_t& unclaimedBytes) {
    auto* sample = allocateZeroed<Sample>(1);
    if (!sample) return false;
    instrument.samples[slot] = sample;
    instrument.sampleCount = slot + 1;
    sample->length = read32(in);
    sample->loopStart = read32(in);
    sample->loopLength = read32(in);
    sample->volume = read8(in);
    sample->finetune = static_cast<int8_t>(read8(in));
    applySampleType(*sample, read8(in));
    sample->panning = read8(in);
    sample->relativeNote = static_cast<int8_t>(read8(in));
    moduleFileSeek(in.file, SampleHeaderTail, SeekFromCurrent);
    const int64_t frameBytes = sample->bitsPerSample / 8;
    const int64_t maxFrames = (unclaimedBytes > 0 ? unclaimedBytes : 0) / frameBytes;
    confineSampleToFrames(*sample, static_cast<uint32_t>(maxFrames < UINT32_MAX ? maxFrames : UINT32_MAX));
    unclaimedBytes -= storedByteCount(*sample);
    if (sample->length == 0) return true;
    sample->data = allocateZeroed<int16_t>(size_t{sample->length} + SampleGuardFrames);
    return sample->data != nullptr;
}

bool readSampleFrames(XmInput& in, Sample& sample, SampleLoadCallback sampleLoader, int32_t instrumentIndex,
                      int32_t slot) {
    if (sample.length == 0) return true;
    const uint32_t byteCount = storedByteCount(sample);
    auto* stored = allocateZeroed<uint8_t>(2 * size_t{sample.length} + 2 * SampleGuardFrames);
    if (!stored) return false;
    const auto count = static_cast<int32_t>(byteCount);
    if (sampleLoader) {
        sampleLoader(stored, count, sample.bitsPerSample, instrumentIndex, slot);
        moduleFileSeek(in.file, count, SeekFromCurrent);
    } else {
        moduleFileRead(stored, count, in.file);
    }
    decodeSampleFrames(sample, stored, sampleLoader == nullptr);
    std::free(stored);
    writeLoopGuard(sample);
    return true;
}

bool readInstrument(Module& song, XmInput& in, int32_t index) {
    Instrument& instrument = song.instruments[index];
    const int32_t start = position(in);
    const int64_t headerSize = read32(in);
    moduleFileSeek(in.file, InstrumentNameAndType, SeekFromCurrent);
    const int32_t sampleCount = read16(in);
    if (sampleCount > MaxSamplesPerInstrument) return false;
    if (sampleCount > 0) readInstrumentFields(in, instrument);
    // A header shorter than the fields just read would have the next item overlap them.
    const int32_t fieldsRead = sampleCount > 0 ? InstrumentFieldsWithSamples : InstrumentFieldsWithoutSamples;
    if (headerSize < fieldsRead) return false;
    seekTo(in, start + headerSize);
    int64_t unclaimedBytes = remaining(in) - int64_t{sampleCount} * SampleHeaderSize;
    for (int32_t slot = 0; slot < sampleCount; ++slot)
        if (!readSampleHeader(in, instrument, slot, unclaimedBytes)) return false;
    for (int32_t slot = 0; slot < sampleCount; ++slot)
        if (!readSampleFrames(in, *instrument.samples[slot], song.sampleLoader, index, slot)) return false;
    return true;
}

bool readInstruments(Module& song, XmInput& in, int32_t fileInstruments) {
    song.instrumentCount =
        static_cast<int16_t>(fileInstruments < MaxInstruments ? fileInstruments : MaxInstruments);
    song.instruments = allocateZeroed<Instrument>(static_cast<size_t>(song.instrumentCount));
    if (!song.instruments) return false;
    // Every slot is filled first, so an instrument the data end cuts short still names no null sample.
    for (int32_t i = 0; i < song.instrumentCount; ++i)
        for (Sample*& slot : song.instruments[i].samples) slot = &emptySample;
    for (int32_t i = 0; i < song.instrumentCount && !atEnd(in); ++i)
        if (!readInstrument(song, in, i)) return false;
    return true;
}
} // namespace

bool readXmModule(Module& song, ModuleFile* file) {
    if (!signatureMatches(file)) return false;
    XmInput in{file, measureSize(file)};
    song.tickHandler = loadedTickHandler();
    song.initialGlobalVolume = InitialGlobalVolume;

    seekTo(in, HeaderSizeOffset);
    const int64_t headerSize = read32(in);
    const int32_t fileSongLength = read16(in);
    song.restartPosition = static_cast<int16_t>(read16(in));
    const int32_t fileChannels = read16(in);
    const int32_t filePatterns = read16(in);
    const int32_t fileInstruments = read16(in);
    song.flags = read16(in);
    song.defaultSpeed = static_cast<int16_t>(read16(in));
    song.defaultBpm = static_cast<int16_t>(read16(in));
    moduleFileRead(song.orderTable, OrderTableSize, file);
    if (headerSize < MinimumHeaderSize || fileChannels < 1) return false;
    song.channelCount = static_cast<int16_t>(fileChannels < MaxChannels ? fileChannels : MaxChannels);
    song.songLength = static_cast<int16_t>(std::clamp(fileSongLength, 1, OrderTableSize));
    seekTo(in, HeaderSizeOffset + headerSize);

    song.orderedPatternCount = 0;
    for (int32_t i = 0; i < song.songLength; ++i)
        if (song.orderTable[i] >= song.orderedPatternCount) song.orderedPatternCount = song.orderTable[i] + 1;

    if (!readPatterns(song, in, filePatterns, fileChannels)) return false;
    return readInstruments(song, in, fileInstruments);
}
