// The kit's logo check on the intro's own frames: a logo the smoke washes out is told of, one that shows is
// not, and a logo drawn above the smoke is never lost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/generator/bmp_writer.h"
#include "tools/quarn-kit/logo_visibility.h"

namespace {

constexpr int LogoWidth = 67, LogoHeight = 21;

// A logo of one colour with a black frame round it.
std::vector<uint8_t> solidLogo(Rgb colour) {
    RgbImage logo = makeImage(LogoWidth, LogoHeight);
    for (int y = 2; y < LogoHeight - 2; ++y)
        for (int x = 2; x < LogoWidth - 2; ++x) pixelAt(logo, x, y) = colour;
    return encodeBmp8(logo);
}

TEST(LogoVisibility, ADarkLogoUnderTheSmokeIsToldOfWithItsFigureAndABrightOneIsNot) {
    struct Case {
        const char* what;
        Rgb colour;
        bool warned;
    } cases[] = {
        {"dark blue", Rgb{0, 0, 96}, true},
        {"dark violet", Rgb{70, 20, 90}, true},
        {"white", Rgb{255, 255, 255}, false},
        {"bright yellow", Rgb{250, 240, 60}, false},
    };
    for (const Case& c : cases) {
        LogoVisibility seen{};
        ASSERT_TRUE(measureLogoVisibility(LogoCheckFrames, solidLogo(c.colour), seen)) << c.what;
        EXPECT_EQ(seen.logoPixels, int64_t{LogoWidth - 4} * (LogoHeight - 4) * LogoCheckFrames)
            << "every coloured pixel on screen, in every frame: " << c.what;
        const std::string warning = logoWarning(seen, LogoCheckFrames);
        EXPECT_EQ(!warning.empty(), c.warned) << c.what << ": " << lostPercent(seen) << "% lost";
        if (c.warned) {
            EXPECT_NE(warning.find(std::to_string(lostPercent(seen)) + "% of the logo"), std::string::npos)
                << warning;
        }
    }
}

TEST(LogoVisibility, QuarnsOwnLogoShows) {
    LogoVisibility seen{};
    ASSERT_TRUE(measureLogoVisibility(LogoCheckFrames, {}, seen));
    EXPECT_GT(seen.logoPixels, 0);
    EXPECT_EQ(logoWarning(seen, LogoCheckFrames), "") << lostPercent(seen) << "% lost";
}

} // namespace
