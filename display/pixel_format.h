// RGB565, the screen's pixel format, and the conversions into it.
#pragma once
#include <cstdint>

inline constexpr int32_t RedShift = 11;
inline constexpr int32_t GreenShift = 5;
inline constexpr uint16_t RedMask = 0xF800;
inline constexpr uint16_t GreenMask = 0x07E0;
inline constexpr uint16_t BlueMask = 0x001F;

// Packs 8-bit components, keeping each one's top bits.
constexpr uint16_t packRgb565(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint16_t>(((r >> 3) << RedShift) | ((g >> 2) << GreenShift) | (b >> 3));
}

// Turns a 5-5-5 pixel (top bit unused) into 5-6-5: red and blue stay, green gains a low zero bit.
constexpr uint16_t rgb555ToRgb565(uint16_t p) {
    return static_cast<uint16_t>(((p & 0x7C00) << 1) | ((p & 0x03E0) << 1) | (p & 0x001F));
}
