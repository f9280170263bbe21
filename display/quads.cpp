/*
 * Draws scaled, blended textures into the back buffer, one screen row at a time. createQuadSprite
 * copies a texture sprite's pixels and finds each row's lit span. Between beginQuads and endQuads,
 * drawQuadSprite clips the quad, turns the blend factors into weights and picks the additive or
 * the weighted row loop. The scratch vectors in scene are shared by all draws: beginQuads sizes
 * two to the screen width and createQuadSprite grows the third to the widest texture, so
 * drawClipped relies on both having run.
 */
#include "display/quads.h"

#include <algorithm>
#include <array>
#include <vector>

#include "display/clipping.h"
#include "display/display_state.h"
#include "display/row_blend.h"
#include "display/sprites.h"

namespace {

constexpr int32_t FullWeight = 255;
struct QuadSprite {
    int32_t textureWidth; // 0 while q does not exist
    int32_t textureHeight;
    std::vector<uint16_t> texels;
    std::vector<int32_t> litBegin; // per texture row: the columns outside litBegin..litEnd are black
    std::vector<int32_t> litEnd;
    int32_t width;
    int32_t height;
};

struct QuadScene {
    std::array<QuadSprite, QuadSpriteCount> quads;
    bool sceneOpen;
    int32_t sourceFactor;
    int32_t destinationFactor;
    std::vector<int32_t> textureColumns; // per visible screen column of the quad being drawn
    std::vector<int32_t> firstColumnOf;  // per texture column t: the first visible column showing t or more
    std::vector<uint16_t> scaledRow;     // one texture row at the quad's width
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

// The texel index under each of count screen pixels starting at pixel first of a span of length screen,
// sampled at pixel centres.
void nearestTexels(int32_t first, int32_t count, int32_t screen, int32_t texture, int32_t* out) {
    // Doubling both sides keeps the half-pixel centre in whole numbers, and 64 bits hold the
    // product. Three texels on two pixels give 3/4 = 0 and 9/4 = 2. The result stays below texture
    // while first + i is below screen.
    for (int32_t i = 0; i < count; ++i)
        out[i] = static_cast<int32_t>(((2 * static_cast<int64_t>(first + i) + 1) * texture) /
                                      (2 * int64_t{screen}));
}

// Adding black changes nothing, so the additive blend skips each row's black ends.
template <bool Additive>
void drawClipped(const QuadSprite& quad, const ClippedRect& clip, int32_t sourceWeight,
                 int32_t destinationWeight) {
    int32_t* columns = scene.textureColumns.data();
    uint16_t* scaled = scene.scaledRow.data();
    nearestTexels(clip.offsetX, clip.width, quad.width, quad.textureWidth, columns);
    int32_t* firstColumnOf = scene.firstColumnOf.data();
    int32_t texel = 0;
    // Inverts columns, which never decreases. Two texels on four visible pixels give columns 0, 0,
    // 1, 1, so firstColumnOf becomes 0, 2 and, from the loop below, 4; a lit span of texels 1..2
    // then covers screen columns 2..4.
    for (int32_t column = 0; column < clip.width; ++column)
        for (; texel <= columns[column]; ++texel) firstColumnOf[texel] = column;
    // Texels past the last visible one map to the clip's end. So does the index textureWidth
    // itself, which litEnd holds when a row is lit up to its last texel.
    for (; texel <= quad.textureWidth; ++texel) firstColumnOf[texel] = clip.width;
    int32_t cachedRow = -1;
    int32_t spanBegin = 0;
    int32_t spanEnd = clip.width;
    for (int32_t row = 0; row < clip.height; ++row) {
        int32_t textureRow = 0;
        nearestTexels(clip.offsetY + row, 1, quad.height, quad.textureHeight, &textureRow);
        // An enlarged quad shows one texture row on several screen rows, so the scaled row is kept
        // until the texture row changes. The initial -1 makes the first row load.
        if (textureRow != cachedRow) {
            if (Additive) {
                // A wholly black row has litBegin equal to litEnd, which gives an empty span and
                // leaves the destination untouched. The weighted blend keeps the full width,
                // because black source pixels still darken what lies under them.
                spanBegin = firstColumnOf[quad.litBegin[textureRow]];
                spanEnd = firstColumnOf[quad.litEnd[textureRow]];
            }
            const uint16_t* texels = quad.texels.data() + static_cast<size_t>(textureRow) * quad.textureWidth;
            for (int32_t i = spanBegin; i < spanEnd; ++i) scaled[i] = texels[columns[i]];
            cachedRow = textureRow;
        }
        uint16_t* destination = displayState.backBuffer.data() +
                                static_cast<size_t>(clip.screenY + row) * displayState.width + clip.screenX;
        if (Additive) {
            addSaturatedRow(destination + spanBegin, scaled + spanBegin, spanEnd - spanBegin);
        } else {
            blendWeightedRow(destination, scaled, clip.width, sourceWeight, destinationWeight);
        }
    }
}

// Per texture row, the columns from the first to one past the last texel that is not black.
void findLitSpans(QuadSprite& quad) {
    quad.litBegin.assign(quad.textureHeight, 0);
    quad.litEnd.assign(quad.textureHeight, 0);
    for (int32_t y = 0; y < quad.textureHeight; ++y) {
        const uint16_t* row = quad.texels.data() + static_cast<size_t>(y) * quad.textureWidth;
        int32_t begin = 0;
        int32_t end = quad.textureWidth;
        while (begin < end && row[begin] == 0) ++begin;
        while (end > begin && row[end - 1] == 0) --end;
        quad.litBegin[y] = begin;
        quad.litEnd[y] = end;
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
    // Emptied before the checks, so when s is no texture, q draws nothing rather than its former
    // picture.
    scene.quads[q] = QuadSprite{};
    const Sprite* sprite = findSprite(s);
    if (sprite == nullptr || sprite->mode != SpriteModeTexture) return;
    QuadSprite& quad = scene.quads[q];
    quad = QuadSprite{sprite->width, sprite->height, sprite->pixels, {}, {}, sprite->width, sprite->height};
    findLitSpans(quad);
    const size_t texelColumns = static_cast<size_t>(sprite->width) + 1;
    // Only ever grows, since another quad may have a wider texture. The extra entry is for the
    // index one past the last texel column.
    if (scene.firstColumnOf.size() < texelColumns) scene.firstColumnOf.resize(texelColumns);
}

void resizeQuadSprite(int32_t q, int32_t w, int32_t h) {
    if (!validQuad(q)) return;
    // createQuadSprite sets the size back to the sprite's own, so a resize has to come after it to
    // last.
    scene.quads[q].width = std::max(w, 0);
    scene.quads[q].height = std::max(h, 0);
}

bool beginQuads() {
    if (!drawingEnabled() || scene.sceneOpen) return false;
    scene.sceneOpen = true;
    // Every scene starts from these factors, so setQuadBlendFactors takes effect only when called
    // after beginQuads.
    scene.sourceFactor = BlendSourceAlpha;
    scene.destinationFactor = BlendInverseSourceAlpha;
    scene.textureColumns.resize(static_cast<size_t>(displayState.width));
    scene.scaledRow.resize(static_cast<size_t>(displayState.width));
    return true;
}

void setQuadBlendFactors(int32_t source, int32_t destination) {
    // Whether a factor is supported does not depend on alpha, so any alpha serves for this test.
    // Both are checked before either is stored.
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
    // The weights decide, not the factor names: source alpha with BlendOne also comes here when
    // alpha is 255. The weighted loop would give the same pixels, since (s * 255 + d * 255 + 127)
    // / 255 is s + d.
    if (fs == FullWeight && fd == FullWeight) {
        drawClipped<true>(quad, clip, fs, fd);
    } else {
        drawClipped<false>(quad, clip, fs, fd);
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
