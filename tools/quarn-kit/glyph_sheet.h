// A glyph sheet: the 48 glyphs side by side in one row, in load order, with no gaps.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "assets/generator/image.h"

// The sheet's width: every glyph's width added up.
int glyphSheetWidth();
// Cuts the sheet into the glyphs in load order; false with errorText naming the size wanted.
bool splitGlyphSheet(const RgbImage& sheet, std::vector<RgbImage>& glyphs, std::string& errorText);
// The glyphs back in one sheet, each glyph's background (black) shaded apart from its neighbours' with a
// near-black below the key threshold, so that the template shows the cells and still reads back unchanged.
RgbImage joinGlyphSheet(const std::vector<RgbImage>& glyphs);
// The template sheet of the glyphs in a glyph pack (the embedded glyphs.bin), for a group to paint over;
// false with errorText when the pack does not hold 48 readable glyph pictures.
bool glyphTemplate(const std::vector<uint8_t>& pack, RgbImage& sheet, std::string& errorText);
