// The score's text notation: what each kind of token becomes, and the mistakes it refuses.
#include "assets/music/notation.h"

#include <gtest/gtest.h>

namespace {

// The names a score may use here and the instrument number each stands for; @snare is left out, so
// the mistakes test can use it as an unknown name.
const std::vector<InstrumentName> Names = {{"kick", 1}, {"lead", 12}};

struct TokenCase {
    const char* text;
    // Braced cells below give note, instrument, volume column, effect and effect parameter, in
    // that order.
    XmCell cell;
};

} // namespace

TEST(Notation, EachTokenBecomesItsCell) {
    // Notes count semitones from C-0 = 1, so F#3 is 3 * 12 + 6 + 1 = 43. Volumes are hexadecimal
    // above 0x10: v40 gives 0x10 + 0x40 = 0x50. Effect letters continue the digits, with A as 10
    // and P as 25.
    const TokenCase cases[] = {
        {".", {}},
        {"C-0", {1, 0, 0, 0, 0}},
        {"@lead B-7", {96, 12, 0, 0, 0}},
        {"@lead F#3", {43, 12, 0, 0, 0}},
        {"@lead off", {97, 0, 0, 0, 0}}, // a key-off carries no instrument
        {"@lead A-4@kick", {58, 1, 0, 0, 0}},
        {"@lead .@kick", {0, 1, 0, 0, 0}},
        {"A-4:v40", {58, 0, 0x50, 0, 0}},
        {".:v00", {0, 0, 0x10, 0, 0}},
        {".:u3", {0, 0, 0x73, 0, 0}},
        {".:dF", {0, 0, 0x6F, 0, 0}},
        {".:fu2", {0, 0, 0x92, 0, 0}},
        {".:fd1", {0, 0, 0x81, 0, 0}},
        {".:s6", {0, 0, 0xA6, 0, 0}},
        {".:b4", {0, 0, 0xB4, 0, 0}},
        {".:g8", {0, 0, 0xF8, 0, 0}},
        {"C-4:p3", {49, 0, 0xC3, 0, 0}},
        {".:lA", {0, 0, 0xDA, 0, 0}},
        {".:r4", {0, 0, 0xE4, 0, 0}},
        {".:8C0", {0, 0, 0, 8, 0xC0}},
        {".:P0C", {0, 0, 0, 25, 0x0C}},
        {".:047", {0, 0, 0, 0, 0x47}},
        {".:A0F", {0, 0, 0, 10, 0x0F}},
        {".:E93", {0, 0, 0, 14, 0x93}},
        {".:R35", {0, 0, 0, 27, 0x35}},
        {"C-4:v20:3FF", {49, 0, 0x30, 3, 0xFF}},
    };
    for (const TokenCase& c : cases) {
        const std::vector<XmCell> cells = parseTrack(c.text, Names);
        // Fatal, because the checks below index cells[0].
        ASSERT_EQ(cells.size(), 1u) << c.text;
        EXPECT_EQ(cells[0].note, c.cell.note) << c.text;
        EXPECT_EQ(cells[0].instrument, c.cell.instrument) << c.text;
        EXPECT_EQ(cells[0].volumeColumn, c.cell.volumeColumn) << c.text;
        EXPECT_EQ(cells[0].effect, c.cell.effect) << c.text;
        EXPECT_EQ(cells[0].effectParam, c.cell.effectParam) << c.text;
    }
}

TEST(Notation, BarLinesAndInstrumentTokensAreNotRows) {
    // The second bar line touches its neighbours, so it must separate tokens without a space. Rows
    // 0 to 3 keep kick across the first bar.
    const std::vector<XmCell> cells = parseTrack("@kick C-4 . | . C-4|@lead D-4", Names);
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(cells[0].instrument, 1);
    EXPECT_EQ(cells[3].instrument, 1);
    EXPECT_EQ(cells[4].instrument, 12);
}

TEST(Notation, StarredInstrumentNumbersOnlyTheNextNote) {
    // An instrument attached to a note numbers that note alone, so the fourth C-4 returns to 0;
    // repeating @kick* arms it once more.
    const std::vector<XmCell> cells = parseTrack("@kick* C-4 C-4 C-4@lead C-4 @kick* C-4", Names);
    ASSERT_EQ(cells.size(), 5u);
    const uint8_t expected[] = {1, 0, 12, 0, 1};
    for (size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(cells[i].instrument, expected[i]) << i;
}

TEST(Notation, MistakesAreRefusedByName) {
    // C-8 would number 8 * 12 + 1 = 97, which is the key-off, and v41 is 65, one past the top
    // volume of 64.
    const char* const mistakes[] = {"H-4",  "C-8",   "C4",    "@snare C-4", "C-4:v41", ".:u10", ".:x1",
                                    ".:A0", ".:a0F", ".:AGG", "C-4:",       ".:fz1",   ".:p10", ".:r"};
    for (const char* text : mistakes) EXPECT_THROW(parseTrack(text, Names), NotationError) << text;
}

TEST(Notation, PatternsNeedEveryTrackToFillTheRows) {
    // Each string is one channel's track, but cells are stored row by row: row 1, channel 1 is at
    // 1 * 2 + 1 = 3.
    const XmPattern pattern = buildPattern({"C-4 .", ". D-4"}, 2, Names);
    ASSERT_EQ(pattern.cells.size(), 4u);
    EXPECT_EQ(pattern.cells[0].note, 49); // row 0, channel 0
    EXPECT_EQ(pattern.cells[3].note, 51); // row 1, channel 1
    EXPECT_THROW(buildPattern({"C-4 .", "."}, 2, Names), NotationError);
}
