#include "assets/embedded_assets.h"
#include "tests/assets/bmp_view.h"
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct PictureFacts {
    const char* name;
    EmbeddedBytes bytes;
    int width, height, bits;
    size_t fileSize;
};

// The header of an uncompressed bottom-up BMP whose rows fit in the file.
void expectPlainBmp(const PictureFacts& facts) {
    SCOPED_TRACE(facts.name);
    ASSERT_GE(facts.bytes.size, 54u);
    const BmpView bmp{facts.bytes};
    EXPECT_EQ(facts.bytes.data[0], 'B');
    EXPECT_EQ(facts.bytes.data[1], 'M');
    EXPECT_EQ(facts.bytes.size, facts.fileSize);
    EXPECT_EQ(bmp.fileSize(), facts.fileSize);
    EXPECT_EQ(bmp.infoSize(), 40u);
    EXPECT_EQ(bmp.width(), facts.width);
    EXPECT_EQ(bmp.height(), facts.height);
    EXPECT_EQ(bmp.planes(), 1);
    EXPECT_EQ(bmp.bitsPerPixel(), facts.bits);
    EXPECT_EQ(bmp.compression(), 0u);
    const uint32_t palette = facts.bits == 8 ? 256 * 4 : 0;
    EXPECT_EQ(bmp.pixelOffset(), 54u + palette);
    if (facts.bits == 8) {
        EXPECT_EQ(bmp.coloursUsed(), 256u);
    }
    EXPECT_LE(bmp.pixelOffset() + bmp.rowBytes() * static_cast<uint32_t>(facts.height), facts.bytes.size);
}

TEST(EmbeddedPictures, AreUncompressedBmpsOfTheirSizeAndDepth) {
    const PictureFacts pictures[] = {
        {"title", titlePictureBmp(), 640, 169, 16, 216376},
        {"smoke", smokeTextureBmp(), 64, 64, 24, 12342},
        {"logo", logoBmp(), 67, 21, 8, 2506},
    };
    for (const PictureFacts& facts : pictures) expectPlainBmp(facts);
}

TEST(EmbeddedPictures, BackgroundsConvertToZeroAndContentDoesNot) {
    const BmpView title{titlePictureBmp()}, logo{logoBmp()}, smoke{smokeTextureBmp()};
    EXPECT_EQ(title.rgb565(0, 0), 0);
    EXPECT_EQ(title.rgb565(639, 168), 0); // the picture fades into the black screen below it
    EXPECT_NE(title.rgb565(320, 60), 0);  // inside the name's letters
    // The logo's last column and row lie past the screen edge; they and its corner are background.
    for (int y = 0; y < 21; ++y) EXPECT_EQ(logo.rgb565(66, y), 0) << "row " << y;
    for (int x = 0; x < 67; ++x) EXPECT_EQ(logo.rgb565(x, 20), 0) << "column " << x;
    EXPECT_EQ(logo.rgb565(0, 0), 0);
    int logoInk = 0;
    for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 67; ++x) logoInk += logo.rgb565(x, y) != 0;
    }
    EXPECT_GT(logoInk, 100);
    for (int corner = 0; corner < 4; ++corner) EXPECT_EQ(smoke.rgb565(corner % 2 * 63, corner / 2 * 63), 0);
}

TEST(EmbeddedPictures, TitleTaglineStandsAtLeastTwelvePixelsTall) {
    // Below the name's letters only the tagline is pale in every component; the grid lines are magenta
    // (little green) and the haze is dark. The tallest run of rows holding pale ink is the tagline.
    constexpr int BelowTheName = 120, Pale = 128, InkPerRow = 20, LeastHeight = 12;
    const BmpView title{titlePictureBmp()};
    int run = 0, tallest = 0;
    for (int y = BelowTheName; y < title.height(); ++y) {
        int pale = 0;
        for (int x = 0; x < title.width(); ++x) {
            uint8_t r, g, b;
            title.rgb(x, y, r, g, b);
            pale += r >= Pale && g >= Pale && b >= Pale;
        }
        run = pale >= InkPerRow ? run + 1 : 0;
        tallest = std::max(tallest, run);
    }
    EXPECT_GE(tallest, LeastHeight);
}

TEST(EmbeddedPictures, SmokeGlowsWhiteInTheCentreThroughVioletToBlack) {
    const BmpView smoke{smokeTextureBmp()};
    uint8_t r, g, b;
    smoke.rgb(32, 32, r, g, b);
    EXPECT_GE(std::min({r, g, b}), 240);
    // Half way out: violet, blue and red well above green.
    smoke.rgb(32 + 12, 32, r, g, b);
    EXPECT_GT(b, g + 60);
    EXPECT_GT(r, g + 30);
    // Brightness never rises going outwards along a radius, and the rim is black.
    int previous = 3 * 255 + 1;
    for (int x = 32; x < 64; ++x) {
        smoke.rgb(x, 32, r, g, b);
        EXPECT_LE(r + g + b, previous) << "x " << x;
        previous = r + g + b;
    }
    EXPECT_EQ(smoke.rgb565(63, 32), 0);
}

