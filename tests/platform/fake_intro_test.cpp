// The whole intro on the test back end without threads, as a browser runs it: the frame loop alone keeps
// the music going.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/display.h"
#include "intro/music.h"
#include "intro/run_intro.h"
#include "platform/fake/fake_platform.h"
#include "player/loading/module_loader.h"
#include "player/output/offline_render.h"

namespace {

constexpr int32_t BlockBytes = 884 * 4;
constexpr int32_t PassesBeforeEscape = 30;

constexpr int32_t BlocksPerPresent = 5; // 150 blocks in all: half again the ring of 100

struct RunLog {
    int32_t presents;
    bool playingThroughout;
};

// Each present plays five blocks' worth of sound; after enough passes Escape goes down.
void onPresent(const uint16_t*, int32_t, int32_t, void* user) {
    auto* log = static_cast<RunLog*>(user);
    ++log->presents;
    log->playingThroughout = log->playingThroughout && fakeAudioPlaying();
    playFakeAudio(BlocksPerPresent * BlockBytes);
    if (log->presents == PassesBeforeEscape) pushFakeEvent({PlatformEventKind::KeyDown, KeyEscape});
}

TEST(FakeIntro, RunsOnOneThreadWithTheFrameLoopRefillingTheMusic) {
    resetFakePlatform();
    setFakeThreads(false);
    RunLog log{0, true};
    setPresentHook(onPresent, &log);
    EXPECT_EQ(runIntro(), 0);
    setPresentHook(nullptr, nullptr);
    EXPECT_EQ(log.presents, PassesBeforeEscape);
    EXPECT_TRUE(log.playingThroughout);
    const std::vector<int16_t>& heard = fakeHeardFrames();
    ASSERT_EQ(heard.size(), 2 * static_cast<size_t>(PassesBeforeEscape) * BlocksPerPresent * 884);
    // More than the ring was played: unless the frame loop refilled it, the second pass would have played
    // the song's start again instead of going on as a render of the tune does.
    Module* tune = loadEmbeddedMusic();
    ASSERT_NE(tune, nullptr);
    const auto render = std::make_unique<OfflineRender>();
    ASSERT_TRUE(beginOfflineRender(*render, tune));
    std::vector<int16_t> rendered(heard.size());
    renderOffline(*render, rendered.data(), static_cast<int32_t>(rendered.size() / 2));
    endOfflineRender(*render);
    freeModule(tune);
    EXPECT_TRUE(heard == rendered) << "the heard frames are not the tune's";
    EXPECT_FALSE(fakeAudioPlaying()) << "the music was stopped at shutdown";
    ASSERT_EQ(fakePresentedFrames().size(), static_cast<size_t>(PassesBeforeEscape) + 1);
    const std::vector<uint16_t>& last = fakePresentedFrames().back();
    int32_t lit = 0;
    for (uint16_t p : last) lit += p != 0;
    EXPECT_GT(lit, 640 * 480 / 10) << "the scene was drawn";
    EXPECT_TRUE(fakeMessages().empty());
}

TEST(FakeIntro, AScreenThatCannotOpenShowsItsErrorAndEndsWithOne) {
    resetFakePlatform();
    failFakeDisplay(true);
    EXPECT_EQ(runIntro(), 1) << "a failure, as a display lost later is";
    ASSERT_EQ(fakeMessages().size(), 1u);
    EXPECT_EQ(fakeMessages()[0].text, "Error: Can't open a 640 * 480 screen !");
    EXPECT_TRUE(fakePresentedFrames().empty());
}

} // namespace
