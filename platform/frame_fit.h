// Where a frame goes on an output of another size: as large as fits with its aspect kept, centred.
#pragma once
#include <cstdint>

struct FrameRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// The largest frameWidth:frameHeight rectangle inside outputWidth x outputHeight, centred (the bars left
// and right or above and below differ by at most a pixel); empty for an empty output or frame.
FrameRect fitFrame(int32_t outputWidth, int32_t outputHeight, int32_t frameWidth, int32_t frameHeight);
