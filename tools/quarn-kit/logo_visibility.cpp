/*
 * Measures how much of the logo survives in the drawn frames. cornerFrames runs the scene without
 * a window and keeps the screen corner of each frame; measureLogoVisibility then compares those
 * pixels with the logo's own picture, adding up kept colours and kept contrast. The sums cover all
 * frames together, and the percent functions reduce them to the two figures logoWarning judges.
 * Both steps must use the same corner size, since the frames lie back to back in one vector.
 */
#include "tools/quarn-kit/logo_visibility.h"

#include <algorithm>
#include <cstdlib>

#include "assets/embedded_assets.h"
#include "display/back_buffer.h"
#include "display/bmp_image.h"
#include "display/sprites.h"
#include "intro/scene.h"
#include "intro/sprite_catalogue.h"
#include "tools/quarn-capture/capture_options.h"
#include "tools/quarn-capture/png_file.h"

namespace {

constexpr int KeptDifference = 64; // of 255: an eighth of full scale, a shade a viewer still calls the same
constexpr int Percent = 100;
// Brightness as the eye weighs red, green and blue (of 256).
constexpr int RedWeight = 77, GreenWeight = 150, BlueWeight = 29, WeightScale = 256;
// The part of the screen from the logo's top-left to the right and bottom edges; a larger logo is
// measured only as far as this.
constexpr int32_t CornerWidth = ScreenWidth - LogoX, CornerHeight = ScreenHeight - LogoY;

struct Colour {
    uint8_t rgb[3];
};

// One RGB565 pixel widened to 8-bit components as a person sees it.
Colour widen(uint16_t pixel) {
    Colour c{};
    expandRgb565Row(&pixel, 1, c.rgb);
    return c;
}

// Each component is compared by itself: a difference of 64 still passes, while 65 in a single one
// fails the pixel.
bool near(const Colour& a, const Colour& b) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a.rgb[i] - b.rgb[i]) > KeptDifference) return false;
    return true;
}

// The weights add up to 256, so white stays 255 and the result stays within 0 to 255.
int brightness(const Colour& c) {
    return (RedWeight * c.rgb[0] + GreenWeight * c.rgb[1] + BlueWeight * c.rgb[2]) / WeightScale;
}

// The screen's corner from the logo's top-left on, frame after frame, with logo (size bytes) drawn as the
// logo.
bool cornerFrames(int32_t frames, const uint8_t* logo, size_t size, std::vector<uint16_t>& corners) {
    Scene scene{};
    if (!openHeadlessScene(scene, DefaultCaptureSeed)) return false;
    // The logo is loaded after the scene is opened and before the first frame is drawn, so every
    // recorded frame is drawn with this picture.
    loadSpriteFromMemory(SpriteLogo, logo, size, SpriteModeOrdinary);
    const int32_t width = backBufferWidth();
    for (int32_t frame = 0; frame < frames; ++frame) {
        drawSceneFrame(scene);
        for (int32_t y = 0; y < CornerHeight; ++y) {
            const uint16_t* row = backBufferPixels() + static_cast<size_t>(LogoY + y) * width + LogoX;
            // The pixels are copied because they are compared only after the back buffer has been
            // closed.
            corners.insert(corners.end(), row, row + CornerWidth);
        }
    }
    closeBackBuffer();
    return true;
}

// An empty whole counts as 100 percent, so a logo with no coloured pixels, or one of a single flat
// colour, raises no warning for it. The division rounds down: 3 of 8 gives 37.
int percentOf(int64_t part, int64_t whole) {
    return whole == 0 ? Percent : static_cast<int>(part * Percent / whole);
}

} // namespace

bool measureLogoVisibility(int32_t frames, const std::vector<uint8_t>& logoBmp, LogoVisibility& result) {
    result = {};
    // The parameter hides the function of the same name, hence the leading colons. An empty vector
    // means the embedded logo is measured.
    const EmbeddedBytes embedded = ::logoBmp();
    const uint8_t* bytes = logoBmp.empty() ? embedded.data : logoBmp.data();
    const size_t size = logoBmp.empty() ? embedded.size : logoBmp.size();
    Rgb565Image logo{};
    if (!decodeBmp(bytes, size, logo)) return false;
    std::vector<uint16_t> shown;
    if (!cornerFrames(frames, bytes, size, shown)) return false;
    const int32_t width = std::min(logo.width, CornerWidth), height = std::min(logo.height, CornerHeight);
    // The logo as painted: the key colour (0) is the black it was painted on.
    const auto own = [&logo](int32_t x, int32_t y) {
        return logo.pixels[static_cast<size_t>(y) * logo.width + x];
    };
    const auto cornerSize = static_cast<size_t>(CornerWidth) * CornerHeight;
    for (size_t frame = 0; frame < static_cast<size_t>(frames); ++frame) {
        const auto onScreen = [&](int32_t x, int32_t y) {
            // Skips the whole corners of earlier frames, then the rows above y, in the order
            // cornerFrames stored them.
            return widen(shown[frame * cornerSize + static_cast<size_t>(y) * CornerWidth + x]);
        };
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                if (own(x, y) != 0) {
                    ++result.logoPixels;
                    result.keptPixels += near(onScreen(x, y), widen(own(x, y)));
                }
                // The pairs with the right and the lower neighbour.
                const int32_t neighbours[2][2] = {{x + 1, y}, {x, y + 1}};
                // Looking only right and down counts each pair of neighbours once.
                for (const auto& [nx, ny] : neighbours) {
                    // A pair needs two painted pixels, so the logo's outer edge against the key
                    // colour adds nothing to the contrast.
                    if (nx >= width || ny >= height || own(x, y) == 0 || own(nx, ny) == 0) continue;
                    const int painted =
                        std::abs(brightness(widen(own(x, y))) - brightness(widen(own(nx, ny))));
                    if (painted == 0) continue;
                    result.ownContrast += painted;
                    // Capped at the painted contrast, so that smoke which adds contrast in one
                    // place cannot make up for loss in another. Pairs painted 40 apart and shown
                    // 100 and 10 apart add 40 and 10: 50 of 80, or 62 percent.
                    result.shownContrast += std::min(
                        painted, std::abs(brightness(onScreen(x, y)) - brightness(onScreen(nx, ny))));
                }
            }
        }
    }
    return true;
}

int keptColourPercent(const LogoVisibility& visibility) {
    return percentOf(visibility.keptPixels, visibility.logoPixels);
}

int keptContrastPercent(const LogoVisibility& visibility) {
    return percentOf(visibility.shownContrast, visibility.ownContrast);
}

std::string logoWarning(const LogoVisibility& visibility, int32_t frames) {
    const int colour = keptColourPercent(visibility), contrast = keptContrastPercent(visibility);
    // Both figures must reach their thresholds: a logo may keep most of its colours and still lose
    // its letters' contrast, or the reverse.
    if (colour >= LogoKeptColourPercent && contrast >= LogoKeptContrastPercent) return {};
    return "warning: under the smoke the logo keeps its own colour in " + std::to_string(colour) +
           "% of its pixels and " + std::to_string(contrast) + "% of its letters' contrast (over " +
           std::to_string(frames) +
           " frames); --logo-over-smoke draws it above the smoke, or a darker or plainer logo shows through "
           "it";
}
