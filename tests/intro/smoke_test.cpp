/*
 * Checks the life of the smoke particles: placed by setUpSmoke from the random generator, moved,
 * shrunk and drawn by drawSmoke, and reborn at full size after size zero. The fixture parks every
 * slot off screen, so a test that sets one slot sees only that square. Expected positions come
 * from seeding the generator, taking the same numbers in the same order, then seeding it again
 * before the code under test runs. State must advance on frames that cannot draw too, so drawing
 * and ageing are checked apart.
 */
#include <gtest/gtest.h>

#include "display/pixel_format.h"
#include "intro/smoke.h"
#include "intro/sprite_catalogue.h"
#include "tests/display/bmp_fixture.h"
#include "tests/intro/scene_fixture.h"

namespace {

constexpr SmokeParticle Offscreen{5000, 0, 1, 50}; // neither drawn nor reborn for 50 frames

class SmokeTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        scene.smokeParticles.fill(Offscreen);
    }
    // The picture has to be in texture mode before the quad sprite is made from it;
    // MissingQuadSpriteDrawsNothing shows the other case.
    static void loadTexture(const std::vector<uint8_t>& bmp) {
        loadBmp(SpriteSmokeTexture, bmp, SpriteModeTexture);
        createQuadSprite(QuadSmoke, SpriteSmokeTexture);
    }
    static int32_t litPixels() {
        const std::vector<uint16_t> screen = backBufferCopy();
        return static_cast<int32_t>(
            std::count_if(screen.begin(), screen.end(), [](uint16_t p) { return p != 0; }));
    }
};

TEST_F(SmokeTest, SetUpDrawsXThenYThenSizePerSlot) {
    seedRandom(11);
    std::vector<SmokeParticle> expected;
    for (int32_t i = 0; i < SmokeParticleCount; ++i) {
        // Separate statements fix the order of the random calls; swapping two would give each slot
        // other values.
        const int32_t x = randomUpTo(640) - 128;
        const int32_t y = randomUpTo(50) + 450;
        expected.push_back(SmokeParticle{x, y, 1, randomUpTo(128)});
    }
    seedRandom(11);
    setUpSmoke(scene);
    for (int32_t i = 0; i < SmokeParticleCount; ++i) {
        const SmokeParticle& p = scene.smokeParticles[i];
        EXPECT_EQ(p.x, expected[i].x) << i;
        EXPECT_EQ(p.y, expected[i].y) << i;
        EXPECT_EQ(p.speed, 1) << i;
        EXPECT_EQ(p.size, expected[i].size) << i;
    }
}

TEST_F(SmokeTest, ParticleOfSizeZeroIsRebornAndDrawnAtFullSize) {
    loadTexture(makeSolidBmp(64, 64, 0x101010));
    // A seed whose first rebirth lands the square's top well on screen, so that its area can be counted.
    uint64_t seed = 0;
    int32_t x = 0;
    int32_t y = 0;
    // x up to 512 keeps all 128 columns on screen (512 + 128 = 640), and y up to 470 leaves at
    // least ten rows to count.
    do {
        seedRandom(++seed);
        x = randomUpTo(704) - 64;
        y = randomUpTo(50) + 450;
    } while (y > 470 || x < 0 || x > 512);
    seedRandom(seed);
    // Size 0 is the end of a life: this frame takes a new x and y from the generator, with no move
    // or shrink applied to them.
    scene.smokeParticles[0] = SmokeParticle{0, 460, 1, 0};
    drawSmoke(scene);
    const SmokeParticle& p = scene.smokeParticles[0];
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
    EXPECT_EQ(p.size, MaxSmokeSize);
    // Left edge x + 64 - 64, all 128 columns and the rows down to the bottom edge.
    EXPECT_EQ(litPixels(), 128 * (ScreenHeight - y));
    EXPECT_NE(pixelAt(x, y), 0);
    EXPECT_NE(pixelAt(x + 127, ScreenHeight - 1), 0);
    if (x > 0) {
        EXPECT_EQ(pixelAt(x - 1, y), 0);
    }
    EXPECT_EQ(pixelAt(x, y - 1), 0);
}

