#include "intro/smoke.h"

#include "display/quads.h"
#include "display/random.h"
#include "intro/sprite_catalogue.h"

namespace {

constexpr int32_t SetUpXRange = 640;
constexpr int32_t SetUpXOrigin = -128;
constexpr int32_t RebirthXRange = 704;
constexpr int32_t RebirthXOrigin = -64;
constexpr int32_t StartYRange = 50;
constexpr int32_t StartYOrigin = 450;

} // namespace

void setUpSmoke(Scene& scene) {
    for (SmokeParticle& p : scene.smokeParticles) {
        p.x = randomUpTo(SetUpXRange) + SetUpXOrigin;
        p.y = randomUpTo(StartYRange) + StartYOrigin;
        p.speed = SmokeSpeed;
        p.size = randomUpTo(MaxSmokeSize);
    }
}

void drawSmoke(Scene& scene) {
    // A frame whose quad scene cannot begin draws nothing; the particles advance all the same.
    const bool drawing = beginQuads();
    // Destination alpha on a screen without alpha counts as one: each texel is simply added.
    setQuadBlendFactors(BlendDestinationAlpha, BlendDestinationAlpha);
    for (SmokeParticle& p : scene.smokeParticles) {
        p.y -= p.speed;
        p.size -= p.speed;
        if (p.size < 0) {
            p.x = randomUpTo(RebirthXRange) + RebirthXOrigin;
            p.y = randomUpTo(StartYRange) + StartYOrigin;
            p.speed = SmokeSpeed;
            p.size = MaxSmokeSize;
        }
        resizeQuadSprite(QuadSmoke, p.size, p.size);
        if (drawing) drawQuadSprite(QuadSmoke, p.x + SmokeCentreOffset - p.size / 2, p.y, p.size);
    }
    if (drawing) endQuads();
}
