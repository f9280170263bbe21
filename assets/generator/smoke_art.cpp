#include "assets/generator/smoke_art.h"
#include "assets/generator/colour_ramp.h"
#include "assets/generator/integer_math.h"
#include <iterator>

namespace {

constexpr int One = 256; // fixed-point 1.0 of the radius and the colour ramp

// A small white core and a quick fall through violet: hundreds of these are added on top of each other,
// so most of each glow's light sits near its middle.
constexpr RampStop Ramp[] = {
    {0, {255, 255, 255}}, {12, {240, 224, 255}}, {40, {148, 80, 228}}, {88, {74, 28, 144}},
    {144, {32, 8, 64}},   {204, {8, 2, 18}},     {RampOne, {0, 0, 0}},
};

} // namespace

RgbImage renderSmokeTexture() {
    RgbImage image = makeImage(SmokeTextureSize, SmokeTextureSize);
    const int radius = SmokeTextureSize; // in half pixels, measured from the centre between the middle pixels
    for (int y = 0; y < SmokeTextureSize; ++y) {
        for (int x = 0; x < SmokeTextureSize; ++x) {
            const int dx = 2 * x + 1 - SmokeTextureSize, dy = 2 * y + 1 - SmokeTextureSize;
            const uint64_t squared = static_cast<uint64_t>(dx * dx + dy * dy) * One * One;
            const int t = static_cast<int>(integerSqrt(squared)) / radius;
            pixelAt(image, x, y) = t >= One ? Rgb{} : rampColour(Ramp, t);
        }
    }
    return image;
}
