/*
 * Cuts a one-row glyph sheet into separate pictures and joins pictures back into such a row.
 * splitGlyphSheet accepts the usual layout, with its wide and narrow cells, or cells of one equal
 * width, while joinGlyphSheet writes the usual layout alone. glyphTemplate reads the pictures out
 * of a pack, adds empty ones and hands them to joinGlyphSheet. Cell positions come from summing
 * the widths before them, so every loop must use the same glyphWidth.
 */
#include "tools/quarn-kit/glyph_sheet.h"

#include "assets/embedded_assets.h"
#include "assets/glyph_set.h"
#include "tools/quarn-kit/picture_conversion.h"
#include "tools/quarn-kit/picture_input.h"

namespace {

constexpr uint8_t CellShade = KeyThreshold - 4; // every other cell's background: visible, still keyed
constexpr size_t BmpFileSizeOffset = 2;         // the file header's little-endian size field

// The width of cell index in the usual layout.
int glyphWidth(int index) {
    // The index is tested first because extra cells have no entry in GlyphSet; they get the narrow
    // width.
    return index < GlyphSetSize && isWideGlyph(GlyphSet[index]) ? WideGlyphWidth : GlyphWidth;
}

} // namespace

int glyphSheetWidth(int cells) {
    int width = 0;
    for (int i = 0; i < cells; ++i) width += glyphWidth(i);
    return width;
}

std::string glyphSheetSizeError(int width, int height, int cells) {
    // cells must not be zero, as it divides here. For 48 cells, a width of 960 passes as 48 cells
    // of 20.
    const bool evenCells = width % cells == 0 && width / cells <= MaxGlyphCellWidth;
    if (height == GlyphHeight && (width == glyphSheetWidth(cells) || evenCells)) return {};
    std::string wanted = "it must be " + std::to_string(glyphSheetWidth(cells)) + " x " +
                         std::to_string(GlyphHeight) + " (pictures are not scaled)";
    if (cells > GlyphSetSize)
        wanted = "it must be " + std::to_string(glyphSheetWidth(cells)) + " x " +
                 std::to_string(GlyphHeight) + " (the 48 glyphs, then " +
                 std::to_string(cells - GlyphSetSize) + " cells " + std::to_string(GlyphWidth) +
                 " wide) or " + std::to_string(cells) + " cells of one width side by side, " +
                 std::to_string(GlyphHeight) + " high (pictures are not scaled)";
    return "is " + std::to_string(width) + " x " + std::to_string(height) + " pixels; " + wanted;
}

bool splitGlyphSheet(const RgbImage& sheet, int cells, std::vector<RgbImage>& glyphs,
                     std::string& errorText) {
    errorText = glyphSheetSizeError(sheet.width, sheet.height, cells);
    if (!errorText.empty()) return false;
    // The usual layout is tried first, so a width that fits both layouts is cut at the usual
    // widths.
    const bool usualLayout = sheet.width == glyphSheetWidth(cells);
    glyphs.clear();
    for (int i = 0, left = 0; i < cells; ++i) {
        const int width = usualLayout ? glyphWidth(i) : sheet.width / cells;
        RgbImage glyph = makeImage(width, GlyphHeight);
        for (int y = 0; y < GlyphHeight; ++y) {
            for (int x = 0; x < width; ++x) pixelAt(glyph, x, y) = pixelAt(sheet, left + x, y);
        }
        glyphs.push_back(glyph);
        left += width;
    }
    return true;
}

RgbImage joinGlyphSheet(const std::vector<RgbImage>& glyphs) {
    const int cells = static_cast<int>(glyphs.size());
    RgbImage sheet = makeImage(glyphSheetWidth(cells), GlyphHeight);
    // left must advance before i does, as it needs the width of the cell just drawn.
    for (int i = 0, left = 0; i < cells; left += glyphWidth(i), ++i) {
        const Rgb background = i % 2 ? Rgb{CellShade, CellShade, CellShade} : Rgb{};
        for (int y = 0; y < GlyphHeight; ++y) {
            for (int x = 0; x < glyphWidth(i); ++x) {
                // A glyph smaller than its cell is filled up with background, and one larger is
                // cropped at the right and the bottom.
                const bool inside = y < glyphs[i].height && x < glyphs[i].width;
                const Rgb c = inside ? pixelAt(glyphs[i], x, y) : Rgb{};
                // Only pure black is swapped for the shade; other dark pixels stay as painted.
                pixelAt(sheet, left + x, y) = c == Rgb{} ? background : c;
            }
        }
    }
    return sheet;
}

bool glyphTemplate(const std::vector<uint8_t>& pack, int extraCells, RgbImage& sheet,
                   std::string& errorText) {
    std::vector<RgbImage> glyphs;
    size_t offset = 0;
    // The pack holds the glyph files back to back; each file's header gives its length.
    for (int i = 0; i < GlyphSetSize; ++i) {
        size_t length = 0;
        // The size field ends six bytes into a file, so at least that many must remain. The
        // subtraction cannot wrap, because offset only grows by lengths already checked against
        // what is left.
        if (pack.size() - offset >= BmpFileSizeOffset + 4) {
            const uint8_t* field = pack.data() + offset + BmpFileSizeOffset;
            length =
                size_t{field[0]} | size_t{field[1]} << 8 | size_t{field[2]} << 16 | size_t{field[3]} << 24;
        }
        RgbImage glyph;
        // The length is checked before the iterators are formed, so the copy stays inside the
        // pack; a zero length would never move on to the next file.
        if (length == 0 || length > pack.size() - offset ||
            !decodePicture(std::vector<uint8_t>(pack.begin() + offset, pack.begin() + offset + length), glyph,
                           errorText)) {
            // This replaces the decoder's own message, so that the text names the glyph, counted
            // from 1.
            errorText = "the glyph pack holds no readable picture for glyph " + std::to_string(i + 1);
            return false;
        }
        glyphs.push_back(glyph);
        offset += length;
    }
    glyphs.resize(glyphs.size() + static_cast<size_t>(extraCells)); // empty cells to paint
    sheet = joinGlyphSheet(glyphs);
    return true;
}
