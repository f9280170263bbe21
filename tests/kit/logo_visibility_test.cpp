// The kit's logo check on the intro's own frames: a logo the smoke washes out, to white or to nothing, is
// told of, one that shows is not.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "assets/generator/bmp_writer.h"
#include "tools/quarn-kit/logo_visibility.h"

namespace {

constexpr int LogoWidth = 67, LogoHeight = 21;

// A pill of one colour with a black frame round it and, when letters is given, bars of that colour across
// it as letters.
std::vector<uint8_t> pillLogo(Rgb colour, std::optional<Rgb> letters = std::nullopt) {
    RgbImage logo = makeImage(LogoWidth, LogoHeight);
    for (int y = 2; y < LogoHeight - 2; ++y)
        for (int x = 2; x < LogoWidth - 2; ++x)
            pixelAt(logo, x, y) = letters && y > 5 && y < LogoHeight - 6 && x % 6 < 2 ? *letters : colour;
    return encodeBmp8(logo);
}

TEST(LogoVisibility, ALogoWashedOutToWhiteOrToNothingIsToldOfWithItsFiguresAndOneThatShowsIsNot) {
    const struct {
        const char* what;
        std::vector<uint8_t> logo;
        bool warned;
    } cases[] = {
        {"dark blue", pillLogo(Rgb{0, 0, 96}), true},
        {"dark violet", pillLogo(Rgb{70, 20, 90}), true},
        {"bright green with dark letters", pillLogo(Rgb{60, 230, 60}, Rgb{0, 60, 0}), true},
        {"white", pillLogo(Rgb{255, 255, 255}), false},
        {"white with black letters", pillLogo(Rgb{255, 255, 255}, Rgb{20, 20, 20}), false},
        {"white with pale yellow letters", pillLogo(Rgb{255, 255, 255}, Rgb{250, 240, 150}), true},
    };
    for (const auto& c : cases) {
        LogoVisibility seen{};
        ASSERT_TRUE(measureLogoVisibility(LogoCheckFrames, c.logo, seen)) << c.what;
        EXPECT_EQ(seen.logoPixels, int64_t{LogoWidth - 4} * (LogoHeight - 4) * LogoCheckFrames)
            << "every coloured pixel on screen, in every frame: " << c.what;
        const std::string warning = logoWarning(seen, LogoCheckFrames);
        EXPECT_EQ(!warning.empty(), c.warned) << c.what << ": colour " << keptColourPercent(seen)
                                              << "%, contrast " << keptContrastPercent(seen) << "%";
        if (c.warned) {
            EXPECT_NE(warning.find("colour in " + std::to_string(keptColourPercent(seen)) +
                                   "% of its pixels and " + std::to_string(keptContrastPercent(seen)) +
                                   "% of its letters' contrast"),
                      std::string::npos)
                << warning;
        }
    }
}

TEST(LogoVisibility, QuarnsOwnLogoShows) {
    LogoVisibility seen{};
    ASSERT_TRUE(measureLogoVisibility(LogoCheckFrames, {}, seen));
    EXPECT_GT(seen.logoPixels, 0);
    EXPECT_EQ(logoWarning(seen, LogoCheckFrames), "")
        << "colour " << keptColourPercent(seen) << "%, contrast " << keptContrastPercent(seen) << "%";
}

} // namespace
