// The position arithmetic the stream callbacks share.
#pragma once
#include <cstdint>

#include "player/loading/module_file.h"

// The position a seek leads to, clamped to 0..size; mode other than the two seek modes keeps current.
inline int32_t seekTarget(int32_t current, int32_t size, int32_t offset, int32_t mode) {
    int64_t target = current;
    if (mode == SeekFromStart) target = offset;
    if (mode == SeekFromCurrent) target = int64_t{current} + offset;
    if (target < 0) target = 0; // never before the first byte
    if (target > size) target = size;
    return static_cast<int32_t>(target);
}

// How many of count bytes remain from position on, never negative.
inline int32_t readableBytes(int32_t position, int32_t size, int32_t count) {
    if (count <= 0) return 0;
    return int64_t{position} + count >= size ? size - position : count;
}
