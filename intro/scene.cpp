#include "intro/scene.h"

#include "assets/embedded_assets.h"
#include "display/back_buffer.h"
#include "display/random.h"
#include "intro/scroller.h"
#include "intro/smoke.h"
#include "intro/sprite_catalogue.h"

namespace {
constexpr int32_t LogoX = 574;
constexpr int32_t LogoY = 460;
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
    blitSprite(SpriteLogo, LogoX, LogoY);
    drawSmoke(scene);
}

bool openHeadlessScene(Scene& scene, uint64_t seed) {
    if (!openBackBuffer(ScreenWidth, ScreenHeight)) return false;
    seedRandom(seed);
    setUpScene(scene);
    return true;
}
