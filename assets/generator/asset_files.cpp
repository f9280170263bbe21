/*
 * Builds every asset in memory by pairing a painter with the encoder for its format, and writes
 * nothing to disk. An encoder that fails yields an empty vector, which is passed on in the entry
 * for the caller to detect.
 */
#include "assets/generator/asset_files.h"
#include "assets/generator/bmp_writer.h"
#include "assets/generator/glyph_art.h"
#include "assets/generator/glyph_pack.h"
#include "assets/generator/logo_art.h"
#include "assets/generator/scroll_text.h"
#include "assets/generator/sine_table.h"
#include "assets/generator/smoke_art.h"
#include "assets/generator/title_art.h"
#include "assets/glyph_set.h"

namespace {

// Keeps the order of GlyphSet, because the pack stores no character codes: a picture is matched to
// its character by position alone.
std::vector<uint8_t> glyphPack() {
    std::vector<RgbImage> glyphs;
    for (int i = 0; i < GlyphSetSize; ++i) glyphs.push_back(renderGlyph(GlyphSet[i]));
    return packGlyphs(glyphs);
}

} // namespace

std::vector<AssetFile> buildAssetFiles() {
    const std::string text = buildScrollText();
    return {
        {"title.bmp", encodeBmp555(renderTitlePicture(), TitleTrailingBytes)},
        {"smoke.bmp", encodeBmp24(renderSmokeTexture())},
        {"logo.bmp", encodeBmp8(renderLogo())},
        {"glyphs.bin", glyphPack()},
        {"scroll_text.txt", std::vector<uint8_t>(text.begin(), text.end())},
        {"sine_table.bin", encodeSineTable()},
    };
}
