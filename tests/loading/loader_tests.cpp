/*
 * Builds small XM modules in memory, loads them and checks the resulting song field by field. A
 * test fills an xmb::Module, xmb::build turns it into bytes, and loadModuleFromBytes hands back an
 * owning ModulePtr; loadCounted goes through counting stream callbacks instead and returns a raw
 * pointer for freeModule. The counters, the release record and the sample loader's call list are
 * shared by the whole file, so they are reset before the load or free that fills them. Several
 * tests put a known value behind the bytes they exercise: finding it proves that the reader
 * stopped at the right place.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "player/loading/memory_stream.h"
#include "player/loading/module_loader.h"
#include "tests/support/module_loading.h"
#include "tests/support/xm_builder.h"

namespace {

using testing_support::loadModuleFromBytes;
using testing_support::ModulePtr;

// Memory-stream callbacks that count opens and closes and what was read.
int opens = 0, closes = 0, bytesRead = 0;
// The comma operator counts the attempt before the stream is opened, so an open that fails is
// counted too.
ModuleHandle countedOpen(void* source, const char* name) {
    return ++opens, memoryStreamOpen(source, name);
}
int32_t countedClose(ModuleHandle h) {
    return ++closes, memoryStreamClose(h);
}
// Adds what the stream returned, not what was asked for, so a short read counts only the bytes it
// delivered.
int32_t countedRead(void* buffer, int32_t count, ModuleHandle h) {
    const int32_t n = memoryStreamRead(buffer, count, h);
    bytesRead += n;
    return n;
}

// Resets the counters, so they describe this one load. The source lives on the stack and the
// callbacks point at it, which is enough because the stream is used only while loadModule runs.
// The caller owns the returned song.
Module* loadCounted(const std::vector<uint8_t>& bytes) {
    opens = closes = bytesRead = 0;
    MemoryModuleSource source{bytes.data(), static_cast<int32_t>(bytes.size())};
    const ModuleFileCallbacks counted{countedOpen,      countedClose,     countedRead,
                                      memoryStreamSeek, memoryStreamTell, &source};
    return loadModule(counted, "", nullptr);
}

// The sample is moved into the instrument's list. The single pattern keeps the builder's defaults,
// so a test using this song is about the sample or the instrument alone.
xmb::Module oneSampleSong(xmb::Sample sample) {
    xmb::Module m;
    m.patterns.emplace_back();
    m.instruments.push_back(xmb::instrumentWith({std::move(sample)}));
    return m;
}

// The reference points into the song and is valid only as long as the song is.
const Sample& firstSample(const Module& song) {
    return *song.instruments[0].samples[0];
}

TEST(LoadModule, ReadsTheSongHeaderAndLeavesThePlayersFieldsEmpty) {
    xmb::Module m;
    m.channels = 8;
    m.orders = {0, 1, 0};
    m.restartPosition = 1;
    m.flags = 1;
    m.speed = 3;
    m.bpm = 130;
    m.patterns.resize(2);
    m.instruments.resize(2);
    ModulePtr song = loadModuleFromBytes(xmb::build(m));
    // Fatal on null, because the lines below dereference the song.
    ASSERT_TRUE(song);
    EXPECT_EQ(song->channelCount, 8);
    EXPECT_EQ(song->songLength, 3);
    EXPECT_EQ(song->restartPosition, 1);
    EXPECT_EQ(song->instrumentCount, 2);
    EXPECT_EQ(song->flags, 1);
    EXPECT_EQ(song->defaultSpeed, 3);
    EXPECT_EQ(song->defaultBpm, 130);
    EXPECT_EQ(song->orderTable[1], 1);
    // One more than the highest order in the song: orders 0, 1, 0 give 2, while the song length
    // stays 3.
    EXPECT_EQ(song->orderedPatternCount, 2);
    EXPECT_EQ(song->patternSlotCount, 2);
    EXPECT_EQ(song->initialGlobalVolume, 64);
    EXPECT_EQ(song->sampleLoader, nullptr);
    // Whoever plays the song binds these; the loader installs nothing.
    EXPECT_EQ(song->tickHandler, nullptr);
    EXPECT_EQ(song->mixRate, 0);
    EXPECT_EQ(song->channels, nullptr);
    EXPECT_EQ(song->voices, nullptr);
    EXPECT_EQ(song->releaseHook, nullptr);
}

// The release hook a player sets on its song runs at free, with its context, before anything of the song
// is released.
int32_t releasedChannels = -1;
void* releasedContext = nullptr;
// Packs two facts into one number: the channel count, plus 100 if the patterns are still there.
// Five channels on an intact song give 105; had the patterns been released and cleared first, it
// would be 5.
void noteRelease(Module& song, void* context) {
    releasedChannels = song.channelCount + (song.patterns != nullptr ? 100 : 0);
    releasedContext = context;
}

TEST(FreeModule, RunsTheSongsReleaseHookFirst) {
    xmb::Module m;
    m.channels = 5;
    m.patterns.emplace_back();
    // Ownership leaves the ModulePtr here, so the freeModule call below is the one that releases
    // the song.
    Module* song = loadModuleFromBytes(xmb::build(m)).release();
    ASSERT_NE(song, nullptr);
    int player = 0;
    song->releaseHook = noteRelease;
    song->releaseContext = &player;
    releasedChannels = -1;
    EXPECT_TRUE(freeModule(song));
    EXPECT_EQ(releasedChannels, 105) << "the hook saw the whole song";
    EXPECT_EQ(releasedContext, &player);
    // Back to a value the hook cannot produce, so that a call for the null song would show.
    releasedChannels = -1;
    EXPECT_FALSE(freeModule(nullptr));
    EXPECT_EQ(releasedChannels, -1) << "no song, no hook";
}

TEST(LoadModule, AnyWrongSignatureByteRefusesAndClosesTheStream) {
    const std::vector<uint8_t> good = xmb::build(oneSampleSong(xmb::Sample{.frames = {1, 2, 3}}));
    // The signature is 17 bytes long. Flipping the lowest bit changes a byte whatever its value,
    // so each round damages exactly one position of a fresh copy.
    for (size_t i = 0; i < 17; ++i) {
        std::vector<uint8_t> bytes = good;
        bytes[i] ^= 0x01;
        EXPECT_EQ(loadCounted(bytes), nullptr) << "byte " << i;
        EXPECT_EQ(opens, 1);
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(bytesRead, 17) << "only the signature is read";
    }
    // The undamaged bytes must load through the same callbacks, or the refusals above would prove
    // nothing. The stream is closed after a successful load as well.
    Module* song = loadCounted(good);
    EXPECT_NE(song, nullptr);
    EXPECT_EQ(closes, 1);
    freeModule(song);
}

TEST(LoadModule, FailedOpenGivesNull) {
    // Two ways to have no stream: callbacks that are not set at all, and a memory source with no
    // bytes.
    EXPECT_EQ(loadModule(ModuleFileCallbacks{}, "", nullptr), nullptr);
    const MemoryModuleSource nothing{nullptr, 0};
    EXPECT_EQ(loadModule(memoryStreamCallbacks(nothing), "", nullptr), nullptr);
}

TEST(FreeModule, NullIsRefused) {
    EXPECT_FALSE(freeModule(nullptr));
}

TEST(LoadModule, HeaderSizeMovesTheFirstPattern) {
    // Shorter than the usual 276, the header ends inside the order table and the pattern follows there.
    for (const uint32_t headerSize : {276u, 300u, 100u}) {
        xmb::Module m;
        m.headerSize = headerSize;
        m.patterns.emplace_back();
        m.patterns[0].rows = 2;
        // The cell is in row 1, channel 3, so with four channels it is found at index 1 * 4 + 3 =
        // 7. A pattern read from the wrong offset would not have note 12 there.
        xmb::setCell(m.patterns[0], m.channels, 1, 3, {12, 0, 0, 0, 0});
        ModulePtr song = loadModuleFromBytes(xmb::build(m));
        ASSERT_TRUE(song) << headerSize;
        EXPECT_EQ(song->patterns[0].rowCount, 2) << headerSize;
        EXPECT_EQ(song->patterns[0].cells[1 * 4 + 3].note, 12) << headerSize;
    }
}

TEST(LoadModule, PackedCellFormsAndValueMapping) {
    xmb::Module m;
    m.channels = 2;
    m.patterns.emplace_back();
    xmb::Pattern& p = m.patterns[0];
    // Two channels and three rows make six cells, and the packed bytes below must describe exactly
    // that many.
    p.rows = 3;
    // Row 0: a cell of 128 alone, then a plain five-byte cell. Row 1: key off and an instrument over 128.
    // Then the volume, effect and parameter bits, a note with the ignored bits 5 and 6 set, an instrument.
    p.packedData = std::vector<uint8_t>{0x80, 50,   3,    0x40, 0x0C, 0x07, 0x83, 97, 200,
                                        0x9C, 0x20, 0x0F, 0x33, 0xE1, 1,    0x82, 128};
    ModulePtr song = loadModuleFromBytes(xmb::build(m));
    ASSERT_TRUE(song);
    const PatternCell* c = song->patterns[0].cells;
    auto fields = [](const PatternCell& cell) {
        return std::vector<int>{cell.note, cell.instrument, cell.volumeColumn, cell.effect, cell.effectParam};
    };
    // The byte 0x80 has the packed bit but no field bits, so the cell takes one byte and stays
    // zero.
    EXPECT_EQ(fields(c[0]), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(fields(c[1]), (std::vector<int>{50, 3, 0x40, 0x0C, 0x07}));
    // 0x83 announces a note and an instrument. Note 97 is the key off, and instrument 200 is above
    // 128 and becomes 0.
    EXPECT_EQ(fields(c[2]), (std::vector<int>{KeyOffNote, 0, 0, 0, 0}));
    // 0x9C is 0x80 + 0x10 + 0x08 + 0x04: parameter, effect and volume follow, stored in the order
    // volume, effect, parameter.
    EXPECT_EQ(fields(c[3]), (std::vector<int>{0, 0, 0x20, 0x0F, 0x33}));
    // 0xE1 has bit 0 set for the note. Bits 5 and 6 must not consume bytes, or the last cell would
    // be misread.
    EXPECT_EQ(fields(c[4]), (std::vector<int>{1, 0, 0, 0, 0}));
    // 128 is kept, which fixes the upper limit from the inside.
    EXPECT_EQ(fields(c[5]), (std::vector<int>{0, 128, 0, 0, 0}));
}

TEST(LoadModule, PackedSizeZeroReadsNoDataAndTheNextPatternFollowsItsHeader) {
    xmb::Module m;
    m.orders = {0, 1};
    m.patterns.resize(2);
    m.patterns[0].rows = 16; // no cells: written with packed size 0
    m.patterns[1].rows = 1;
    xmb::setCell(m.patterns[1], m.channels, 0, 0, {60, 0, 0, 0, 0});
    ModulePtr song = loadModuleFromBytes(xmb::build(m));
    ASSERT_TRUE(song);
    EXPECT_EQ(song->patterns[0].rowCount, 16);
    for (int i = 0; i < 16 * 4; ++i) EXPECT_EQ(song->patterns[0].cells[i].note, 0);
    // Note 60 turns up only if the reader took no data bytes for the first pattern.
    EXPECT_EQ(song->patterns[1].cells[0].note, 60);
}

TEST(LoadModule, OrdersNamingMissingPatternsGetEmptyPatternsOfSixtyFourRows) {
    xmb::Module m;
    // The highest order is 30, so 31 slots are needed although the file holds 21 patterns. Slots
    // 21 to 30 have to be made up.
    m.orders = {0, 30, 2};
    m.orders.resize(40, 0);
    // If this entry counted, the song would need 100 slots.
    m.orders[35] = 99; // past the song length: does not count
    m.songLength = 3;
    m.patterns.resize(21);
    ModulePtr song = loadModuleFromBytes(xmb::build(m));
    ASSERT_TRUE(song);
    EXPECT_EQ(song->orderedPatternCount, 31);
    EXPECT_EQ(song->patternSlotCount, 31);
    for (int p = 21; p <= 30; ++p) {
        ASSERT_NE(song->patterns[p].cells, nullptr);
        EXPECT_EQ(song->patterns[p].rowCount, 64);
    }
}

TEST(LoadModule, InstrumentWithoutSamplesIsEmptyAndTheNextStartsAfterItsHeader) {
    xmb::Module m;
    m.patterns.emplace_back();
    xmb::Instrument empty;
    // The sample count ends at byte 29, and 29 + 11 = 40. The next instrument must be looked for
    // at the declared size, not straight after the count.
    empty.headerSize = 40; // 11 bytes of padding past the sample count
    m.instruments.push_back(empty);
    m.instruments.push_back(xmb::instrumentWith({xmb::Sample{.frames = {5}}}));
    m.instruments[1].fadeout = 0x8001;
    m.instruments[1].vibratoDepth = 9;
    m.instruments[1].keymap[10] = 3;
    ModulePtr song = loadModuleFromBytes(xmb::build(m));
    ASSERT_TRUE(song);
    const Instrument& first = song->instruments[0];
    EXPECT_EQ(first.sampleCount, 0);
    // An unused slot points to the shared emptySample rather than being null, so a slot can be
    // dereferenced without a check.
    for (Sample* slot : first.samples) EXPECT_EQ(slot, &emptySample);
    // Nothing past the sample count is read: the next instrument's bytes lie within reach of such a read.
    for (uint8_t slot : first.keymap) EXPECT_EQ(slot, 0);
    EXPECT_EQ(first.volumePointCount + first.panningPointCount + first.vibratoType + first.vibratoRate, 0);
    EXPECT_EQ(first.fadeout, 0);
    const Instrument& second = song->instruments[1];
    ASSERT_EQ(second.sampleCount, 1);
    // 8-bit frames are widened to 16 bits by a factor of 256, so 5 becomes 1280.
    EXPECT_EQ(second.samples[0]->data[0], 5 * 256);
    EXPECT_EQ(second.samples[1], &emptySample);
    // 0x8001 * 2 is 0x10002, and the low 16 bits of that are 0x0002.
    EXPECT_EQ(second.fadeout, 0x0002); // doubled within 16 bits
    EXPECT_EQ(second.vibratoDepth, 9);
    EXPECT_EQ(second.keymap[10], 3);
}

TEST(LoadModule, InstrumentWithSeventeenSamplesKeepsSixteenAndTheNextInstrumentFollows) {
    xmb::Module m = oneSampleSong(xmb::Sample{.frames = {1, 2}});
    m.instruments.push_back(m.instruments[0]);
    // One sample more than an instrument can hold. The surplus one still has a header and frames
    // in the file, and both must be stepped over.
    m.instruments[1].samples.assign(17, xmb::Sample{.frames = {3, 4}});
    m.instruments.push_back(xmb::instrumentWith({xmb::Sample{.frames = {6}}}));
    ModulePtr song = loadModuleFromBytes(xmb::build(m));
    ASSERT_TRUE(song);
    EXPECT_EQ(song->instruments[1].sampleCount, 16);
    // The value 6 is found only if the seventeenth sample was skipped and not just ignored.
    EXPECT_EQ(song->instruments[2].samples[0]->data[0], 6 * 256);
    m.instruments[1].samples.resize(16); // the limit itself is fine
    EXPECT_TRUE(loadModuleFromBytes(xmb::build(m)));
}

TEST(LoadModule, EnvelopesAndSampleHeaderFieldsAsStored) {
    xmb::Sample s{.frames = {1, 2, 3, 4}, .volume = 40, .finetune = -16, .panning = 200, .relativeNote = -12};
    xmb::Module m = oneSampleSong(s);
    xmb::Envelope& v = m.instruments[0].volumeEnvelope;
    v.points = {{0, 64}, {10, 32}, {20, 0}};
    v.sustainPoint = 1;
    v.flags = EnvelopeOn | EnvelopeSustain;
    m.instruments[0].panningEnvelope.points = {{0, 32}};
    m.instruments[0].panningEnvelope.flags = EnvelopeOn; // one point: turned off
    ModulePtr song = loadModuleFromBytes(xmb::build(m));
    ASSERT_TRUE(song);
    const Instrument& in = song->instruments[0];
    EXPECT_EQ(in.volumePointCount, 3);
    EXPECT_EQ(in.volumeEnvelopePoints[1].tick, 10);
    EXPECT_EQ(in.volumeEnvelopePoints[1].value, 32);
    EXPECT_EQ(in.volumeSustainPoint, 1);
    EXPECT_EQ(in.volumeEnvelopeFlags, EnvelopeOn | EnvelopeSustain);
    EXPECT_EQ(in.panningEnvelopeFlags, 0);
    const Sample& sample = firstSample(*song);
    EXPECT_EQ(sample.volume, 40);
    EXPECT_EQ(sample.finetune, -16);
    EXPECT_EQ(sample.panning, 200);
    EXPECT_EQ(sample.relativeNote, -12);
    // The frames were stored as 8-bit; the field describes the widened data in memory.
    EXPECT_EQ(sample.bitsPerSample, 16);
}

// A sample loader that writes plain values and records what it was asked for.
struct LoaderCall {
    int32_t byteCount, bits, instrument, slot;
};
std::vector<LoaderCall> loaderCalls;
// Fills the buffer with 1, 2, 3 and so on, a pattern that looks different when summed as deltas or
// read in the wrong byte order.
int32_t plainSampleLoader(void* buffer, int32_t byteCount, int32_t bits, int32_t instrument, int32_t slot) {
    loaderCalls.push_back({byteCount, bits, instrument, slot});
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (int32_t i = 0; i < byteCount; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    return 0;
}

TEST(LoadModule, SampleLoaderSuppliesPlainFramesAndTheStreamStaysInStep) {
    xmb::Module m;
    m.patterns.emplace_back();
    m.instruments.push_back(xmb::instrumentWith({xmb::Sample{.frames = {9, 9, 9}}, xmb::Sample{},
                                                 xmb::Sample{.frames = {7, 7}, .sixteenBit = true}}));
    m.instruments.push_back(xmb::instrumentWith({xmb::Sample{.frames = {1}, .volume = 33}}));
    // The list is shared by the file, so calls from an earlier load must not be counted.
    loaderCalls.clear();
    ModulePtr song = loadModuleFromBytes(xmb::build(m), plainSampleLoader);
    ASSERT_TRUE(song);
    ASSERT_EQ(loaderCalls.size(), 3u); // not for the empty sample
    EXPECT_EQ(loaderCalls[0].byteCount, 3);
    EXPECT_EQ(loaderCalls[0].bits, 8);
    // The size is in bytes: two 16-bit frames make 4.
    EXPECT_EQ(loaderCalls[1].byteCount, 4);
    EXPECT_EQ(loaderCalls[1].bits, 16);
    EXPECT_EQ(loaderCalls[1].slot, 2);
    EXPECT_EQ(loaderCalls[2].instrument, 1);
    EXPECT_EQ(song->sampleLoader, plainSampleLoader);
    const Instrument& first = song->instruments[0];
    // The third byte is 3, giving 768. Summed as deltas it would be 1 + 2 + 3 = 6, giving 1536.
    EXPECT_EQ(first.samples[0]->data[2], 3 * 256);          // plain, widened, not delta-summed
    // The second frame is made of bytes 3 and 4, low byte first.
    EXPECT_EQ(first.samples[2]->data[1], 0x0403);           // 16-bit little-endian, plain
    EXPECT_EQ(song->instruments[1].samples[0]->volume, 33); // read after the skipped frames
}

} // namespace
