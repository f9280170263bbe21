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

constexpr int LostDifference = 64; // of 255: a quarter of full scale
constexpr int Percent = 100;
constexpr int32_t CornerWidth = ScreenWidth - LogoX, CornerHeight = ScreenHeight - LogoY;

// One RGB565 pixel widened to 8-bit components as a person sees it.
void widen(uint16_t pixel, uint8_t (&rgb)[3]) {
    expandRgb565Row(&pixel, 1, rgb);
}

bool farApart(uint16_t a, uint16_t b) {
    uint8_t x[3], y[3];
    widen(a, x);
    widen(b, y);
    for (int i = 0; i < 3; ++i)
        if (std::abs(x[i] - y[i]) > LostDifference) return true;
    return false;
}

// The screen's corner from the logo's top-left on, frame after frame, with logo (size bytes) drawn as the
// logo, or none for nullptr.
bool cornerFrames(int32_t frames, const uint8_t* logo, size_t size, std::vector<uint16_t>& corners) {
    Scene scene{};
    if (!openHeadlessScene(scene, DefaultCaptureSeed)) return false;
    loadSpriteFromMemory(SpriteLogo, logo, size, SpriteModeOrdinary);
    const int32_t width = backBufferWidth();
    for (int32_t frame = 0; frame < frames; ++frame) {
        drawSceneFrame(scene);
        for (int32_t y = 0; y < CornerHeight; ++y) {
            const uint16_t* row = backBufferPixels() + static_cast<size_t>(LogoY + y) * width + LogoX;
            corners.insert(corners.end(), row, row + CornerWidth);
        }
    }
    closeBackBuffer();
    return true;
}

} // namespace

bool measureLogoVisibility(int32_t frames, const std::vector<uint8_t>& logoBmp, LogoVisibility& result) {
    result = {};
    const EmbeddedBytes embedded = ::logoBmp();
    const uint8_t* bytes = logoBmp.empty() ? embedded.data : logoBmp.data();
    const size_t size = logoBmp.empty() ? embedded.size : logoBmp.size();
    Rgb565Image logo{};
    if (!decodeBmp(bytes, size, logo)) return false;
    // The same frames twice, as the same seed gives them: without the logo, to see the smoke alone, and then
    // with it.
    std::vector<uint16_t> without, with;
    if (!cornerFrames(frames, nullptr, 0, without) || !cornerFrames(frames, bytes, size, with)) return false;
    const auto cornerSize = static_cast<size_t>(CornerWidth) * CornerHeight;
    for (size_t frame = 0; frame < static_cast<size_t>(frames); ++frame) {
        for (int32_t y = 0; y < std::min(logo.height, CornerHeight); ++y) {
            for (int32_t x = 0; x < std::min(logo.width, CornerWidth); ++x) {
                if (logo.pixels[static_cast<size_t>(y) * logo.width + x] == 0) continue; // the background
                const size_t at = frame * cornerSize + static_cast<size_t>(y) * CornerWidth + x;
                ++result.logoPixels;
                result.lostPixels += !farApart(with[at], without[at]);
            }
        }
    }
    return true;
}

int lostPercent(const LogoVisibility& visibility) {
    if (visibility.logoPixels == 0) return 0;
    return static_cast<int>(visibility.lostPixels * Percent / visibility.logoPixels);
}

std::string logoWarning(const LogoVisibility& visibility, int32_t frames) {
    const int lost = lostPercent(visibility);
    if (lost <= LogoMostlyLostPercent) return {};
    return "warning: the smoke washes out " + std::to_string(lost) +
           "% of the logo (its coloured pixels over " + std::to_string(frames) +
           " frames); --logo-over-smoke draws it above the smoke, or a brighter logo shows through it";
}
