// The sine scroller: 40 glyphs moving left 2 pixels a frame on a sine wave.
#pragma once
#include "intro/scene.h"

inline constexpr int32_t GlyphSpacing = 17;
inline constexpr int32_t PhaseStep = 9;
inline constexpr int32_t SpaceGlyph = 32;
inline constexpr int32_t ScrollStep = 2;
inline constexpr int32_t RecycleBelowX = -17;
inline constexpr int32_t ReenterX = 663;
inline constexpr char RestartMarker = '@';
inline constexpr int32_t WaveHeight = 60;
inline constexpr int32_t WaveCentreY = 260;

// Places the 40 slots 17 pixels apart, all spaces, phases 9 degrees apart, and textPosition = 0.
void setUpScroller(Scene& scene);
// Moves every slot, recycles those that left on the left with the next character, and draws them keyed.
void drawScroller(Scene& scene);
