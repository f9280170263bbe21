/*
 * Prepares the scene and paints each frame back to front into the shared back buffer, so the order
 * of the draw calls is the stacking order. Setup has to run before the first frame, since drawing
 * reads the sine table, slots and sprites it fills.
 */
#include "intro/scene.h"

#include "assets/embedded_assets.h"
#include "display/back_buffer.h"
#include "display/random.h"
#include "intro/scroller.h"
#include "intro/smoke.h"
#include "intro/sprite_catalogue.h"

#ifndef QUARN_LOGO_OVER_SMOKE
#define QUARN_LOGO_OVER_SMOKE 0
#endif

namespace {
constexpr bool LogoOverSmoke = QUARN_LOGO_OVER_SMOKE;
} // namespace

void setUpScene(Scene& scene) {
    scene.sineTable = sineTable();
    setUpScroller(scene);
    setUpSmoke(scene);
    loadAssets(scene);
}

void drawSceneFrame(Scene& scene) {
    fillBackBuffer(0, 0, 0);
    blitSprite(SpriteTitle, 0, 0);
    drawScroller(scene);
    if (!LogoOverSmoke) blitSprite(SpriteLogo, LogoX, LogoY);
    drawSmoke(scene);
    if (LogoOverSmoke) blitSprite(SpriteLogo, LogoX, LogoY);
}

bool openHeadlessScene(Scene& scene, uint64_t seed) {
    if (!openBackBuffer(ScreenWidth, ScreenHeight)) return false;
    // Seeding must precede setup, which already draws random numbers for the smoke.
    seedRandom(seed);
    setUpScene(scene);
    return true;
}