TEST_F(SmokeTest, LifeDrawsSizes128DownTo0ThenIsReborn) {
    seedRandom(3);
    setUpSmoke(scene);
    std::vector<std::vector<int32_t>> sizes(SmokeParticleCount);
    // The first rebirth comes by index 128 and the next 129 frames later, so 400 frames hold at
    // least one whole life for each slot.
    for (int32_t frame = 0; frame < 400; ++frame) {
        drawSmoke(scene);
        for (int32_t i = 0; i < SmokeParticleCount; ++i) {
            const SmokeParticle& p = scene.smokeParticles[i];
            ASSERT_GE(p.size, 0) << "drawn with a negative size";
            ASSERT_LE(p.size, MaxSmokeSize);
            sizes[i].push_back(p.size);
        }
    }
    for (int32_t i = 0; i < SmokeParticleCount; ++i) {
        const std::vector<int32_t>& s = sizes[i];
        const auto firstRebirth = std::find(s.begin(), s.end(), MaxSmokeSize);
        ASSERT_NE(firstRebirth, s.end());
        const auto firstIndex = firstRebirth - s.begin();
        for (int32_t k = 0; k <= 129 && firstIndex + k < static_cast<ptrdiff_t>(s.size()); ++k)
            EXPECT_EQ(s[firstIndex + k], k < 129 ? MaxSmokeSize - k : MaxSmokeSize) << i << " at " << k;
    }
}

TEST_F(SmokeTest, ParticleIsCentredOnXPlus64AndAddedToTheScreen) {
    // 2 x 2 texture: at size 4 every texel covers a 2 x 2 block.
    loadTexture(makeBmp(2, 2, 24, {0x080000, 0x000400, 0x000008, 0x080808}));
    fillBackBuffer(0x08, 0x04, 0x08);
    scene.smokeParticles[5] = SmokeParticle{100, 301, 1, 5}; // drawn at size 4, top 300, left 162
    drawSmoke(scene);
    // In RGB565 steps 0x08 of red or blue and 0x04 of green are 1 each, so the sums stay far from
    // overflow and plain addition works per channel.
    const uint16_t base = packRgb565(0x08, 0x04, 0x08);
    const uint16_t expected[2][2] = {{static_cast<uint16_t>(base + packRgb565(0x08, 0, 0)),
                                      static_cast<uint16_t>(base + packRgb565(0, 0x04, 0))},
                                     {static_cast<uint16_t>(base + packRgb565(0, 0, 0x08)),
                                      static_cast<uint16_t>(base + packRgb565(0x08, 0x08, 0x08))}};
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(pixelAt(162 + x, 300 + y), expected[y / 2][x / 2]) << x << ", " << y;
    EXPECT_EQ(pixelAt(161, 300), base);
    EXPECT_EQ(pixelAt(166, 300), base);
    EXPECT_EQ(pixelAt(162, 304), base);

    // An odd size: size 3 starts at x + 64 - 1.
    scene.smokeParticles[5] = SmokeParticle{100, 301, 1, 4};
    fillBackBuffer(0, 0, 0);
    drawSmoke(scene);
    EXPECT_EQ(pixelAt(162, 300), 0);
    EXPECT_NE(pixelAt(163, 300), 0);
    EXPECT_NE(pixelAt(165, 302), 0);
    EXPECT_EQ(pixelAt(166, 300), 0);
}

TEST_F(SmokeTest, FrameWhoseQuadSceneCannotBeginDrawsNothingButAdvances) {
    loadTexture(makeSolidBmp(64, 64, 0xFFFFFF));
    scene.smokeParticles[0] = SmokeParticle{100, 301, 1, 20};
    ASSERT_TRUE(beginQuads()); // a scene already open: the smoke's own begin fails
    drawSmoke(scene);
    endQuads();
    EXPECT_EQ(litPixels(), 0);
    EXPECT_EQ(scene.smokeParticles[0].y, 300);
    EXPECT_EQ(scene.smokeParticles[0].size, 19);
    // The slots parked off screen age as well.
    EXPECT_EQ(scene.smokeParticles[1].size, Offscreen.size - 1);

    drawSmoke(scene);
    // Size 19 shrinks to 18 in this second frame, which can open its own scene.
    EXPECT_EQ(litPixels(), 18 * 18);
}

TEST_F(SmokeTest, MissingQuadSpriteDrawsNothing) {
    // An ordinary picture yields no usable quad sprite, but the particle still ages from 20 to 19.
    loadBmp(SpriteSmokeTexture, makeSolidBmp(64, 64, 0xFFFFFF), SpriteModeOrdinary);
    createQuadSprite(QuadSmoke, SpriteSmokeTexture);
    scene.smokeParticles[0] = SmokeParticle{100, 301, 1, 20};
    drawSmoke(scene);
    EXPECT_EQ(litPixels(), 0);
    EXPECT_EQ(scene.smokeParticles[0].size, 19);
}

} // namespace
