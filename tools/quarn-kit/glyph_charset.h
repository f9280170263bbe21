// The characters a release's glyph sheet holds: the 48 of the glyph set, then up to 48 the release adds,
// named in UTF-8 by --charset, and the byte each one stands as in the scroll text and the glyph codes.
#pragma once
#include <string>
#include <string_view>

using GlyphCharacters = std::u32string; // the 48 in their order, then the added ones

inline constexpr char32_t InvalidUtf8 = 0xFFFFFFFF;

// The code point at bytes[at], advancing at past it; InvalidUtf8 (at moved one byte) for bytes that are not
// shortest-form UTF-8.
char32_t decodeUtf8(std::string_view bytes, size_t& at);
std::string utf8Of(char32_t c);
std::string utf8Of(const GlyphCharacters& characters);
// "'é' (U+00E9)", a control character or a space by its number alone.
std::string describeCharacter(char32_t c);

// The 48 of the glyph set.
GlyphCharacters glyphSetCharacters();
// Reads the --charset text, the characters added to the 48 (which may come first in their order, as they
// once had to): printable ASCII, Latin-1 letters and signs, and up to 31 characters beyond Latin-1, none
// twice and none of the 48. Empty with characters set, else every reason, one a line, each naming the
// character.
std::string readCharset(const std::string& text, GlyphCharacters& characters);
// The byte character index stands as: its own code for ASCII and Latin-1, except '@', which ends the text
// and so has a glyph under a code no character has; a character beyond Latin-1 takes the next code of
// those free between the two.
unsigned char glyphCode(const GlyphCharacters& characters, size_t index);
// Every character's code in order.
std::string glyphCodes(const GlyphCharacters& characters);
