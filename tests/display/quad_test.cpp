/*
 * Draws textured quads into a 16 x 12 back buffer and checks single pixels, or the whole buffer
 * where nothing may be drawn. A test loads a texture sprite, makes a quad from it and then,
 * between beginQuads and endQuads, picks blend factors, a size and a position. Many tests use the
 * adding blend on a black screen, where the result is the texel itself, so a wrong texel shows as
 * a wrong colour. A quad's size outlives the scene, the blend factors do not.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "display/pixel_format.h"
#include "tests/display/bmp_fixture.h"
#include "tests/display/display_fixture.h"

namespace {

constexpr int32_t Texture = 1;
constexpr int32_t Quad = 10;

class QuadTest : public DisplayTest {
  protected:
    void SetUp() override { resetDisplay(16, 12); }
    // A texture sprite made into quad Quad.
    static void makeQuad(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
        loadBmp(Texture, makeBmp(width, height, 24, pixels), SpriteModeTexture);
        createQuadSprite(Quad, Texture);
    }
    static void drawAdditive(int32_t x, int32_t y, int32_t size) {
        ASSERT_TRUE(beginQuads());
        // Factors have to be set inside the scene, since each scene starts with the source alpha
        // blend. With this pair the expected results are plain sums whatever the alpha, so size
        // can double as the alpha argument: at size 1 the texel is still added in full.
        setQuadBlendFactors(BlendDestinationAlpha, BlendDestinationAlpha);
        resizeQuadSprite(Quad, size, size);
        drawQuadSprite(Quad, x, y, size);
        endQuads();
    }
};

TEST_F(QuadTest, AdditiveBlendAddsEachComponentAndClamps) {
    // The clamping cases catch a carry into the neighbouring component: 0x07E0 + 0x0020 is green
    // 63 + 1, which must stay 63 instead of setting the lowest bit of red.
    const struct {
        uint16_t screen, texel, expected;
    } cases[] = {
        {0x0000, 0x1234, 0x1234}, {0x1234, 0x0000, 0x1234}, {0x0821, 0x0821, 0x1042},
        {0xF800, 0x0800, 0xF800}, {0x07E0, 0x0020, 0x07E0}, {0x001F, 0x0001, 0x001F},
        {0x8410, 0x8410, 0xFFFF}, {0x7BEF, 0x0821, 0x8410}, {0xF81F, 0x07E0, 0xFFFF},
        {0xFFFF, 0xFFFF, 0xFFFF}, {0x7800, 0x7800, 0xF000}, {0x03E0, 0x03E0, 0x07C0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.screen << " + " << c.texel);
        resetDisplay(16, 12);
        // Widens the texel to 0xRRGGBB with zero low bits, so that loading it as a 24-bit image
        // gives back the same 565 value: 0x1234 has red 2, green 17 and blue 20 and becomes
        // 0x1044A0.
        const uint32_t rgb = ((c.texel >> 11) << 19) | (((c.texel >> 5) & 63) << 10) | ((c.texel & 31) << 3);
        makeQuad(1, 1, {rgb});
        fillBackBuffer((c.screen >> 11) << 3, ((c.screen >> 5) & 63) << 2, (c.screen & 31) << 3);
        drawAdditive(2, 3, 1);
        EXPECT_EQ(pixelAt(2, 3), c.expected);
        EXPECT_EQ(pixelAt(3, 3), c.screen);
    }
}

TEST_F(QuadTest, ScalesWithNearestTexels) {
    // 2 x 2 texture doubled: every texel becomes a 2 x 2 block.
    makeQuad(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    drawAdditive(4, 2, 4);
    const uint16_t expectedUp[4][4] = {{0xF800, 0xF800, 0x07E0, 0x07E0},
                                       {0xF800, 0xF800, 0x07E0, 0x07E0},
                                       {0x001F, 0x001F, 0xFFFF, 0xFFFF},
                                       {0x001F, 0x001F, 0xFFFF, 0xFFFF}};
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(pixelAt(4 + x, 2 + y), expectedUp[y][x]) << x << ", " << y;
    EXPECT_EQ(pixelAt(3, 2), 0);
    EXPECT_EQ(pixelAt(8, 2), 0);
    EXPECT_EQ(pixelAt(4, 6), 0);

    // 4 x 1 texture halved: the texels under the two pixel centres, 1 and 3.
    resetDisplay(16, 12);
    makeQuad(4, 1, {0x080000, 0x100000, 0x200000, 0x400000});
    ASSERT_TRUE(beginQuads());
    setQuadBlendFactors(BlendDestinationAlpha, BlendDestinationAlpha);
    resizeQuadSprite(Quad, 2, 1);
    drawQuadSprite(Quad, 0, 0, 255);
    endQuads();
    EXPECT_EQ(pixelAt(0, 0), packRgb565(0x10, 0, 0));
    EXPECT_EQ(pixelAt(1, 0), packRgb565(0x40, 0, 0));
}

TEST_F(QuadTest, ClippedQuadKeepsItsTexelMapping) {
    // Texel columns 0..3 in red steps; the quad hangs 2 pixels off the left and 1 off the top.
    makeQuad(4, 1, {0x080000, 0x100000, 0x200000, 0x400000});
    drawAdditive(-2, -1, 4);
    // Screen column 0 is quad column 2, so it shows texel 2; a clip that restarted the texture at
    // the screen edge would show 0x08. Quad rows 0 to 3 land on screen rows -1 to 2, which leaves
    // row 3 black.
    EXPECT_EQ(pixelAt(0, 0), packRgb565(0x20, 0, 0));
    EXPECT_EQ(pixelAt(1, 0), packRgb565(0x40, 0, 0));
    EXPECT_EQ(pixelAt(0, 2), packRgb565(0x20, 0, 0));
    EXPECT_EQ(pixelAt(0, 3), 0);
    EXPECT_EQ(pixelAt(2, 0), 0);
    // Far past the right and bottom edges: nothing, and nothing wraps into other rows.
    drawAdditive(15, 11, 128);
    EXPECT_EQ(pixelAt(15, 11), packRgb565(0x08, 0, 0));
    EXPECT_EQ(pixelAt(0, 1), packRgb565(0x20, 0, 0));
}

TEST_F(QuadTest, UnevenScalesTakeTheTexelUnderEachPixelCentre) {
    // 5 x 5 texels in distinct reds, the bottom row tinted blue; pixel p of an n-pixel span shows texel
    // ((2p + 1) * 5) / (2n), so a one-pixel-high quad shows texture row 2.
    const std::vector<uint32_t> reds = {0x080000, 0x100000, 0x200000, 0x400000, 0x800000};
    const struct {
        int32_t x, y, width, height;
        std::vector<int32_t> texels; // shown from screen column 0 or x on
    } cases[] = {
        {10, 0, 3, 1, {0, 2, 4}},
        {-3, 0, 7, 1, {2, 3, 3, 4}},                        // pixels 3..6 of 0 1 1 2 3 3 4
        {0, -9, 11, 11, {0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4}}, // screen row 0 is quad row 9: texture row 4
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.x << ", " << c.y);
        resetDisplay(16, 12);
        std::vector<uint32_t> texture;
        for (int32_t row = 0; row < 5; ++row)
            for (uint32_t red : reds) texture.push_back(red | (row == 4 ? 0x0000FF : 0));
        makeQuad(5, 5, texture);
        ASSERT_TRUE(beginQuads());
        setQuadBlendFactors(BlendDestinationAlpha, BlendDestinationAlpha);
        resizeQuadSprite(Quad, c.width, c.height);
        drawQuadSprite(Quad, c.x, c.y, 255);
        endQuads();
        const int32_t left = std::max(c.x, 0);
        const int32_t top = std::max(c.y, 0);
        for (size_t i = 0; i < c.texels.size(); ++i) {
            // Texture rows 0 to 3 are alike, so row 0 stands in for the row 2 that the
            // one-pixel-high quads show; only the tall quad, which starts above the screen,
            // reaches the tinted row 4.
            const uint32_t rgb = texture[(c.y < 0 ? 4 : 0) * 5 + c.texels[i]];
            EXPECT_EQ(pixelAt(left + static_cast<int32_t>(i), top),
                      packRgb565(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF))
                << "column " << i;
        }
    }
}

TEST_F(QuadTest, SourceAlphaBlendIsTheDefaultOfEveryScene) {
    makeQuad(1, 1, {0xFFFFFF});
    fillBackBuffer(0, 0, 0);
    // Alpha is clamped to 0..255, so -40 acts as 0 and 1000 as 255. White at 128 gives red 31 *
    // 128 / 255 = 15.6, rounded to 16, the five-bit value of 0x80.
    const struct {
        int32_t alpha;
        uint16_t expected;
    } cases[] = {
        {255, 0xFFFF}, {0, 0x0000}, {-40, 0x0000}, {1000, 0xFFFF}, {128, packRgb565(0x80, 0x80, 0x80)}};
    for (const auto& c : cases) {
        fillBackBuffer(0, 0, 0);
        ASSERT_TRUE(beginQuads());
        resizeQuadSprite(Quad, 1, 1);
        drawQuadSprite(Quad, 0, 0, c.alpha);
        endQuads();
        EXPECT_EQ(pixelAt(0, 0), c.expected) << c.alpha;
    }
    // Factors set in one scene do not carry over into the next.
    drawAdditive(1, 0, 1);
    // Alpha 0 tells the two blends apart: source alpha leaves the pixel black, while a leftover
    // adding blend would turn it white. The quad keeps the 1 x 1 size that drawAdditive gave it.
    ASSERT_TRUE(beginQuads());
    drawQuadSprite(Quad, 2, 0, 0);
    endQuads();
    EXPECT_EQ(pixelAt(2, 0), 0);
}

TEST_F(QuadTest, ColourFactorsAreRefusedAndLeaveTheBlendAsItWas) {
    makeQuad(1, 1, {0x808080});
    fillBackBuffer(0x40, 0x40, 0x40);
    ASSERT_TRUE(beginQuads());
    setQuadBlendFactors(BlendOne, BlendZero);
    setQuadBlendFactors(3, 9);
    // Alpha 0 shows which blend is in force: one and zero replace the 0x40 screen with 0x80,
    // source alpha would keep 0x40, and adding would give 0xC0.
    drawQuadSprite(Quad, 0, 0, 0);
    endQuads();
    EXPECT_EQ(pixelAt(0, 0), packRgb565(0x80, 0x80, 0x80));
}

TEST_F(QuadTest, NothingDrawsWithoutAScene) {
    makeQuad(1, 1, {0xFFFFFF});
    resizeQuadSprite(Quad, 4, 4);
    drawQuadSprite(Quad, 0, 0, 255);
    EXPECT_EQ(pixelAt(0, 0), 0);
    ASSERT_TRUE(beginQuads());
    EXPECT_FALSE(beginQuads());
    endQuads();
    // An inactive application is refused a scene even with a back buffer present; the flag is set
    // back so that the last check fails for the missing buffer alone.
    applicationActive = false;
    EXPECT_FALSE(beginQuads());
    applicationActive = true;
    resetDisplay(0, 0);
    EXPECT_FALSE(beginQuads());
}

TEST_F(QuadTest, QuadNeedsATextureSprite) {
    loadBmp(2, makeSolidBmp(1, 1, 0xFFFFFF), SpriteModeOrdinary);
    // An ordinary sprite, an empty sprite number and quad numbers just outside the range. The same
    // quad number then goes to the resize and draw calls, which must ignore it as well.
    const struct { int32_t q, s; } refused[] = {{Quad, 2}, {Quad, 99}, {-1, 2}, {QuadSpriteCount, 2}};
    for (const auto& r : refused) {
        createQuadSprite(r.q, r.s);
        ASSERT_TRUE(beginQuads());
        resizeQuadSprite(r.q, 4, 4);
        drawQuadSprite(r.q, 0, 0, 255);
        endQuads();
        EXPECT_EQ(backBufferCopy(), std::vector<uint16_t>(16 * 12, 0)) << r.q << " from " << r.s;
    }
    // A quad made from a texture that then fails to make another is gone.
    makeQuad(1, 1, {0xFFFFFF});
    createQuadSprite(Quad, 2);
    drawAdditive(0, 0, 4);
    EXPECT_EQ(pixelAt(0, 0), 0);
}

TEST_F(QuadTest, SizeZeroOrNegativeDrawsNothing) {
    makeQuad(1, 1, {0xFFFFFF});
    for (int32_t size : {0, -1, -128, INT32_MIN}) {
        drawAdditive(2, 2, size);
        EXPECT_EQ(backBufferCopy(), std::vector<uint16_t>(16 * 12, 0)) << size;
    }
}

TEST_F(QuadTest, ReleasedQuadsDrawNothing) {
    makeQuad(1, 1, {0xFFFFFF});
    releaseQuadSprites();
    drawAdditive(0, 0, 4);
    EXPECT_EQ(pixelAt(0, 0), 0);
}

} // namespace
