// The back buffer every drawing operation writes into, with or without a window.
#pragma once
#include <cstdint>

inline constexpr int32_t ScreenWidth = 640;
inline constexpr int32_t ScreenHeight = 480;

// Opens a windowless black back buffer of width x height; false for a size out of range.
bool openBackBuffer(int32_t width = ScreenWidth, int32_t height = ScreenHeight);
// The back buffer's RGB565 pixels, top row first; null while none is open.
const uint16_t* backBufferPixels();
// The back buffer's width and height in pixels; 0 while none is open.
int32_t backBufferWidth();
int32_t backBufferHeight();
// Fills the whole back buffer with one colour (8-bit components, top bits kept).
void fillBackBuffer(int32_t r, int32_t g, int32_t b);
// Frees a windowless back buffer; does nothing while a full screen owns it or none is open.
void closeBackBuffer();
