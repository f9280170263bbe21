// The smoke texture: a soft round glow, white in the centre, violet further out, black at the rim.
#pragma once
#include "assets/generator/image.h"

inline constexpr int SmokeTextureSize = 64;

// The 64 x 64 glow.
RgbImage renderSmokeTexture();
