// The file variants real trackers write: the 0x0102 layout, ADPCM-packed samples, instruments of more than
// 16 samples, longer pattern headers, packed sizes that end early or late; and the reason every refusal
// gives.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "player/loading/memory_stream.h"
#include "player/loading/module_loader.h"
#include "tests/support/module_invariants.h"
#include "tests/support/module_loading.h"
#include "tests/support/xm_builder.h"
#include "tests/support/xm_layouts.h"

namespace {

using testing_support::loadedModuleViolation;
using testing_support::ModulePtr;

// What one load gave: song is null when the loader refused the bytes, and report.reason then says
// why.
struct Loaded {
    ModulePtr song;
    LoadReport report;
};

Loaded loadReporting(const std::vector<uint8_t>& bytes) {
    Loaded loaded{};
    // The loader returns a raw pointer, which the smart pointer takes over here. The report is
    // filled in by reference, so it can be read after a refusal as well.
    loaded.song.reset(loadModuleFromMemory(bytes.data(), static_cast<int64_t>(bytes.size()), loaded.report));
    return loaded;
}

// Stops at the sample's length, so guard frames are left out. The frames become int to compare
// with lists of products such as -122 * 256.
std::vector<int> framesOf(const Module& song, int instrument, int slot) {
    const Sample& s = *song.instruments[instrument].samples[slot];
    return std::vector<int>(s.data, s.data + s.length);
}

// Two patterns with notes, an instrument of an 8-bit looped and a 16-bit sample, an empty instrument and
// one more sample: enough that any misplaced offset shows in some field.
xmb::Module variedSong() {
    xmb::Module m;
    m.channels = 2;
    m.orders = {1, 0};
    m.patterns.resize(2);
    m.patterns[0].rows = 3;
    xmb::setCell(m.patterns[0], 2, 0, 0, {49, 1, 0x30, 0x0C, 0x20});
    xmb::setCell(m.patterns[0], 2, 2, 1, {97, 0, 0, 0, 0});
    // 256 rows do not fit in one byte, which matters for 0x0102, whose pattern header has 8 bytes
    // of fields instead of 9. The cell in the last row shows that decoding gets all the way there.
    m.patterns[1].rows = 256;
    xmb::setCell(m.patterns[1], 2, 255, 1, {60, 3, 0, 0x0F, 0x03});
    m.instruments.push_back(xmb::instrumentWith(
        {xmb::Sample{.frames = {1, -2, 3, -4}, .loopType = 1, .loopStart = 1, .loopLength = 3, .volume = 33},
         xmb::Sample{.frames = {1000, -1000, 32767}, .sixteenBit = true, .finetune = -5}}));
    // Sends one key to the second sample, so that a misplaced or zeroed keymap shows.
    m.instruments[0].keymap[5] = 1;
    m.instruments.emplace_back();
    m.instruments.push_back(xmb::instrumentWith({xmb::Sample{.frames = {7, 8, 9}, .relativeNote = 12}}));
    return m;
}

// The counterpart of variedSong: a change to one needs the same change in the other. A failed
// ASSERT returns from this function only, so the calling test goes on.
void expectVariedSong(const Module& song) {
    EXPECT_EQ(loadedModuleViolation(song), "");
    ASSERT_EQ(song.patternSlotCount, 2);
    EXPECT_EQ(song.patterns[0].rowCount, 3);
    EXPECT_EQ(song.patterns[1].rowCount, 256);
    const PatternCell& first = song.patterns[0].cells[0];
    EXPECT_EQ(
        (std::vector<int>{first.note, first.instrument, first.volumeColumn, first.effect, first.effectParam}),
        (std::vector<int>{49, 1, 0x30, 0x0C, 0x20}));
    // Cells lie row by row, at row * channels + channel. Row 2, channel 1 of two channels is cell
    // 5, and the stored note 97 there is the key-off.
    EXPECT_EQ(song.patterns[0].cells[2 * 2 + 1].note, KeyOffNote);
    EXPECT_EQ(song.patterns[1].cells[255 * 2 + 1].instrument, 3);
    ASSERT_EQ(song.instrumentCount, 3);
    // The 8-bit frames come back times 256, while the 16-bit ones of the next sample keep their
    // values.
    EXPECT_EQ(framesOf(song, 0, 0), (std::vector<int>{256, -512, 768, -1024}));
    EXPECT_EQ(song.instruments[0].samples[0]->volume, 33);
    EXPECT_EQ(song.instruments[0].samples[0]->loopMode, LoopForward);
    EXPECT_EQ(framesOf(song, 0, 1), (std::vector<int>{1000, -1000, 32767}));
    EXPECT_EQ(song.instruments[0].samples[1]->finetune, -5);
    EXPECT_EQ(song.instruments[0].keymap[5], 1);
    EXPECT_EQ(song.instruments[1].sampleCount, 0);
    EXPECT_EQ(framesOf(song, 2, 0), (std::vector<int>{7 * 256, 8 * 256, 9 * 256}));
    EXPECT_EQ(song.instruments[2].samples[0]->relativeNote, 12);
}

TEST(XmVariants, EachVersionsLayoutLoadsToTheSameRecords) {
    for (const testing_support::XmLayoutCase& c : testing_support::xmLayoutCases) {
        SCOPED_TRACE(c.label);
        xmb::Module m = variedSong();
        m.version = c.version;
        m.instrumentsFirst = c.instrumentsFirst;
        const Loaded loaded = loadReporting(xmb::build(m));
        ASSERT_TRUE(loaded.song) << loaded.report.reason;
        // The report gives the version found in the file, although the loaded records are the same
        // for all layouts.
        EXPECT_EQ(loaded.report.formatVersion, c.version);
        expectVariedSong(*loaded.song);
    }
}

TEST(XmVariants, TheOlderLayoutCutShortStillLoadsWhatItHolds) {
    xmb::Module m = variedSong();
    m.version = 0x0102;
    std::vector<uint8_t> bytes = xmb::build(m);
    bytes.resize(bytes.size() - 2); // into the last sample's frames
    const Loaded loaded = loadReporting(bytes);
    ASSERT_TRUE(loaded.song) << loaded.report.reason;
    EXPECT_EQ(loadedModuleViolation(*loaded.song), "");
    EXPECT_EQ(framesOf(*loaded.song, 0, 1), (std::vector<int>{1000, -1000, 32767}));
    // The sample stored three bytes, for 7, 8 and 9. With two cut off, one frame is left and the
    // length shrinks with it, while the sample before it stays whole.
    EXPECT_EQ(framesOf(*loaded.song, 2, 0), (std::vector<int>{7 * 256}));
}

TEST(XmVariants, AdpcmSamplesDecodeThroughTheirDeltaTable) {
    const std::vector<uint8_t> table = {0,    1,    2,    4,    8,    16,   32,   64,
                                        0xFF, 0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80};
    // Indexes 1, 2, 3, 8, 15 (low nibble first): +1, +2, +4, -1, -128 from 0 gives 1, 3, 7, 6, -122.
    std::vector<uint8_t> stored = table;
    stored.insert(stored.end(), {0x21, 0x83, 0x0F});
    xmb::Module m;
    m.patterns.emplace_back();
    // lengthBytes counts the decoded frames, 5, and not the 19 bytes stored. Five indexes need
    // three bytes, and the high half of the last one goes unused. The plain sample that follows is
    // read correctly only if the loader steps over the stored size.
    m.instruments.push_back(
        xmb::instrumentWith({xmb::Sample{.rawData = stored, .lengthBytes = 5, .adpcmTable = table},
                             xmb::Sample{.frames = {9, 10}},
                             xmb::Sample{.frames = {0, 64, 96, 80, 79, -49},
                                         .loopType = 1,
                                         .loopStart = 2,
                                         .loopLength = 4,
                                         .adpcmTable = table}}));
    const Loaded loaded = loadReporting(xmb::build(m));
    ASSERT_TRUE(loaded.song) << loaded.report.reason;
    EXPECT_EQ(loadedModuleViolation(*loaded.song), "");
    // The last step is 6 - 128 = -122. The deltas are summed as 8-bit values first and widened
    // after that.
    EXPECT_EQ(framesOf(*loaded.song, 0, 0), (std::vector<int>{256, 768, 1792, 1536, -122 * 256}));
    EXPECT_EQ(loaded.song->instruments[0].samples[0]->bitsPerSample, 16);
    // 16 + 3 bytes, not 5: the next sample's frames are found after them.
    EXPECT_EQ(framesOf(*loaded.song, 0, 1), (std::vector<int>{9 * 256, 10 * 256}));
    // Its frames differ by 0, 64, 32, -16, -1 and -128, which are all in the table, so packing
    // loses nothing. The loop ends at 2 + 4 = 6, just past the last frame, and its guard there
    // repeats frame 2.
    const Sample& looped = *loaded.song->instruments[0].samples[2];
    EXPECT_EQ(framesOf(*loaded.song, 0, 2),
              (std::vector<int>{0, 64 * 256, 96 * 256, 80 * 256, 79 * 256, -49 * 256}));
    EXPECT_EQ(looped.data[looped.loopStart + looped.loopLength], 96 * 256); // the loop guard
}

TEST(XmVariants, InstrumentsOfMoreThanSixteenSamplesKeepTheFirstSixteen) {
    for (const uint16_t version : {uint16_t{0x0104}, uint16_t{0x0102}}) {
        SCOPED_TRACE(version);
        xmb::Module m;
        m.version = version;
        m.patterns.emplace_back();
        xmb::Instrument crowded;
        // Each sample holds its own number twice, so a frame read from the wrong sample is
        // recognised by its value.
        for (int16_t k = 0; k < 20; ++k) crowded.samples.push_back(xmb::Sample{.frames = {k, k}});
        crowded.keymap[0] = 15;
        crowded.keymap[1] = 17; // a skipped sample
        // The second instrument lies behind all 20 samples. Its frames come out right only if the
        // loader also steps over the four it drops.
        m.instruments = {crowded, xmb::instrumentWith({xmb::Sample{.frames = {50, 60, 70}}})};
        const Loaded loaded = loadReporting(xmb::build(m));
        ASSERT_TRUE(loaded.song) << loaded.report.reason;
        const Module& song = *loaded.song;
        EXPECT_EQ(loadedModuleViolation(song), "");
        // 20 stored less the 16 kept.
        EXPECT_EQ(loaded.report.droppedSampleCount, 4);
        EXPECT_EQ(song.instruments[0].sampleCount, 16);
        // Slot 15 is the last one kept and still has its own frames.
        EXPECT_EQ(framesOf(song, 0, 15), (std::vector<int>{15 * 256, 15 * 256}));
        EXPECT_EQ(song.instruments[0].keymap[1], 17); // plays the stand-in empty sample
        EXPECT_EQ(framesOf(song, 1, 0), (std::vector<int>{50 * 256, 60 * 256, 70 * 256}));
    }
}

TEST(XmVariants, PatternDataStartAtTheStoredHeaderLength) {
    for (const uint16_t version : {uint16_t{0x0104}, uint16_t{0x0102}}) {
        SCOPED_TRACE(version);
        xmb::Module m = variedSong();
        m.version = version;
        // 12 is 3 bytes more than the 9 bytes of fields in the newer layout and 4 more than the 8
        // in 0x0102. Cell data must be looked for after the stored length; starting right behind
        // the fields would take the padding for cells.
        m.patterns[0].headerLength = 12;
        m.patterns[1].headerLength = 40;
        const Loaded loaded = loadReporting(xmb::build(m));
        ASSERT_TRUE(loaded.song) << loaded.report.reason;
        expectVariedSong(*loaded.song);
    }
}

TEST(XmVariants, CellsAreDecodedOnlyWithinThePackedSize) {
    xmb::Module m;
    m.channels = 2;
    m.orders = {0, 1};
    m.patterns.resize(2);
    // Three cells for a block of four: the fourth is empty and the next pattern follows the three.
    m.patterns[0].rows = 2;
    // 0x81 announces a cell with nothing but a note, so the six bytes make three cells: 10, 11 and
    // 12. Two rows of two channels need four.
    m.patterns[0].packedData = std::vector<uint8_t>{0x81, 10, 0x81, 11, 0x81, 12};
    // Four cells and five bytes the cells do not need: skipped.
    m.patterns[1].rows = 2;
    // 0x80 is a cell without any field. The notes are 20, none, none and 23 in six bytes; the five
    // left over start with 0x81, which would pass for a further cell if decoding went on.
    m.patterns[1].packedData = std::vector<uint8_t>{0x81, 20, 0x80, 0x80, 0x81, 23, 0x81, 1, 2, 3, 4};
    m.instruments.push_back(xmb::instrumentWith({xmb::Sample{.frames = {5, 6}}}));
    const Loaded loaded = loadReporting(xmb::build(m));
    ASSERT_TRUE(loaded.song) << loaded.report.reason;
    const Module& song = *loaded.song;
    std::vector<int> notes;
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 4; ++i) notes.push_back(song.patterns[p].cells[i].note);
    // Four cells of each pattern in turn. The 0 after 12 is the cell without data, and 20 right
    // behind it shows that the second pattern was found in its place.
    EXPECT_EQ(notes, (std::vector<int>{10, 11, 12, 0, 20, 0, 0, 23}));
    EXPECT_EQ(framesOf(song, 0, 0), (std::vector<int>{5 * 256, 6 * 256}));

