// Turning a release's pictures into what the display layer loads.
#pragma once
#include <string>

#include "assets/generator/image.h"

// A pixel whose every component lies below this (of 255) is taken for background and becomes pure black,
// the key colour: a near-black that would survive as a dark speck in the keyed blits does not.
inline constexpr int KeyThreshold = 16;

// Makes every pixel darker than KeyThreshold pure black.
void keyDarkPixels(RgbImage& image);
// Reduces the picture to at most 256 colours with libimagequant, pure black always among them, no
// dithering; false with errorText set when the quantiser fails.
bool quantisePalette(RgbImage& image, std::string& errorText);
// Empty when the picture is width x height, else the error naming the size wanted.
std::string sizeError(const RgbImage& image, int width, int height);
