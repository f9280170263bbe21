// A glyph sheet: the glyphs side by side in one row, in load order, with no gaps. The 48 of the glyph set
// come first; a release may add up to 48 more, naming their characters with --charset.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "assets/generator/image.h"

inline constexpr int MaxGlyphCellWidth = 64;

// The sheet's width in its usual layout: the 48 at their widths, then every extra glyph 17 wide.
int glyphSheetWidth(int cells = 48);
// Empty when a sheet of width x height can hold cells glyphs: the usual layout, or cells of one width side
// by side, 22 high; else the error naming the sizes wanted.
std::string glyphSheetSizeError(int width, int height, int cells);
// Cuts the sheet into its cells glyphs in load order; false with errorText naming the size wanted.
bool splitGlyphSheet(const RgbImage& sheet, int cells, std::vector<RgbImage>& glyphs, std::string& errorText);
// The glyphs back in one sheet of the usual layout, each glyph's background (black) shaded apart from its
// neighbours' with a near-black below the key threshold, so that the template shows the cells and still
// reads back unchanged.
RgbImage joinGlyphSheet(const std::vector<RgbImage>& glyphs);
// The template sheet of the glyphs in a glyph pack (the embedded glyphs.bin) with extraCells empty cells
// after them, for a group to paint over; false with errorText when the pack does not hold 48 readable glyph
// pictures.
bool glyphTemplate(const std::vector<uint8_t>& pack, int extraCells, RgbImage& sheet, std::string& errorText);
