// One input of a release turned into the bytes of the file the intro embeds in its place.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/quarn-kit/glyph_charset.h"

// Each reads the file at path, checks it and converts it; false with errorText (one line) when it cannot
// serve. Pictures must have their exact size, checked from their header before they are decoded, and turn
// dark pixels into the key colour. No file is read past what its content can need.
// The title: 640 x 169, written 16-bit 5-5-5.
bool convertTitle(const std::string& path, std::vector<uint8_t>& bytes, std::string& errorText);
// The logo: 67 x 21, quantised to a 256-entry palette, written 8-bit.
bool convertLogo(const std::string& path, std::vector<uint8_t>& bytes, std::string& errorText);
// The smoke texture: 64 x 64, written 24-bit.
bool convertSmoke(const std::string& path, std::vector<uint8_t>& bytes, std::string& errorText);
// The glyph sheet: one row of the glyphs of characters in their order, each quantised and written 8-bit,
// packed.
bool convertGlyphSheet(const std::string& path, const GlyphCharacters& characters,
                       std::vector<uint8_t>& bytes, std::string& errorText);
// The scroll text: a UTF-8 message of glyph characters, in the scroll text's form with its zero, each
// character as its glyph code. errorText holds one line for each problem.
bool convertText(const std::string& path, const GlyphCharacters& characters, std::vector<uint8_t>& bytes,
                 std::string& errorText);
// The sprite numbers of the glyphs after the 48, one byte each, in their order.
std::vector<uint8_t> extraGlyphCodes(const GlyphCharacters& characters);
// The longest a text file can be whose message still fits: every character four bytes of UTF-8 and a
// byte-order mark before them.
size_t textFileLimit();
