// The module name and instrument names read from XM bytes, which the loader passes over.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"
#include "player/loading/module_texts.h"
#include "tests/support/module_loading.h"
#include "tests/support/xm_builder.h"
#include "tests/support/xm_layouts.h"

namespace {

using testing_support::loadModuleFromBytes;

// Every frame holds the same value because the names, widths and sizes are what these tests look
// at. The frame count and width decide how many bytes the walk must step over: 300 8-bit frames
// take 300 bytes, 77 16-bit frames take 154.
xmb::Sample sampleOf(size_t frames, bool sixteenBit) {
    xmb::Sample sample;
    sample.frames.assign(frames, 3);
    sample.sixteenBit = sixteenBit;
    return sample;
}

// Patterns with and without data, and instruments without samples, with 8- and 16-bit samples and with
// a header larger than its fields: every way the walk from one name to the next can go.
xmb::Module namedSong() {
    xmb::Module song;
    song.name = "Night Drive";
    song.trackerName = "tracker 2";
    song.orders = {0, 1, 2};
    song.patterns.resize(3);
    // The cell goes to row 5, channel 2. Pattern 1 gets no cells at all, so a pattern without data
    // lies between two that have some.
    xmb::setCell(song.patterns[0], song.channels, 5, 2, {49, 1, 0, 0x0C, 0x20});
    song.patterns[2].packCells = false;
    xmb::setCell(song.patterns[2], song.channels, 63, 3, {50, 2, 0, 0, 0});
    xmb::Instrument lead = xmb::instrumentWith({sampleOf(300, false), sampleOf(77, true)});
    lead.name = "Lead";
    xmb::Instrument empty;
    empty.name = "nothing here";
    xmb::Instrument bass = xmb::instrumentWith({sampleOf(1001, true)});
    bass.name = "Bass 22 characters lo";
    // The fields of an instrument with samples take 241 bytes, so 400 leaves 159 bytes of padding.
    // The name "last" is found only if the walk steps by the stored size and not by a fixed one.
    bass.headerSize = 400;
    xmb::Instrument last = xmb::instrumentWith({sampleOf(5, false)});
    last.name = "last";
    song.instruments = {lead, empty, bass, last};
    return song;
}

// In the order of song.instruments in namedSong. The instrument without samples keeps its place,
// so "last" is at index 3; a change to the names there must be made here too.
const std::vector<std::string> namedSongInstruments = {"Lead", "nothing here", "Bass 22 characters lo",
                                                       "last"};

// The bytes of song written in the layout of case c.
std::vector<uint8_t> inLayout(xmb::Module song, const testing_support::XmLayoutCase& c) {
    // The song was passed by value, so the caller can hand the same module over for each layout in
    // turn.
    song.version = c.version;
    song.instrumentsFirst = c.instrumentsFirst;
    return xmb::build(song);
}

TEST(ModuleTexts, TitleTrackerAndEveryInstrumentNameOfAModuleTheLoaderAccepts) {
    const std::vector<uint8_t> bytes = xmb::build(namedSong());
    ASSERT_TRUE(loadModuleFromBytes(bytes)); // a module the player takes, so the layout is the loader's
    const ModuleTexts texts = readModuleTexts(bytes.data(), bytes.size());
    EXPECT_EQ(texts.title, "Night Drive");
    EXPECT_EQ(texts.tracker, "tracker 2");
    EXPECT_EQ(texts.instrumentNames, namedSongInstruments);
}

TEST(ModuleTexts, SampleNamesAndStoredWidthsFollowEveryLayoutWithTheChosenDecoding) {
    xmb::Module song = namedSong();
    // Byte 0x84 is not printable ASCII: the default decoding shows it as a question mark, the
    // numbers decoder below as 132.
    song.instruments[0].samples[0].name = "lead \x84";
    song.instruments[0].samples[1].name = "lead hi";
    song.instruments[3].samples[0].name = "tail";
    // Byte values shown as their numbers, so that the decoder's part is seen.
    const TextDecoder numbers = [](const uint8_t* bytes, size_t length) {
        std::string text;
        // Stops at the first zero or at the field's length, whichever comes first, so the padding
        // after a name adds no numbers.
        for (size_t i = 0; i < length && bytes[i] != 0; ++i) text += std::to_string(bytes[i]) + ".";
        return text;
    };
    for (const testing_support::XmLayoutCase& c : testing_support::xmLayoutCases) {
        SCOPED_TRACE(c.label);
        const std::vector<uint8_t> bytes = inLayout(song, c);
        ASSERT_TRUE(loadModuleFromBytes(bytes));
        const ModuleTexts texts = readModuleTexts(bytes.data(), bytes.size());
        EXPECT_EQ(texts.version, c.version);
        // One list for each instrument, the empty one included. The size is asserted because the
        // lines below index into the lists.
        ASSERT_EQ(texts.samples.size(), 4u);
        ASSERT_EQ(texts.samples[0].size(), 2u);
        EXPECT_EQ(texts.samples[0][0].name, "lead ?");
        // This is the width in the file. The loader widens 8-bit frames to 16 bits, so a loaded
        // Sample could not tell the two apart.
        EXPECT_EQ(texts.samples[0][0].storedBits, 8);
        EXPECT_EQ(texts.samples[0][1].name, "lead hi");
        EXPECT_EQ(texts.samples[0][1].storedBits, 16);
        EXPECT_TRUE(texts.samples[1].empty());
        ASSERT_EQ(texts.samples[3].size(), 1u);
        EXPECT_EQ(texts.samples[3][0].name, "tail");
        const ModuleTexts decoded = readModuleTexts(bytes.data(), bytes.size(), numbers);
        EXPECT_EQ(decoded.samples[0][0].name, "108.101.97.100.32.132.");
        // The decoder passed in is applied to instrument names as well as sample names: 108, 97,
        // 115, 116 spell "last".
        EXPECT_EQ(decoded.instrumentNames[3], "108.97.115.116.");
    }
}

TEST(ModuleTexts, EveryLayoutAndSampleStorageTheLoaderReadsGivesTheSameNames) {
    // An ADPCM sample and an instrument of more than 16 samples change where the next instrument starts.
    xmb::Module varied = namedSong();
    // Packed this way, the 300 frames take the 16 table bytes and half a byte each, 16 + 150 = 166
    // bytes instead of 300.
    varied.instruments[0].samples[0].adpcmTable =
        std::vector<uint8_t>{0, 1, 2, 4, 8, 16, 32, 64, 0xFF, 0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80};
    // The loader keeps only 16 samples of an instrument, but the headers and frames of all 18 have
    // to be passed to reach "last".
    varied.instruments[2].samples.assign(18, sampleOf(33, false));
    for (const testing_support::XmLayoutCase& c : testing_support::xmLayoutCases) {
        SCOPED_TRACE(c.label);
        const std::vector<uint8_t> bytes = inLayout(varied, c);
        ASSERT_TRUE(loadModuleFromBytes(bytes));
        EXPECT_EQ(readModuleTexts(bytes.data(), bytes.size()).instrumentNames, namedSongInstruments);
    }
}

TEST(ModuleTexts, TheEmbeddedModuleHasANameForEachOfItsInstruments) {
    const EmbeddedBytes module = embeddedModule();
    const std::vector<uint8_t> bytes(module.data, module.data + module.size);
    const auto song = loadModuleFromBytes(bytes);
    ASSERT_TRUE(song);
    const ModuleTexts texts = readModuleTexts(bytes.data(), bytes.size());
    // The loader's own count is the reference, so the test holds for whichever module is embedded.
    ASSERT_EQ(static_cast<int32_t>(texts.instrumentNames.size()), song->instrumentCount);
    for (const std::string& name : texts.instrumentNames) EXPECT_FALSE(name.empty());
}

TEST(ModuleTexts, FieldsShowPrintableTextUpToTheirFirstZero) {
    struct Case {
        std::string field;
        std::string shown;
    };
    // The first field gives its length, 7, because a string made from the bare literal would end
    // at the inner zero. Trailing spaces are dropped, and each unprintable byte becomes one
    // question mark, so a two-byte UTF-8 letter gives two. The last field has no zero: its length
    // alone ends it.
    const Case cases[] = {
        {std::string("abc\0def", 7), "abc"},
        {"padded   ", "padded"},
        {"\x01tab\tdel\x7f", "?tab?del?"},
        {"\xC3\xA9t\xC3\xA9", "??t??"},
        {"   ", ""},
        {"exactly the full len", "exactly the full len"},
    };
    for (const Case& c : cases) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.field.data());
        EXPECT_EQ(moduleText(bytes, c.field.size()), c.shown) << c.field;
    }
}

