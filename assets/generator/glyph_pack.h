// The glyph pictures as one embedded file: their 8-bit BMP files back to back.
#pragma once
#include "assets/generator/image.h"
#include <cstdint>
#include <vector>

// The glyphs in load order, each written by encodeBmp8; empty when any of them cannot be written.
std::vector<uint8_t> packGlyphs(const std::vector<RgbImage>& glyphs);
