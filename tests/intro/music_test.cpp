#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "intro/music.h"
#include "player/output/output_stream.h"

namespace {

// The stream that plays song: whatever plays a song marks it with its release hook and itself as the
// hook's context, and the intro plays its tune on an output stream.
const OutputStream& streamOf(const Module& song) {
    return *static_cast<const OutputStream*>(song.releaseContext);
}

std::vector<uint8_t> embeddedCopy() {
    const EmbeddedBytes module = embeddedModule();
    return {module.data, module.data + module.size};
}

TEST(Music, EmbeddedTunePlaysUntilStopped) {
    Module* music = startMusic(embeddedModule());
    ASSERT_NE(music, nullptr);
    ASSERT_NE(music->releaseHook, nullptr) << "nothing plays the tune";
    const OutputStream& stream = streamOf(*music);
    EXPECT_EQ(stream.player.song, music);
    EXPECT_TRUE(streamPlaying(stream));
    stopMusic(music);
    EXPECT_FALSE(streamPlaying(stream));
    EXPECT_FALSE(streamHoldsResources(stream));
    EXPECT_EQ(stream.player.song, nullptr);
}

TEST(Music, DamagedModuleLeavesTheIntroSilent) {
    ASSERT_GT(embeddedModule().size, 60u) << "no tune embedded";
    Module* tune = startMusic(embeddedModule()); // the stream a damaged module must leave as stopped
    ASSERT_NE(tune, nullptr);
    ASSERT_NE(tune->releaseHook, nullptr);
    const OutputStream& stream = streamOf(*tune);
    stopMusic(tune);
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
        EXPECT_FALSE(streamHoldsResources(stream)) << "no thread, no device";
        stopMusic(music); // the shutdown's stop finds no song
    }
}

} // namespace
