// The characters that have a glyph, in the order the glyphs are embedded and loaded.
#pragma once

inline constexpr char GlyphSet[] = " abcdefghijklmnopqrstuvwxyz0123456789:'(),-.\"/!?";
inline constexpr int GlyphSetSize = sizeof(GlyphSet) - 1;
// Glyph pictures are this wide and high; the wide characters one pixel wider.
inline constexpr int GlyphWidth = 17;
inline constexpr int WideGlyphWidth = 18;
inline constexpr int GlyphHeight = 22;

// Whether the character's glyph is the wider one.
constexpr bool isWideGlyph(char c) {
    return c == 'w' || c == '8' || c == ')';
}
