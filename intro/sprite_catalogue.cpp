/*
 * Copies the scroll text into the scene and registers the embedded pictures under the sprite
 * numbers that drawing uses. Glyphs are stored under their character codes, so the scroller can
 * use a character of the text directly as a sprite number.
 */
#include "intro/sprite_catalogue.h"

#include <cstring>

#include "assets/embedded_assets.h"
#include "display/quads.h"

namespace {

void loadSprite(int32_t n, EmbeddedBytes image, int32_t mode) {
    loadSpriteFromMemory(n, image.data, image.size, mode);
}

std::string textOf(EmbeddedBytes bytes) {
    if (bytes.data == nullptr) return {};
    const char* text = reinterpret_cast<const char*>(bytes.data);
    // The length stops at the first zero byte or at the given size, so text without a terminator
    // is not read past its end.
    return std::string(text, strnlen(text, bytes.size));
}

} // namespace

void loadAssets(Scene& scene) {
    scene.scrollText = textOf(scrollTextBytes());
    loadSprite(SpriteTitle, titlePictureBmp(), SpriteModeOrdinary);
    loadSprite(SpriteSmokeTexture, smokeTextureBmp(), SpriteModeTexture);
    // The quad sprite refers to the texture by number, so the texture is loaded first.
    createQuadSprite(QuadSmoke, SpriteSmokeTexture);
    loadSprite(SpriteLogo, logoBmp(), SpriteModeOrdinary);
    const EmbeddedGlyph* glyphSet = glyphs();
    // The unsigned cast keeps codes above 127 positive and matches the scroller's own; a null
    // glyph set skips the loop.
    for (int32_t i = 0; glyphSet != nullptr && i < GlyphCount; ++i)
        loadSprite(static_cast<unsigned char>(glyphSet[i].character), glyphSet[i].bitmap, SpriteModeOrdinary);
    const ExtraGlyphs extras = extraGlyphs();
    for (int32_t i = 0; i < extras.count; ++i)
        loadSprite(static_cast<unsigned char>(extras.glyphs[i].character), extras.glyphs[i].bitmap,
                   SpriteModeOrdinary);
}