TEST(EmbeddedGlyphs, AreTheGlyphSetInLoadOrder) {
    std::vector<int> expected{32};
    for (int c = 'a'; c <= 'z'; ++c) expected.push_back(c);
    for (int c = '0'; c <= '9'; ++c) expected.push_back(c);
    for (int c : {58, 39, 40, 41, 44, 45, 46, 34, 47, 33, 63}) expected.push_back(c);
    ASSERT_EQ(expected.size(), static_cast<size_t>(GlyphCount));
    for (int i = 0; i < GlyphCount; ++i)
        EXPECT_EQ(glyphs()[i].character, expected[static_cast<size_t>(i)]) << i;
}

TEST(EmbeddedGlyphs, AreShadedPicturesOfTheirWidthOnBlack) {
    for (int i = 0; i < GlyphCount; ++i) {
        const EmbeddedGlyph& glyph = glyphs()[i];
        const std::string name(1, glyph.character);
        const bool wide = glyph.character == 'w' || glyph.character == '8' || glyph.character == ')';
        expectPlainBmp({name.c_str(), glyph.bitmap, wide ? 18 : 17, 22, 8, 1518});
        const BmpView bmp{glyph.bitmap};
        if (bmp.bitsPerPixel() != 8 || glyph.bitmap.size != 1518) continue;
        SCOPED_TRACE(name);
        // Every visible pixel is a grey; a stroke has white, and shading of light and dark grey.
        int white = 0, lightGrey = 0, darkGrey = 0;
        for (int y = 0; y < bmp.height(); ++y) {
            for (int x = 0; x < bmp.width(); ++x) {
                uint8_t r, g, b;
                bmp.rgb(x, y, r, g, b);
                if (bmp.rgb565(x, y) == 0) continue;
                EXPECT_TRUE(r == g && g == b) << x << "," << y;
                white += r >= 240;
                lightGrey += r >= 128 && r < 240;
                darkGrey += r < 128;
            }
        }
        if (glyph.character == ' ') {
            EXPECT_EQ(white + lightGrey + darkGrey, 0);
        } else {
            EXPECT_GT(white, 0);
            EXPECT_GT(lightGrey, 0);
            EXPECT_GT(darkGrey, 0);
        }
        // The lower right corner lies beyond every stroke and shadow.
        EXPECT_EQ(bmp.rgb565(bmp.width() - 1, bmp.height() - 1), 0);
    }
}

TEST(ScrollText, HasTheMessageMarkersBlanksAndZero) {
    const EmbeddedBytes text = scrollTextBytes();
    ASSERT_EQ(text.size, 3300u);
    auto hasGlyph = [](uint8_t c) {
        for (int i = 0; i < GlyphCount; ++i) {
            if (static_cast<uint8_t>(glyphs()[i].character) == c) return true;
        }
        return false;
    };
    int letters = 0;
    for (size_t i = 0; i < 658; ++i) {
        const uint8_t c = text.data[i];
        const bool allowed = (c >= 'a' && c <= 'z') || c == ' ' || c == '-' || c == '.' || c == ':';
        EXPECT_TRUE(allowed && hasGlyph(c)) << "index " << i << " holds " << int{c};
        letters += c >= 'a' && c <= 'z';
    }
    EXPECT_GT(letters, 400);
    EXPECT_NE(text.data[0], ' '); // the first slot to wrap shows text, not a gap
    EXPECT_EQ(text.data[658], '@');
    for (size_t i = 659; i <= 3297; ++i) EXPECT_EQ(text.data[i], ' ') << "index " << i;
    EXPECT_EQ(text.data[3298], '@');
    EXPECT_EQ(text.data[3299], 0);
}

TEST(SineTable, HoldsTheSineOfEachDegreeToSixDecimals) {
    const float* sine = sineTable();
    const struct {
        int degree;
        float value;
    } known[] = {{0, 0.0f},  {1, 0.017452f}, {21, 0.358368f},   {30, 0.5f},   {45, 0.707107f},
                 {90, 1.0f}, {180, 0.0f},    {201, -0.358368f}, {270, -1.0f}, {359, -0.017452f}};
    for (const auto& k : known) EXPECT_EQ(sine[k.degree], k.value) << "degree " << k.degree;
    for (int d = 0; d < SineTableSize; ++d) {
        const double rounded = std::round(std::sin(d * M_PI / 180.0) * 1e6) / 1e6;
        EXPECT_EQ(sine[d], static_cast<float>(rounded)) << "degree " << d;
    }
}

} // namespace
