/*
 * Joins the encoded glyphs without index or separator; the size field in each BMP header tells
 * where the next begins.
 */
#include "assets/generator/glyph_pack.h"
#include "assets/generator/bmp_writer.h"

std::vector<uint8_t> packGlyphs(const std::vector<RgbImage>& glyphs) {
    std::vector<uint8_t> pack;
    for (const RgbImage& glyph : glyphs) {
        const std::vector<uint8_t> bmp = encodeBmp8(glyph);
        // Leaving out one glyph would shift all later ones to the wrong character, so a single
        // failure empties the pack.
        if (bmp.empty()) return {};
        pack.insert(pack.end(), bmp.begin(), bmp.end());
    }
    return pack;
}
