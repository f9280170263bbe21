// Standard uncompressed Windows BMP files: 14-byte file header, 40-byte info header, bottom-up rows padded
// to four bytes.
#pragma once
#include "assets/generator/image.h"
#include <cstdint>
#include <vector>

// 16 bits per pixel, 5-5-5, each component keeps its top five bits; trailingBytes zero bytes follow the rows.
std::vector<uint8_t> encodeBmp555(const RgbImage& image, int trailingBytes);
// 24 bits per pixel.
std::vector<uint8_t> encodeBmp24(const RgbImage& image);
// 8 bits per pixel with a 256-entry palette of the picture's colours in order of first use, black first.
// Returns an empty file when the picture has more than 256 colours.
std::vector<uint8_t> encodeBmp8(const RgbImage& image);