TEST(ModuleTexts, AFileCutAnywhereGivesThePartOfTheTextsItStillHolds) {
    const std::vector<uint8_t> whole = xmb::build(namedSong());
    for (size_t size = 0; size <= whole.size(); ++size) {
        // Its own buffer of exactly size bytes, so that a read past the end is the sanitizer's to see.
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        const ModuleTexts texts = readModuleTexts(cut.data(), cut.size());
        ASSERT_LE(texts.instrumentNames.size(), namedSongInstruments.size()) << size;
        // rfind with position 0 can match only at the start, so a result of 0 means that the text
        // read is a prefix of the full name. A name cut down to nothing passes too.
        for (size_t i = 0; i < texts.instrumentNames.size(); ++i)
            ASSERT_EQ(namedSongInstruments[i].rfind(texts.instrumentNames[i], 0), 0u) << size;
        ASSERT_EQ(std::string("Night Drive").rfind(texts.title, 0), 0u) << size;
    }
    // A null pointer gives no names even when the size claims 100 bytes.
    EXPECT_TRUE(readModuleTexts(nullptr, 100).instrumentNames.empty());
}

TEST(ModuleTexts, SizesPointingFarPastTheEndStopTheWalkThere) {
    struct Case {
        const char* what;
        xmb::Module song;
        size_t names;
    };
    Case cases[] = {{"header size", namedSong(), 0},
                    {"instrument header size", namedSong(), 1},
                    {"more instruments than the file holds", namedSong(), 4}};
    // Close to the top of 32 bits: added to an offset of 60 in 32-bit arithmetic it would wrap
    // round to 44, back inside the file. No instrument is reached, hence 0 names.
    cases[0].song.headerSize = 0xFFFFFFF0u;
    // The name of the first instrument lies before the jump its size asks for, so that one is
    // still read and the other three are not.
    cases[1].song.instruments[0].headerSize = 0xFFFFFFF0u;
    // The count is only a claim: the walk gives the 4 names that are there and ends with the data.
    cases[2].song.instrumentCount = 60000;
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = xmb::build(c.song);
        EXPECT_EQ(readModuleTexts(bytes.data(), bytes.size()).instrumentNames.size(), c.names) << c.what;
    }
}

} // namespace
