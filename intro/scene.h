// The intro's scene: scroller ring, smoke particles and scroll text, and one frame of drawing.
#pragma once
#include <array>
#include <cstdint>
#include <string>

inline constexpr int32_t ScrollGlyphCount = 40;
inline constexpr int32_t SmokeParticleCount = 300;
inline constexpr int32_t LogoX = 574; // the logo's top-left corner, one pixel past the screen's corner
inline constexpr int32_t LogoY = 460;

struct ScrollGlyph {
    int32_t x;     // left edge on screen
    int32_t glyph; // sprite number, the code of the character shown
    int32_t phase; // index into the sine table, in degrees
};

struct SmokeParticle {
    int32_t x; // the square is centred on x + 64
    int32_t y; // top edge
    int32_t speed;
    int32_t size; // edge length; negative marks a spent particle
};

struct Scene {
    std::array<ScrollGlyph, ScrollGlyphCount> scrollGlyphs; // slot i at index i - 1
    std::array<SmokeParticle, SmokeParticleCount> smokeParticles;
    int32_t textPosition;   // 1-based index of the character last taken; 0 for none
    std::string scrollText; // without its terminating zero
    const float* sineTable; // 360 entries
};

// On an open back buffer: sets up the scroller and the smoke and makes the embedded pictures sprites.
void setUpScene(Scene& scene);
// Draws one frame: clears the back buffer to black, then the title picture, the scroller, the logo, the
// smoke.
void drawSceneFrame(Scene& scene);
// A windowless back buffer, the random numbers seeded with seed and the scene set up; false when the
// back buffer cannot be had. The same frames come out for the same seed.
bool openHeadlessScene(Scene& scene, uint64_t seed);
