// The small group mark shown in the lower right corner: a ringed "q" emblem and the name.
#pragma once
#include "assets/generator/image.h"

inline constexpr int LogoWidth = 67;
inline constexpr int LogoHeight = 21;

// The 67 x 21 logo; its last column and row stay black, as the screen edge cuts them off.
RgbImage renderLogo();
