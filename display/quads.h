// Quad sprites: textures drawn scaled (nearest texel) and blended into the back buffer.
#pragma once
#include <cstdint>

inline constexpr int32_t QuadSpriteCount = 256;

// Blend factors, numbered as Direct3D numbers them.
inline constexpr int32_t BlendZero = 1;
inline constexpr int32_t BlendOne = 2;
inline constexpr int32_t BlendSourceAlpha = 5;
inline constexpr int32_t BlendInverseSourceAlpha = 6;
inline constexpr int32_t BlendDestinationAlpha = 7;
inline constexpr int32_t BlendInverseDestinationAlpha = 8;
inline constexpr int32_t BlendSourceAlphaSaturate = 11;

// Brings up quad drawing; false when video is not up.
bool initQuadRenderer();
// Makes quad sprite q from sprite s at the sprite's size; nothing unless s was loaded as a texture.
void createQuadSprite(int32_t q, int32_t s);
// Sets quad sprite q's on-screen size; negative sizes count as 0.
void resizeQuadSprite(int32_t q, int32_t w, int32_t h);
// Starts the frame's quads with source alpha / inverse source alpha; false (quads draw nothing) when
// there is no back buffer, the application is inactive or a scene is already open.
bool beginQuads();
// Sets the blend factors; a factor that needs colour (3, 4, 9, 10) or is unknown leaves both unchanged.
// The back buffer has no alpha, so destination alpha counts as full.
void setQuadBlendFactors(int32_t source, int32_t destination);
// Draws quad sprite q over x..x+w, y..y+h with the nearest texels, alpha 0..255, clipped.
void drawQuadSprite(int32_t q, int32_t x, int32_t y, int32_t alpha);
// Ends the frame's quads.
void endQuads();
// Frees every quad sprite.
void releaseQuadSprites();
