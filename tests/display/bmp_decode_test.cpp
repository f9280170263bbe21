/*
 * Checks decodeBmp against images that makeBmp builds in memory: accepted formats must come out as
 * exact RGB565 pixels with the top row first, and damaged or shortened images must be refused. The
 * refusal tests start from a valid image and change one header field or cut its end, so a failure
 * points at a single cause. The last test goes through loadBmp and the sprite functions to see
 * what a refusal does to a sprite that was already there.
 */
#include <gtest/gtest.h>

#include <climits>

#include "display/bmp_image.h"
#include "display/pixel_format.h"
#include "tests/display/bmp_fixture.h"
#include "tests/display/display_fixture.h"

namespace {

// 3 x 2 so that every row needs padding; rows differ so that a flipped image shows.
struct FormatCase {
    const char* name;
    int32_t bits;
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> palette;
    // For 8 bits this holds one colour per palette entry, and the test looks the pixels up in it;
    // for 16 and 24 bits it holds one value per pixel. Low bits are dropped, not rounded: 0x07FB08
    // gives red 7 >> 3 = 0, green 0xFB >> 2 = 62 and blue 8 >> 3 = 1, which is 0x07C1.
    std::vector<uint16_t> expected;
};

std::vector<FormatCase> formatCases() {
    return {
        {"palette8",
         8,
         {0, 1, 2, 3, 2, 1},
         {0x000000, 0xFF0000, 0x07FB08, 0x123456},
         {0x0000, 0xF800, 0x07C1, packRgb565(0x12, 0x34, 0x56)}},
        // 5-5-5 words: red 0x7C00, green 0x03E0, blue 0x001F, top bit ignored.
        {"rgb555",
         16,
         {0x7C00, 0x03E0, 0x001F, 0x8000, 0x7FFF, 0x0421},
         {},
         {0xF800, 0x07C0, 0x001F, 0x0000, 0xFFDF, 0x0841}},
        {"rgb888",
         24,
         {0xFF0000, 0x00FF00, 0x0000FF, 0x070307, 0xFFFFFF, 0x8C4A21},
         {},
         {0xF800, 0x07E0, 0x001F, 0x0000, 0xFFFF, packRgb565(0x8C, 0x4A, 0x21)}},
    };
}

TEST(BmpDecode, ConvertsEachFormatKeepingTopBitsTopRowFirst) {
    for (const FormatCase& c : formatCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bmp = makeBmp(3, 2, c.bits, c.pixels, c.palette);
        Rgb565Image image{};
        ASSERT_TRUE(decodeBmp(bmp.data(), bmp.size(), image));
        EXPECT_EQ(image.width, 3);
        EXPECT_EQ(image.height, 2);
        std::vector<uint16_t> expected;
        if (c.bits == 8) {
            for (uint32_t index : c.pixels) expected.push_back(c.expected[index]);
        } else {
            expected = c.expected;
        }
        EXPECT_EQ(image.pixels, expected);
    }
}

TEST(BmpDecode, ReadsTopDownImages) {
    std::vector<uint8_t> bmp = makeBmp(1, 2, 24, {0xFF0000, 0x0000FF});
    // Stored bottom-up: file row 0 is blue. Declaring the height negative makes file row 0 the top.
    putU32(bmp, BmpHeightField, static_cast<uint32_t>(-2));
    Rgb565Image image{};
    ASSERT_TRUE(decodeBmp(bmp.data(), bmp.size(), image));
    EXPECT_EQ(image.pixels, (std::vector<uint16_t>{0x001F, 0xF800}));
}

TEST(BmpDecode, PaletteIndexPastThePaletteShowsBlack) {
    const std::vector<uint8_t> bmp = makeBmp(2, 1, 8, {1, 5}, {0x000000, 0xFFFFFF});
    Rgb565Image image{};
    ASSERT_TRUE(decodeBmp(bmp.data(), bmp.size(), image));
    EXPECT_EQ(image.pixels, (std::vector<uint16_t>{0xFFFF, 0x0000}));
}

struct Spoil {
    const char* name;
    size_t offset;
    uint32_t value;
    // True writes 16 bits, the width of the bits field, which ends where the compression field
    // begins; otherwise 32 bits are written, except that offset 0 changes a single byte.
    bool word;
};

TEST(BmpDecode, RefusesMalformedHeaders) {
    const std::vector<Spoil> spoils = {
        {"magic", 0, 'X', false},
        {"bits 32", BmpBitsField, 32, true},
        {"bits 4", BmpBitsField, 4, true},
        {"bits 1", BmpBitsField, 1, true},
        {"rle8", BmpCompressionField, 1, false},
        {"bitfields", BmpCompressionField, 3, false},
        {"width 0", BmpWidthField, 0, false},
        {"width negative", BmpWidthField, static_cast<uint32_t>(-4), false},
        {"width absurd", BmpWidthField, 0x40000000, false},
        {"height 0", BmpHeightField, 0, false},
        {"height absurd", BmpHeightField, 0x7FFFFFFF, false},
        {"height most negative", BmpHeightField, static_cast<uint32_t>(INT32_MIN), false},
        {"palette over 256", BmpColorsUsedField, 257, false},
        {"palette past the end", BmpColorsUsedField, 256, false},
        {"pixels past the end", BmpPixelOffsetField, 0xFFFFFFF0, false},
        {"info header past the end", 14, 0x10000, false},
        {"info header short", 14, 12, false},
    };
    for (const Spoil& s : spoils) {
        SCOPED_TRACE(s.name);
        // The valid image is 70 bytes: 54 of headers, 8 of palette and two rows of 4. A palette of
        // 256 entries would need 1024 bytes and so runs past the end, while 257 is too many
        // whatever the file size.
        std::vector<uint8_t> bmp = makeBmp(2, 2, 8, {0, 1, 1, 0}, {0x000000, 0xFFFFFF});
        if (s.offset == 0) {
            bmp[0] = static_cast<uint8_t>(s.value);
        } else if (s.word) {
            putU16(bmp, s.offset, static_cast<uint16_t>(s.value));
        } else {
            putU32(bmp, s.offset, s.value);
        }
        Rgb565Image image{};
        EXPECT_FALSE(decodeBmp(bmp.data(), bmp.size(), image));
    }
}

TEST(BmpDecode, RefusesEveryTruncation) {
    for (int32_t bits : {8, 16, 24}) {
        const std::vector<uint8_t> full =
            makeBmp(3, 3, bits, std::vector<uint32_t>(9, 1), std::vector<uint32_t>(256, 0xFFFFFF));
        // Losing just the last byte must already refuse the image. At 8 bits a row is 3 bytes plus
        // 1 of padding, so that cut takes nothing but padding.
        for (size_t length = 0; length < full.size(); ++length) {
            // An exact-size copy, so that a read past its end is caught by the address sanitizer.
            const std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
            Rgb565Image image{};
            EXPECT_FALSE(decodeBmp(cut.data(), cut.size(), image)) << bits << " bits, " << length << " bytes";
        }
    }
    Rgb565Image image{};
    EXPECT_FALSE(decodeBmp(nullptr, 100, image));
}

TEST_F(DisplayTest, RefusedImageLeavesTheSpriteNumberEmpty) {
    loadBmp(5, makeSolidBmp(2, 2, 0xFFFFFF));
    ASSERT_NE(findSprite(5), nullptr);
    std::vector<uint8_t> broken = makeSolidBmp(2, 2, 0xFFFFFF);
    putU32(broken, BmpCompressionField, 1);
    loadBmp(5, broken);
    EXPECT_EQ(findSprite(5), nullptr);
    // Drawing the empty number must do nothing; the sprite was white, so a leftover would show on
    // the black screen.
    blitSprite(5, 0, 0);
    EXPECT_EQ(pixelAt(0, 0), 0);
}

} // namespace
