/*
 * Creates pictures and reads, blends and adds their pixels in integer arithmetic.
 */
#include "assets/generator/image.h"

RgbImage makeImage(int width, int height) {
    return RgbImage{width, height,
                    std::vector<Rgb>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))};
}

// There is no bounds check: x equal to the width would land on the first pixel of the next row.
Rgb& pixelAt(RgbImage& image, int x, int y) {
    return image.pixels[static_cast<std::size_t>(y * image.width + x)];
}

const Rgb& pixelAt(const RgbImage& image, int x, int y) {
    return image.pixels[static_cast<std::size_t>(y * image.width + x)];
}

uint8_t clampChannel(int value) {
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

Rgb mixRgb(Rgb a, Rgb b, int t) {
    // Multiplies before dividing to keep precision. A falling channel gives a negative product,
    // which rounds towards zero: from 10 to 7 at t = 128 the change is -1, giving 9.
    auto mix = [t](int from, int to) { return clampChannel(from + (to - from) * t / 256); };
    return Rgb{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

void addPixel(RgbImage& image, int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    Rgb& p = pixelAt(image, x, y);
    // The sums are ints, so 200 + 100 reaches the clamp as 300 and becomes 255 instead of wrapping
    // to 44.
    p = Rgb{clampChannel(p.r + c.r), clampChannel(p.g + c.g), clampChannel(p.b + c.b)};
}
