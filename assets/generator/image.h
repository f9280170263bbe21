// Plain 24-bit pictures the generator paints before they are written as BMP files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels; // row-major, top row first
};

// An all-black picture of the given size.
RgbImage makeImage(int width, int height);
// The pixel at (x, y); the caller keeps x, y inside the picture.
Rgb& pixelAt(RgbImage& image, int x, int y);
const Rgb& pixelAt(const RgbImage& image, int x, int y);
// Channel value clamped to 0..255.
uint8_t clampChannel(int value);
// a + (b - a) * t / 256 per channel, t in 0..256.
Rgb mixRgb(Rgb a, Rgb b, int t);
// Adds c to the pixel at (x, y), clamped; points outside the picture are ignored.
void addPixel(RgbImage& image, int x, int y, Rgb c);
