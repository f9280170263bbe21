// The smoke: 300 glow particles rising from below the screen, shrinking, added to the picture.
#pragma once
#include "intro/scene.h"

inline constexpr int32_t SmokeSpeed = 1;
inline constexpr int32_t MaxSmokeSize = 128;
inline constexpr int32_t SmokeCentreOffset = 64;

// Scatters the particles over every stage of their life, drawing random numbers x, y, size per slot.
void setUpSmoke(Scene& scene);
// Advances every particle, rebirths the spent ones and draws them additively (no drawing when the
// quad scene cannot begin).
void drawSmoke(Scene& scene);