    // A cell that the packed size cuts in two keeps the fields inside it.
    m.patterns[0].packedData = std::vector<uint8_t>{0x83, 30, 2, 0x81, 31};
    // The size covers 0x83 and 30 only. The flags promise a note and an instrument, but the
    // instrument byte, 2, lies outside, so it stays 0 and the next cell stays empty.
    m.patterns[0].packedSize = 2;
    // With this pattern alone in the song, nothing has to be found behind the shortened data.
    m.patterns.resize(1);
    m.orders = {0};
    m.instruments.clear();
    const Loaded cut = loadReporting(xmb::build(m));
    ASSERT_TRUE(cut.song) << cut.report.reason;
    EXPECT_EQ(cut.song->patterns[0].cells[0].note, 30);
    EXPECT_EQ(cut.song->patterns[0].cells[0].instrument, 0);
    EXPECT_EQ(cut.song->patterns[0].cells[1].note, 0);
}

TEST(XmVariants, TempoAndSpeedAreConfinedToTheTrackersRanges) {
    struct Case {
        uint16_t speed, bpm;
        int expectedSpeed, expectedBpm;
    };
    // Only the upper ends are limited: a speed of 32 becomes 31 and a BPM of 256 becomes 255. A
    // BPM of 20 and zeros in either field come through unchanged, so code that uses these defaults
    // must expect 0.
    const Case cases[] = {
        {6, 32767, 6, 255}, {6, 256, 6, 255},   {6, 255, 6, 255},      {6, 20, 6, 20},   {6, 0, 6, 0},
        {31, 125, 31, 125}, {32, 125, 31, 125}, {65535, 125, 31, 125}, {0, 125, 0, 125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << ", BPM " << c.bpm);
        xmb::Module m;
        m.speed = c.speed;
        m.bpm = c.bpm;
        m.patterns.emplace_back();
        const Loaded loaded = loadReporting(xmb::build(m));
        ASSERT_TRUE(loaded.song) << loaded.report.reason;
        EXPECT_EQ(loaded.song->defaultSpeed, c.expectedSpeed);
        EXPECT_EQ(loaded.song->defaultBpm, c.expectedBpm);
    }
}

