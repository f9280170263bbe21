// The whole intro on the test back end without threads, as a browser runs it: the frame loop alone keeps
// the music going.
#include <gtest/gtest.h>

#include "display/display.h"
#include "intro/run_intro.h"
#include "platform/fake/fake_platform.h"
#include "player/output/output_stream.h"

namespace {

constexpr int32_t BlockBytes = 884 * 4;
constexpr int32_t PassesBeforeEscape = 30;

constexpr int32_t BlocksPerPresent = 5; // 150 blocks in all: half again the ring of 100

struct RunLog {
    int32_t presents;
    bool playingThroughout;
    int64_t heardFrames;
    int32_t heardSongRow; // order x 256 + row, the last one heard
    bool wentBack;        // the heard position ever went back to an earlier row
};

// Each present plays five blocks' worth of sound; after enough passes Escape goes down.
void onPresent(const uint16_t*, int32_t, int32_t, void* user) {
    auto* log = static_cast<RunLog*>(user);
    ++log->presents;
    log->playingThroughout = log->playingThroughout && streamPlaying();
    playFakeAudio(BlocksPerPresent * BlockBytes);
    PlaybackPosition heard{};
    if (!heardPosition(heard)) return;
    log->heardFrames = heard.framesPlayed;
    const int32_t songRow = heard.order * 256 + heard.row;
    log->wentBack = log->wentBack || songRow < log->heardSongRow;
    log->heardSongRow = songRow;
    if (log->presents == PassesBeforeEscape) pushFakeEvent({PlatformEventKind::KeyDown, KeyEscape});
}

TEST(FakeIntro, RunsOnOneThreadWithTheFrameLoopRefillingTheMusic) {
    resetFakePlatform();
    setFakeThreads(false);
    RunLog log{0, true, 0, 0, false};
    setPresentHook(onPresent, &log);
    EXPECT_EQ(runIntro(), 0);
    setPresentHook(nullptr, nullptr);
    EXPECT_EQ(log.presents, PassesBeforeEscape);
    EXPECT_TRUE(log.playingThroughout);
    EXPECT_EQ(log.heardFrames, int64_t{PassesBeforeEscape} * BlocksPerPresent * 884);
    // More than the ring was played: unless the frame loop refilled it, the second pass would have played
    // the song's start again.
    EXPECT_FALSE(log.wentBack) << "the heard song position went back";
    EXPECT_GT(log.heardSongRow, 0);
    EXPECT_FALSE(streamHoldsResources()) << "the music was stopped at shutdown";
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
