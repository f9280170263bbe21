// The intro's bitmap font: one pattern of '#' (ink) and '.' (paper) per character, capitals for the
// lower-case codes, drawn 1:1 for small text and doubled and shaded for the scroller glyphs.
#pragma once

inline constexpr int FontRows = 10; // nine rows of capitals and one below the baseline

struct FontPattern {
    char character;
    const char* rows[FontRows]; // every row of a pattern has the same length
};

// The pattern of c, or nullptr when the font has none.
const FontPattern* findFontPattern(char c);
// Columns of the pattern.
int patternWidth(const FontPattern& pattern);
// Whether the pattern has ink at (x, y); false outside it.
bool patternInk(const FontPattern& pattern, int x, int y);
