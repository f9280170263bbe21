// The screen's RGB565 pixels as the canvas takes them: 8-bit red, green, blue and an opaque alpha.
#pragma once
#include <cstdint>

// The RGBA bytes of one RGB565 pixel, red first in memory: each component's bits repeated into the low
// bits, so that 0 stays 0 and the top value becomes 255.
uint32_t rgbaOfRgb565(uint16_t pixel);
// Converts count pixels into rgba, four bytes each, red first.
void convertRgb565ToRgba(const uint16_t* pixels, int32_t count, uint32_t* rgba);
