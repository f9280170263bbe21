/*
 * Draws frames of a scene onto the windowless back buffer and probes its pixels, or loads the real
 * pictures and text and checks them against the catalogue. The first test builds its own solid
 * pictures, so each layer has one known colour; the others get theirs from loadAssets or
 * openHeadlessScene. The headless tests use a Scene of their own rather than the fixture's, yet
 * they draw to the same shared back buffer, which is read through pixelAt or backBufferCopy.
 */
#include <gtest/gtest.h>

#include "display/pixel_format.h"
#include "intro/scroller.h"
#include "intro/sprite_catalogue.h"
#include "tests/display/bmp_fixture.h"
#include "tests/intro/scene_fixture.h"

namespace {

TEST_F(SceneTest, LayersTitleGlyphsLogoThenAdditiveSmoke) {
    // A title covering the whole screen so that glyphs can lie over it.
    loadBmp(SpriteTitle, makeSolidBmp(640, 480, 0x000010));
    std::vector<uint32_t> glyph(17 * 22, 0x404040);
    glyph[0] = 0; // a background pixel in the top-left corner
    loadBmp('a', makeBmp(17, 22, 24, glyph));
    loadBmp(SpriteLogo, makeSolidBmp(67, 21, 0x400000));
    loadBmp(SpriteSmokeTexture, makeSolidBmp(64, 64, 0x002000), SpriteModeTexture);
    createQuadSprite(QuadSmoke, SpriteSmokeTexture);

    setUpScroller(scene);
    // Code 0 has no sprite, so only slot 0, set on the next line, draws a glyph.
    for (ScrollGlyph& g : scene.scrollGlyphs) g.glyph = 0;
    scene.scrollGlyphs[0] = ScrollGlyph{102, 'a', 359}; // drawn at (100, 260)
    scene.smokeParticles.fill(SmokeParticle{5000, 0, 1, 50});
    // Each drawn 10 x 10 with its left edge at x + 59, top at y - 1.
    scene.smokeParticles[0] = SmokeParticle{46, 266, 1, 11};  // (105, 265) over the glyph
    scene.smokeParticles[1] = SmokeParticle{541, 466, 1, 11}; // (600, 465) over the logo
    scene.smokeParticles[2] = SmokeParticle{241, 101, 1, 11}; // (300, 100) over the title

    // White is none of the colours expected below, so a pixel the frame failed to paint would be
    // caught.
    fillBackBuffer(255, 255, 255);
    drawSceneFrame(scene);
    // The sums below are plain 16-bit additions, right only because no channel overflows: green
    // 0x40 is 16 in 6 bits and the smoke's 0x20 is 8, giving 24 of 63 with no carry into red.
    const uint16_t title = packRgb565(0, 0, 0x10);
    const uint16_t glyphGrey = packRgb565(0x40, 0x40, 0x40);
    const uint16_t logo = packRgb565(0x40, 0, 0);
    const uint16_t smoke = packRgb565(0, 0x20, 0);
    // Column 573 is where a 67-pixel logo flush with the right edge would begin (640 - 67); the
    // title is expected there, so the logo starts further right.
    const struct {
        int32_t x, y;
        uint16_t expected;
    } probes[] = {
        {50, 50, title},
        {100, 260, title}, // the glyph's keyed background
        {101, 261, glyphGrey},
        {110, 270, static_cast<uint16_t>(glyphGrey + smoke)},
        {605, 470, static_cast<uint16_t>(logo + smoke)},
        {610, 470, logo},
        {639, 479, logo},
        {573, 470, title},
        {305, 105, static_cast<uint16_t>(title + smoke)},
    };
    for (const auto& p : probes) EXPECT_EQ(pixelAt(p.x, p.y), p.expected) << p.x << ", " << p.y;
}

TEST_F(SceneTest, LoadAssetsFillsTheCatalogue) {
    loadAssets(scene);
    const struct {
        int32_t n, width, height, mode;
    } sprites[] = {
        {SpriteTitle, 640, 169, SpriteModeOrdinary}, {SpriteSmokeTexture, 64, 64, SpriteModeTexture},
        {SpriteLogo, 67, 21, SpriteModeOrdinary},    {' ', 17, 22, SpriteModeOrdinary},
        {'a', 17, 22, SpriteModeOrdinary},           {'w', 18, 22, SpriteModeOrdinary},
        {'8', 18, 22, SpriteModeOrdinary},           {')', 18, 22, SpriteModeOrdinary},
        {'?', 17, 22, SpriteModeOrdinary},           {'"', 17, 22, SpriteModeOrdinary}};
    for (const auto& s : sprites) {
        SCOPED_TRACE(s.n);
        const Sprite* sprite = findSprite(s.n);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->width, s.width);
        EXPECT_EQ(sprite->height, s.height);
        EXPECT_EQ(sprite->mode, s.mode);
    }
    int32_t loaded = 0;
    for (int32_t n = 0; n < SpriteCount; ++n) loaded += findSprite(n) != nullptr;
    EXPECT_EQ(loaded, 3 + GlyphCount);
    EXPECT_EQ(findSprite('A'), nullptr);
    EXPECT_EQ(findSprite(0), nullptr);
    EXPECT_EQ(findSprite('@'), nullptr);

    // The message fills 658 characters up to the first marker; the second marker is the last of
    // 3299, at index 3298, which leaves 2639 characters between them.
    ASSERT_EQ(scene.scrollText.size(), 3299u);
    EXPECT_EQ(scene.scrollText.find('@'), 658u);
    EXPECT_EQ(scene.scrollText.back(), '@');

    // The quad sprite exists: one full-size smoke square lights the screen.
    ASSERT_TRUE(beginQuads());
    setQuadBlendFactors(BlendDestinationAlpha, BlendDestinationAlpha);
    resizeQuadSprite(QuadSmoke, 128, 128);
    drawQuadSprite(QuadSmoke, 100, 100, 128);
    endQuads();
    EXPECT_NE(pixelAt(164, 164), 0);
}

TEST_F(SceneTest, HeadlessFramesAreTheSameForTheSameSeed) {
    // Each run opens a new scene with its seed. The lambda returns a value, which is why it uses
    // EXPECT: ASSERT needs a void function.
    const auto framesAfter = [](uint64_t seed, int32_t count) {
        Scene s{};
        EXPECT_TRUE(openHeadlessScene(s, seed));
        for (int32_t i = 0; i < count; ++i) drawSceneFrame(s);
        return backBufferCopy();
    };
    const std::vector<uint16_t> first = framesAfter(2026, 120);
    EXPECT_EQ(framesAfter(2026, 120), first);
    EXPECT_NE(framesAfter(2027, 120), first);
}

TEST_F(SceneTest, WholeSceneShowsTitleGlyphsLogoAndSmoke) {
    Scene s{};
    ASSERT_TRUE(openHeadlessScene(s, 1));
    // A glyph moves 2 pixels a frame and needs 320 frames to cross the screen, so 600 are enough
    // for text to span the band.
    for (int32_t i = 0; i < 600; ++i) drawSceneFrame(s);
    const auto litIn = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        int32_t lit = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) lit += pixelAt(x, y) != 0;
        return lit;
    };
    EXPECT_GT(litIn(0, 0, 640, 169), 640 * 169 / 10);
    EXPECT_GT(litIn(0, 200, 640, 322), 500);          // glyph strokes in the scroller band
    EXPECT_GT(litIn(0, 400, 640, 480), 640 * 80 / 4); // smoke along the bottom
    EXPECT_NE(pixelAt(600, 470), 0);
}

} // namespace
