// The song's release against a running output thread, and the song the intro embeds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "assets/embedded_assets.h"
#include "player/output/block_render.h"
#include "player/output/output_stream.h"
#include "player/replay/sequencer.h"
#include "tests/support/held_stream.h"
#include "tests/support/module_invariants.h"
#include "tests/support/module_loading.h"
#include "tests/support/wait_until.h"
#include "tests/support/xm_builder.h"
#include "wiring/wave_output.h"

namespace {

using testing_support::loadModuleFromBytes;

std::vector<uint8_t> loopingSong() {
    xmb::Module m;
    m.patterns.emplace_back();
    xmb::setCell(m.patterns[0], m.channels, 0, 0, {49, 1, 0, 0, 0});
    m.instruments.push_back(xmb::instrumentWith(
        {xmb::Sample{.frames = {0, 60, 120, 60, 0, -60, -120, -60}, .loopType = 1, .loopLength = 8}}));
    return xmb::build(m);
}

// A tick handler that, once armed, holds the block fill it runs in until the test lets it go.
std::atomic<bool> holdArmed{false};
std::atomic<bool> fillEntered{false};
std::atomic<bool> fillReleased{false};
void heldTick(Module& song) {
    if (holdArmed.load()) {
        fillEntered.store(true);
        while (!fillReleased.load()) std::this_thread::yield();
    }
    advanceTick(song);
}

TEST(FreeModule, WaitsWhileABlockIsBeingFilled) {
    installPlatformWaveOutput();
    const std::vector<uint8_t> bytes = loopingSong();
    Module* song = loadModuleFromBytes(bytes).release();
    ASSERT_NE(song, nullptr);
    song->tickHandler = heldTick;
    const testing_support::StreamPtr stream = testing_support::makeStream();
    ASSERT_TRUE(playModule(*stream, song)) << "needs an audio device (SDL_AUDIODRIVER=dummy serves)";
    holdArmed.store(true); // the next fill is the output thread's, once the device leaves block 0
    while (!fillEntered.load()) std::this_thread::yield();
    std::atomic<bool> freed{false};
    std::thread releaser([&] { freed.store(freeModule(song)); });
    // A chance for a wrong release to show; a loaded machine can only hide the fault, never fail the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(freed.load()) << "released while a block fill was in progress";
    fillReleased.store(true);
    releaser.join();
    EXPECT_TRUE(freed.load());
    EXPECT_EQ(stream->player.song, nullptr);
}

TEST(FreeModule, StopsAPlayingSongBeforeReleasingIt) {
    installPlatformWaveOutput();
    const std::vector<uint8_t> bytes = loopingSong();
    Module* song = loadModuleFromBytes(bytes).release();
    ASSERT_NE(song, nullptr);
    const testing_support::StreamPtr stream = testing_support::makeStream();
    // False without an audio device; the release must hold either way.
    const bool playing = playModule(*stream, song);
    // Freed while the device plays on and the output thread refills behind it.
    const auto played = [&stream] {
        PlaybackPosition heard{};
        return heardPosition(*stream, heard) && heard.framesPlayed >= streamBlockFrames();
    };
    if (playing) {
        ASSERT_TRUE(testing_support::waitUntil(played));
    }
    EXPECT_TRUE(freeModule(song));
    EXPECT_FALSE(streamHoldsResources(*stream)) << "nothing of the stream outlives the song";
}

// The stream puts its release hook in place whenever it takes a song, however it takes it.
TEST(FreeModule, UnbindsASongTheStreamTookWithAttachedBuffers) {
    const std::vector<uint8_t> bytes = loopingSong();
    Module* song = loadModuleFromBytes(bytes).release();
    ASSERT_NE(song, nullptr);
    const testing_support::StreamPtr stream = testing_support::makeStream();
    const int32_t blockFrames = 64;
    std::vector<float> mix(2 * blockFrames);
    std::vector<int16_t> pcm(2 * blockFrames);
    resetForPlayStart(stream->player, *song);
    ASSERT_TRUE(attachStreamBuffers(*stream, *song, mix.data(), pcm.data(), blockFrames, 1));
    fillBlock(*stream);
    EXPECT_TRUE(freeModule(song));
    EXPECT_EQ(stream->player.song, nullptr) << "the stream still holds a freed song";
}

TEST(FreeModule, UnbindsASongPlayedWithOrWithoutADevice) {
    installPlatformWaveOutput();
    const std::vector<uint8_t> bytes = loopingSong();
    Module* song = loadModuleFromBytes(bytes).release();
    ASSERT_NE(song, nullptr);
    const testing_support::StreamPtr stream = testing_support::makeStream();
    // Without an audio device the song stays bound, silent: the release must unbind it.
    playModule(*stream, song);
    EXPECT_EQ(stream->player.song, song);
    EXPECT_TRUE(freeModule(song));
    EXPECT_EQ(stream->player.song, nullptr);
    EXPECT_FALSE(streamHoldsResources(*stream));
}

TEST(EmbeddedSong, LoadsAndKeepsThePlayerPromises) {
    const EmbeddedBytes module = embeddedModule();
    ASSERT_GT(module.size, 0u) << "no module is embedded";
    const std::vector<uint8_t> bytes(module.data, module.data + module.size);
    testing_support::ModulePtr song = loadModuleFromBytes(bytes);
    ASSERT_TRUE(song);
    EXPECT_EQ(testing_support::loadedModuleViolation(*song), "");
}

} // namespace
