// Decoding of uncompressed BMP images into RGB565 pixels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Larger images are refused as damaged: nothing the intro shows comes near.
inline constexpr int32_t MaxImageSide = 8192;

struct Rgb565Image {
    int32_t width;
    int32_t height;
    std::vector<uint16_t> pixels; // top row first
};

// Decodes an 8-bit (palette), 16-bit (5-5-5) or 24-bit uncompressed BMP; false for any other
// format or a truncated or malformed image, reading nothing outside data[0..size).
bool decodeBmp(const uint8_t* data, size_t size, Rgb565Image& image);
