// One input of a release turned into the bytes of the file the intro embeds in its place.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Each reads the file at path, checks it and converts it; false with errorText (one line) when it cannot
// serve. Pictures must have their exact size and turn dark pixels into the key colour.
// The title: 640 x 169, written 16-bit 5-5-5.
bool convertTitle(const std::string& path, std::vector<uint8_t>& bytes, std::string& errorText);
// The logo: 67 x 21, quantised to a 256-entry palette, written 8-bit.
bool convertLogo(const std::string& path, std::vector<uint8_t>& bytes, std::string& errorText);
// The smoke texture: 64 x 64, written 24-bit.
bool convertSmoke(const std::string& path, std::vector<uint8_t>& bytes, std::string& errorText);
// The glyph sheet: one row of the 48 glyphs in load order, each quantised and written 8-bit, packed.
bool convertGlyphSheet(const std::string& path, std::vector<uint8_t>& bytes, std::string& errorText);
// The scroll text: a UTF-8 message of glyph characters, in the scroll text's form with its zero.
bool convertText(const std::string& path, std::vector<uint8_t>& bytes, std::string& errorText);
