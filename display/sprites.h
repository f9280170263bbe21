// Numbered sprites: pictures loaded from BMP images and drawn into the back buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int32_t SpriteCount = 256;
inline constexpr int32_t SpriteModeOrdinary = 0;
inline constexpr int32_t SpriteModeTexture = 4;

struct Sprite {
    int32_t width; // 0 for an empty number
    int32_t height;
    int32_t mode;
    std::vector<uint16_t> pixels; // RGB565, top row first
};

// Loads an uncompressed 8-, 16- (5-5-5) or 24-bit BMP as sprite n; any failure leaves n empty.
void loadSpriteFromMemory(int32_t n, const uint8_t* image, size_t size, int32_t mode);
// Draws sprite n whole with its top-left at x, y, clipped; nothing for an empty number.
void blitSprite(int32_t n, int32_t x, int32_t y);
// As blitSprite, leaving out the pixels whose value is 0 (black).
void blitSpriteKeyed(int32_t n, int32_t x, int32_t y);
// Sprite n, or null when the number is empty or out of range.
const Sprite* findSprite(int32_t n);
// Empties every sprite number.
void releaseSprites();
