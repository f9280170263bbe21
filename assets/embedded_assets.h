// The data compiled into the program: pictures, glyphs, scroll text, sine table and the music module.
#pragma once
#include <cstddef>
#include <cstdint>

struct EmbeddedBytes {
    const uint8_t* data;
    size_t size;
};

inline constexpr int GlyphCount = 48;
inline constexpr int MaxExtraGlyphs = 48; // a release's glyphs beyond the 48
inline constexpr int SineTableSize = 360;

// One glyph picture and the character code it is loaded under.
struct EmbeddedGlyph {
    char character;
    EmbeddedBytes bitmap;
};

// The 640 x 169 title picture, a 16-bit (5-5-5) BMP.
EmbeddedBytes titlePictureBmp();
// The 64 x 64 smoke glow texture, a 24-bit BMP.
EmbeddedBytes smokeTextureBmp();
// The 67 x 21 logo, an 8-bit palette BMP.
EmbeddedBytes logoBmp();
// The 48 glyphs in load order.
const EmbeddedGlyph* glyphs();
// The glyphs a release adds after the 48, each under its own code; none for Quarn's own.
struct ExtraGlyphs {
    const EmbeddedGlyph* glyphs;
    int count;
};
ExtraGlyphs extraGlyphs();
// The intro's name: its window title and its messages' caption.
const char* introName();
// The scroll text with its terminating zero byte (size counts the zero).
EmbeddedBytes scrollTextBytes();
// sin(d degrees) rounded to six decimals, d = 0..359.
const float* sineTable();
// The intro's XM module; size 0 while none is embedded.
EmbeddedBytes embeddedModule();
