// Clipping a rectangle to the back buffer.
#pragma once
#include <cstdint>

// The visible part of a w x h rectangle placed at x, y: where it lands and which of its pixels show.
struct ClippedRect {
    int32_t screenX;
    int32_t screenY;
    int32_t offsetX; // first visible column of the rectangle
    int32_t offsetY; // first visible row of the rectangle
    int32_t width;
    int32_t height;
};

// False when nothing of the rectangle lies on a screenWidth x screenHeight buffer.
bool clipRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t screenWidth, int32_t screenHeight,
              ClippedRect& clipped);
