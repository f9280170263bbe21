#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "intro/music.h"
#include "player/output/output_stream.h"

namespace {

std::vector<uint8_t> embeddedCopy() {
    const EmbeddedBytes module = embeddedModule();
    return {module.data, module.data + module.size};
}

TEST(Music, EmbeddedTunePlaysUntilStopped) {
    Module* music = startMusic(embeddedModule());
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(streamSong(), music);
    EXPECT_TRUE(streamPlaying());
    stopMusic(music);
    EXPECT_FALSE(streamPlaying());
    EXPECT_FALSE(streamHoldsResources());
    EXPECT_EQ(streamSong(), nullptr);
}

TEST(Music, DamagedModuleLeavesTheIntroSilent) {
    ASSERT_GT(embeddedModule().size, 60u) << "no tune embedded";
    std::vector<uint8_t> wrongSignature = embeddedCopy();
    wrongSignature[0] ^= 0x20;
    std::vector<uint8_t> cutShort = embeddedCopy();
    cutShort.resize(60);
    const struct {
        const char* name;
        EmbeddedBytes bytes;
    } cases[] = {
        {"wrong signature", {wrongSignature.data(), wrongSignature.size()}},
        {"cut inside the header", {cutShort.data(), cutShort.size()}},
        {"no bytes", {nullptr, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Module* music = startMusic(c.bytes);
        EXPECT_EQ(music, nullptr);
        EXPECT_FALSE(streamHoldsResources()) << "no thread, no device";
        stopMusic(music); // the shutdown's stop finds no song
    }
}

} // namespace
