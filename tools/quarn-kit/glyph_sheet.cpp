#include "tools/quarn-kit/glyph_sheet.h"

#include "assets/glyph_set.h"
#include "tools/quarn-kit/picture_conversion.h"
#include "tools/quarn-kit/picture_input.h"

namespace {

constexpr uint8_t CellShade = KeyThreshold - 4; // every other cell's background: visible, still keyed
constexpr size_t BmpFileSizeOffset = 2;         // the file header's little-endian size field

int glyphWidth(int index) {
    return isWideGlyph(GlyphSet[index]) ? WideGlyphWidth : GlyphWidth;
}

} // namespace

int glyphSheetWidth() {
    int width = 0;
    for (int i = 0; i < GlyphSetSize; ++i) width += glyphWidth(i);
    return width;
}

bool splitGlyphSheet(const RgbImage& sheet, std::vector<RgbImage>& glyphs, std::string& errorText) {
    errorText = sizeError(sheet, glyphSheetWidth(), GlyphHeight);
    if (!errorText.empty()) return false;
    glyphs.clear();
    for (int i = 0, left = 0; i < GlyphSetSize; left += glyphWidth(i), ++i) {
        RgbImage glyph = makeImage(glyphWidth(i), GlyphHeight);
        for (int y = 0; y < GlyphHeight; ++y) {
            for (int x = 0; x < glyph.width; ++x) pixelAt(glyph, x, y) = pixelAt(sheet, left + x, y);
        }
        glyphs.push_back(glyph);
    }
    return true;
}

RgbImage joinGlyphSheet(const std::vector<RgbImage>& glyphs) {
    RgbImage sheet = makeImage(glyphSheetWidth(), GlyphHeight);
    for (int i = 0, left = 0; i < GlyphSetSize && i < static_cast<int>(glyphs.size());
         left += glyphWidth(i), ++i) {
        const Rgb background = i % 2 ? Rgb{CellShade, CellShade, CellShade} : Rgb{};
        for (int y = 0; y < GlyphHeight && y < glyphs[i].height; ++y) {
            for (int x = 0; x < glyphWidth(i) && x < glyphs[i].width; ++x) {
                const Rgb c = pixelAt(glyphs[i], x, y);
                pixelAt(sheet, left + x, y) = c == Rgb{} ? background : c;
            }
        }
    }
    return sheet;
}

bool glyphTemplate(const std::vector<uint8_t>& pack, RgbImage& sheet, std::string& errorText) {
    std::vector<RgbImage> glyphs;
    size_t offset = 0;
    // The pack holds the glyph files back to back; each file's header gives its length.
    for (int i = 0; i < GlyphSetSize; ++i) {
        size_t length = 0;
        if (pack.size() - offset >= BmpFileSizeOffset + 4) {
            const uint8_t* field = pack.data() + offset + BmpFileSizeOffset;
            length =
                size_t{field[0]} | size_t{field[1]} << 8 | size_t{field[2]} << 16 | size_t{field[3]} << 24;
        }
        RgbImage glyph;
        if (length == 0 || length > pack.size() - offset ||
            !decodePicture(std::vector<uint8_t>(pack.begin() + offset, pack.begin() + offset + length), glyph,
                           errorText)) {
            errorText = "the glyph pack holds no readable picture for glyph " + std::to_string(i + 1);
            return false;
        }
        glyphs.push_back(glyph);
        offset += length;
    }
    sheet = joinGlyphSheet(glyphs);
    return true;
}
