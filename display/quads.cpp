#include "display/quads.h"

#include <algorithm>
#include <array>
#include <vector>

#include "display/clipping.h"
#include "display/display_state.h"
#include "display/sprites.h"

namespace {

constexpr int32_t FullWeight = 255;
constexpr uint32_t SpreadMask = 0x07E0F81F; // green moved to the top half, gaps above every component
constexpr uint32_t RedBlueCarries = 0x00010020;
constexpr uint32_t GreenCarry = 0x08000000;
constexpr int32_t Red5Max = 31;
constexpr int32_t Green6Max = 63;

struct QuadSprite {
    int32_t textureWidth; // 0 while q does not exist
    int32_t textureHeight;
    std::vector<uint16_t> texels;
    int32_t width;
    int32_t height;
};

struct QuadScene {
    std::array<QuadSprite, QuadSpriteCount> quads;
    bool sceneOpen;
    int32_t sourceFactor;
    int32_t destinationFactor;
    std::vector<int32_t> textureColumns; // per visible screen column of the quad being drawn
};

QuadScene scene;

bool validQuad(int32_t q) {
    return q >= 0 && q < QuadSpriteCount;
}

// The factor's weight 0..255 for source alpha a; -1 for factors that need colour.
int32_t factorWeight(int32_t factor, int32_t a) {
    switch (factor) {
    case BlendZero: return 0;
    case BlendOne: return FullWeight;
    case BlendSourceAlpha: return a;
    case BlendInverseSourceAlpha: return FullWeight - a;
    case BlendDestinationAlpha: return FullWeight;
    case BlendInverseDestinationAlpha: return 0;
    case BlendSourceAlphaSaturate: return 0; // min(a, 1 - destination alpha) with destination alpha 1
    default: return -1;
    }
}

uint32_t spread(uint16_t p) {
    return (p | (static_cast<uint32_t>(p) << 16)) & SpreadMask;
}

// Adds two RGB565 pixels component by component, each clamped at full intensity.
uint16_t addSaturated(uint16_t d, uint16_t s) {
    uint32_t sum = spread(d) + spread(s);
    const uint32_t redBlue = sum & RedBlueCarries;
    const uint32_t green = sum & GreenCarry;
    sum |= (redBlue - (redBlue >> 5)) | (green - (green >> 6));
    sum &= SpreadMask;
    return static_cast<uint16_t>(sum | (sum >> 16));
}

int32_t weighComponent(int32_t s, int32_t d, int32_t fs, int32_t fd, int32_t max) {
    return std::min((s * fs + d * fd + FullWeight / 2) / FullWeight, max);
}

uint16_t blendWeighted(uint16_t d, uint16_t s, int32_t fs, int32_t fd) {
    const int32_t r = weighComponent(s >> 11, d >> 11, fs, fd, Red5Max);
    const int32_t g = weighComponent((s >> 5) & Green6Max, (d >> 5) & Green6Max, fs, fd, Green6Max);
    const int32_t b = weighComponent(s & Red5Max, d & Red5Max, fs, fd, Red5Max);
    return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

// The texel index under each of count screen pixels starting at pixel first of a span of length screen,
// sampled at pixel centres.
void nearestTexels(int32_t first, int32_t count, int32_t screen, int32_t texture, int32_t* out) {
    for (int32_t i = 0; i < count; ++i)
        out[i] = static_cast<int32_t>(((2 * static_cast<int64_t>(first + i) + 1) * texture) /
                                      (2 * int64_t{screen}));
}

template <typename Blend> void drawClipped(const QuadSprite& quad, const ClippedRect& clip, Blend blend) {
    int32_t* columns = scene.textureColumns.data();
    nearestTexels(clip.offsetX, clip.width, quad.width, quad.textureWidth, columns);
    for (int32_t row = 0; row < clip.height; ++row) {
        int32_t textureRow = 0;
        nearestTexels(clip.offsetY + row, 1, quad.height, quad.textureHeight, &textureRow);
        const uint16_t* texels = quad.texels.data() + static_cast<size_t>(textureRow) * quad.textureWidth;
        uint16_t* destination = displayState.backBuffer.data() +
                                static_cast<size_t>(clip.screenY + row) * displayState.width + clip.screenX;
        for (int32_t i = 0; i < clip.width; ++i) destination[i] = blend(destination[i], texels[columns[i]]);
    }
}

} // namespace

bool initQuadRenderer() {
    if (!displayState.videoUp) return false;
    displayState.quadRendererUp = true;
    return true;
}

void createQuadSprite(int32_t q, int32_t s) {
    if (!validQuad(q)) return;
    scene.quads[q] = QuadSprite{};
    const Sprite* sprite = findSprite(s);
    if (sprite == nullptr || sprite->mode != SpriteModeTexture) return;
    scene.quads[q] = QuadSprite{sprite->width, sprite->height, sprite->pixels, sprite->width, sprite->height};
}

void resizeQuadSprite(int32_t q, int32_t w, int32_t h) {
    if (!validQuad(q)) return;
    scene.quads[q].width = std::max(w, 0);
    scene.quads[q].height = std::max(h, 0);
}

bool beginQuads() {
    if (!drawingEnabled() || scene.sceneOpen) return false;
    scene.sceneOpen = true;
    scene.sourceFactor = BlendSourceAlpha;
    scene.destinationFactor = BlendInverseSourceAlpha;
    scene.textureColumns.resize(static_cast<size_t>(displayState.width));
    return true;
}

void setQuadBlendFactors(int32_t source, int32_t destination) {
    if (factorWeight(source, 0) < 0 || factorWeight(destination, 0) < 0) return;
    scene.sourceFactor = source;
    scene.destinationFactor = destination;
}

void drawQuadSprite(int32_t q, int32_t x, int32_t y, int32_t alpha) {
    if (!validQuad(q) || !scene.sceneOpen || !drawingEnabled()) return;
    const QuadSprite& quad = scene.quads[q];
    if (quad.textureWidth == 0 || quad.width == 0 || quad.height == 0) return;
    ClippedRect clip{};
    if (!clipRect(x, y, quad.width, quad.height, displayState.width, displayState.height, clip)) return;

    const int32_t a = std::clamp(alpha, 0, FullWeight);
    const int32_t fs = factorWeight(scene.sourceFactor, a);
    const int32_t fd = factorWeight(scene.destinationFactor, a);
    if (fs == FullWeight && fd == FullWeight) {
        drawClipped(quad, clip, addSaturated);
    } else {
        drawClipped(quad, clip, [fs, fd](uint16_t d, uint16_t s) { return blendWeighted(d, s, fs, fd); });
    }
}

void endQuads() {
    scene.sceneOpen = false;
}

void releaseQuadSprites() {
    scene.quads.fill(QuadSprite{});
    scene.sceneOpen = false;
    displayState.quadRendererUp = false;
}
