// The fixed sprite numbers the scene draws by, and loading the embedded pictures under them.
#pragma once
#include <cstdint>

#include "display/sprites.h"
#include "intro/scene.h"

inline constexpr int32_t SpriteSmokeTexture = 1;
inline constexpr int32_t SpriteTitle = 3;
inline constexpr int32_t SpriteLogo = 4;
inline constexpr int32_t QuadSmoke = 10;

// Copies the scroll text, loads title, smoke texture (as a texture), its quad sprite, logo and the 48
// glyphs under their character codes, in that order, then a release's extra glyphs under theirs. Nothing
// is examined: what fails stays empty.
void loadAssets(Scene& scene);