TEST(XmVariants, EveryRefusalSaysWhyInOneLine) {
    struct Case {
        const char* label;
        // Applied to a fresh variedSong, which loads without it, so the refusal can only come from
        // this one change.
        std::function<void(xmb::Module&)> change;
        std::string reason;
    };
    // The texts are compared in full. Patterns are numbered from 0 and instruments from 1, so
    // patterns[1] is "pattern 1" but instruments[2] is "instrument 3". The smallest header depends
    // on the content: 241 bytes for an instrument with samples, 29 for one without.
    const Case cases[] = {
        {"version 0x0101", [](xmb::Module& m) { m.version = 0x0101; },
         "XM version 0x0101 is not one this player reads (0x0102 to 0x0104)"},
        {"version 0x0105", [](xmb::Module& m) { m.version = 0x0105; },
         "XM version 0x0105 is not one this player reads (0x0102 to 0x0104)"},
        {"header size 19", [](xmb::Module& m) { m.headerSize = 19; },
         "header size 19 is shorter than the song fields"},
        {"no channels", [](xmb::Module& m) { m.channels = 0; }, "the song has no channels"},
        {"33 channels", [](xmb::Module& m) { m.channels = 33; },
         "the song has 33 channels, more than the 32 this player mixes"},
        {"pattern header of 8 bytes", [](xmb::Module& m) { m.patterns[1].headerLength = 8; },
         "pattern 1: header length 8 is shorter than its 9 fields"},
        {"0x0102 pattern header of 7 bytes",
         [](xmb::Module& m) {
             // This layout needs only 8 bytes, so the 8 refused in the case above would be enough
             // here; 7 is the first length too short.
             m.version = 0x0102;
             m.patterns[0].headerLength = 7;
         },
         "pattern 0: header length 7 is shorter than its 8 fields"},
        {"instrument header pointing back", [](xmb::Module& m) { m.instruments[2].headerSize = 200; },
         "instrument 3: header size 200 is shorter than its 241 fields"},
        {"empty instrument header pointing back", [](xmb::Module& m) { m.instruments[1].headerSize = 4; },
         "instrument 2: header size 4 is shorter than its 29 fields"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        xmb::Module m = variedSong();
        c.change(m);
        const Loaded loaded = loadReporting(xmb::build(m));
        EXPECT_FALSE(loaded.song);
        EXPECT_EQ(std::string(loaded.report.reason), c.reason);
    }
    std::vector<uint8_t> notXm = xmb::build(variedSong());
    // Index 16 is the space that ends the 17-character signature, so the check must cover its
    // whole length.
    notXm[16] = '_';
    EXPECT_EQ(std::string(loadReporting(notXm).report.reason),
              "not an XM module (no \"Extended Module: \" signature)");
    const Loaded good = loadReporting(xmb::build(variedSong()));
    ASSERT_TRUE(good.song);
    // After a successful load the reason is empty text.
    EXPECT_EQ(std::string(good.report.reason), "");
}

} // namespace
