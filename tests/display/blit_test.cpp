/*
 * Checks sprite blitting and screen filling against a plain pixel-by-pixel model. A test loads a
 * small BMP under a sprite number, has expectedBlit work out the screen from a copy of the back
 * buffer, then draws and compares the whole buffer. The copy must be taken before the blit, since
 * the model starts from the screen as it was. Most tests use a 16 x 12 screen filled with
 * Background.
 */
#include <gtest/gtest.h>

#include "tests/display/bmp_fixture.h"
#include "tests/display/display_fixture.h"

namespace {

constexpr uint16_t Background = 0x1234;

// A sprite whose every pixel differs, so that a misplaced row or column shows.
std::vector<uint32_t> distinctPixels(int32_t width, int32_t height) {
    // The OR with 0x080808 keeps each component at 8 or more, so no pixel converts to 0: the
    // first, 0x080808, becomes 0x0841. Black would be hard to tell from a pixel that was not
    // copied.
    std::vector<uint32_t> pixels;
    for (int32_t i = 0; i < width * height; ++i)
        pixels.push_back(((static_cast<uint32_t>(i) * 2654435761u) & 0xFFFFFF) | 0x080808);
    return pixels;
}

// The screen as a straightforward pixel-by-pixel copy would leave it.
std::vector<uint16_t> expectedBlit(const std::vector<uint16_t>& screen, const Sprite& sprite, int32_t x,
                                   int32_t y, bool keyed) {
    std::vector<uint16_t> result = screen;
    for (int32_t sy = 0; sy < sprite.height; ++sy) {
        for (int32_t sx = 0; sx < sprite.width; ++sx) {
            // Adding in 64 bits keeps positions such as INT32_MAX from overflowing.
            const int64_t dx = int64_t{x} + sx;
            const int64_t dy = int64_t{y} + sy;
            const uint16_t p = sprite.pixels[sy * sprite.width + sx];
            if (dx < 0 || dy < 0 || dx >= backBufferWidth() || dy >= backBufferHeight() || (keyed && p == 0))
                continue;
            result[dy * backBufferWidth() + dx] = p;
        }
    }
    return result;
}

class BlitTest : public DisplayTest {
  protected:
    void SetUp() override {
        resetDisplay(16, 12);
        fillWith(Background);
    }
    // Splits the value into the 8-bit components that fillBackBuffer packs again: 0x1234 gives 16,
    // 68 and 160, which return as 2, 17 and 20.
    static void fillWith(uint16_t value) {
        fillBackBuffer((value >> 11) << 3, ((value >> 5) & 63) << 2, (value & 31) << 3);
    }
};

TEST_F(BlitTest, ClipsAtEveryEdgeAndOffScreen) {
    loadBmp(7, makeBmp(5, 4, 24, distinctPixels(5, 4)));
    const Sprite& sprite = *findSprite(7);
    // The sprite is 5 x 4. At (13, 5) two columns are cut off, at (14, 11) only two pixels remain,
    // and (-5, 0), (16, 0), (0, -4) and (0, 12) lie just outside. At (11, 8) it exactly fills the
    // lower right corner.
    const struct {
        int32_t x, y;
    } places[] = {{3, 3},
                  {-2, 4},
                  {13, 5},
                  {6, -3},
                  {6, 10},
                  {-4, -3},
                  {14, 11},
                  {-5, 0},
                  {16, 0},
                  {0, -4},
                  {0, 12},
                  {INT32_MIN, 0},
                  {INT32_MAX, INT32_MAX},
                  {11, 8}};
    for (const auto& place : places) {
        SCOPED_TRACE(testing::Message() << place.x << ", " << place.y);
        fillWith(Background);
        const std::vector<uint16_t> expected =
            expectedBlit(backBufferCopy(), sprite, place.x, place.y, false);
        blitSprite(7, place.x, place.y);
        EXPECT_EQ(backBufferCopy(), expected);
    }
}

TEST_F(BlitTest, LogoSizedSpriteAtTheCornerShowsAllButOneColumnAndRow) {
    resetDisplay(ScreenWidth, ScreenHeight);
    loadBmp(4, makeBmp(67, 21, 24, distinctPixels(67, 21)));
    const std::vector<uint16_t> expected = expectedBlit(backBufferCopy(), *findSprite(4), 574, 460, false);
    blitSprite(4, 574, 460);
    EXPECT_EQ(backBufferCopy(), expected);
    // 574 + 67 is 641 and 460 + 21 is 481, one too many each way. The screen's last pixel
    // therefore shows column 65 of row 19.
    EXPECT_EQ(pixelAt(639, 479), findSprite(4)->pixels[19 * 67 + 65]);
}

TEST_F(BlitTest, KeyedBlitLeavesBlackOut) {
    // Row 0: black, white, near-black (converts to 0); row 1: red, black, blue.
    loadBmp(9, makeBmp(3, 2, 24, {0x000000, 0xFFFFFF, 0x070307, 0xFF0000, 0x000000, 0x0000FF}));
    // The key is tested on the converted value: 0x070307 loses all its bits in 5-6-5 and is left
    // out like true black.
    blitSpriteKeyed(9, 2, 1);
    EXPECT_EQ(pixelAt(2, 1), Background);
    EXPECT_EQ(pixelAt(3, 1), 0xFFFF);
    EXPECT_EQ(pixelAt(4, 1), Background);
    EXPECT_EQ(pixelAt(2, 2), 0xF800);
    EXPECT_EQ(pixelAt(3, 2), Background);
    EXPECT_EQ(pixelAt(4, 2), 0x001F);
    // The plain blit has no key, so black now replaces the background at the same place.
    blitSprite(9, 2, 1);
    EXPECT_EQ(pixelAt(2, 1), 0);
}

TEST_F(BlitTest, KeyedBlitClipsLikeThePlainOne) {
    loadBmp(7, makeBmp(5, 4, 24, {0, 1,      0, 0xFFFFFF, 0xFFFFFF, 0, 0, 0, 0xFF, 0xFF,
                                  0, 0xFF00, 0, 0,        0xFF,     0, 0, 0, 0,    0xFF}));
    // Each position hangs over a different corner.
    for (const auto& [x, y] :
         std::vector<std::pair<int32_t, int32_t>>{{-2, -1}, {13, 10}, {-1, 9}, {12, -2}}) {
        fillWith(Background);
        const std::vector<uint16_t> expected = expectedBlit(backBufferCopy(), *findSprite(7), x, y, true);
        blitSpriteKeyed(7, x, y);
        EXPECT_EQ(backBufferCopy(), expected) << x << ", " << y;
    }
}

TEST_F(BlitTest, NumbersWithoutASpriteDrawNothing) {
    loadBmp(65, makeSolidBmp(2, 2, 0xFFFFFF));
    for (int32_t n : {0, 66, 255, 256, -1, INT32_MIN, INT32_MAX}) {
        blitSprite(n, 0, 0);
        blitSpriteKeyed(n, 0, 0);
        loadSpriteFromMemory(n, nullptr, 0, SpriteModeOrdinary);
    }
    EXPECT_EQ(backBufferCopy(), std::vector<uint16_t>(16 * 12, Background));
}

TEST_F(BlitTest, InactiveApplicationDrawsNothing) {
    loadBmp(7, makeSolidBmp(2, 2, 0xFFFFFF));
    // Filling is held back as well as both blits. The last blit succeeds once the flag is set
    // again, so the flag was what stopped them.
    applicationActive = false;
    blitSprite(7, 0, 0);
    blitSpriteKeyed(7, 4, 4);
    fillBackBuffer(255, 0, 0);
    EXPECT_EQ(backBufferCopy(), std::vector<uint16_t>(16 * 12, Background));
    applicationActive = true;
    blitSprite(7, 0, 0);
    EXPECT_EQ(pixelAt(1, 1), 0xFFFF);
}

TEST_F(BlitTest, FillKeepsTopBitsAndClampsComponents) {
    // 0xFF keeps 31, 0x07 keeps 1 and 0x88 keeps 17, which pack to 0xF831.
    fillBackBuffer(0xFF, 0x07, 0x88);
    EXPECT_EQ(pixelAt(15, 11), 0xF831);
    // 300 and 1000 are held to 255 and -5 to 0, giving full red and blue without green.
    fillBackBuffer(300, -5, 1000);
    EXPECT_EQ(pixelAt(0, 0), 0xF81F);
}

} // namespace
