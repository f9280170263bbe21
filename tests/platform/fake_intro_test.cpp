// The whole intro on the test back end without threads, as a browser runs it: the frame loop alone keeps
// the music going.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "display/display.h"
#include "display/present_hook.h"
#include "display/random.h"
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

struct PacedRun {
    std::vector<size_t> pictures; // a hash of each frame drawn, in order
    bool escaped;
};

constexpr uint64_t PacedRunNs = 4'000'000'000; // four simulated seconds
constexpr uint64_t PacedSeed = 1;

void onPacedPresent(const uint16_t* pixels, int32_t width, int32_t height, void* user) {
    auto* run = static_cast<PacedRun*>(user);
    const std::string_view bytes(reinterpret_cast<const char*>(pixels),
                                 static_cast<size_t>(width) * height * sizeof(uint16_t));
    run->pictures.push_back(std::hash<std::string_view>{}(bytes));
    playFakeAudio(BlocksPerPresent * BlockBytes);
    if (fakeClockNs() >= PacedRunNs && !run->escaped) {
        pushFakeEvent({PlatformEventKind::KeyDown, KeyEscape});
        run->escaped = true;
    }
}

// The intro run on a simulated display of rate Hz until Escape.
PacedRun runPaced(int32_t rate) {
    resetFakePlatform();
    setFakeThreads(false);
    setFakeRefreshRate(rate);
    PacedRun run{{}, false};
    seedRandom(PacedSeed); // the smoke's randomness the same in every run
    setPresentHook(onPacedPresent, &run);
    EXPECT_EQ(runIntro(), 0);
    setPresentHook(nullptr, nullptr);
    return run;
}

// Frames that came within simulated second `second`, and how often they were presented.
std::pair<int32_t, int32_t> framesAndPresentsIn(int32_t second) {
    constexpr uint64_t NsPerSecond = 1'000'000'000;
    int32_t frames = 0;
    int32_t presents = 0;
    for (const FakePresent& present : fakePresents()) {
        if (present.atNs / NsPerSecond != static_cast<uint64_t>(second)) continue;
        ++frames;
        presents += present.presents;
    }
    return {frames, presents};
}

TEST(FakeIntro, DrawsSixtyFramesASimulatedSecondOnAnyRefreshRateWithTheSamePictures) {
    const PacedRun reference = runPaced(60);
    const struct {
        int32_t rate;
        int32_t presentsPerSecond; // a multiple of 60 shows each frame for refreshes of its own
    } cases[] = {{144, 60}, {75, 60}, {120, 120}, {240, 240}, {50, 50}, {60, 60}};
    for (const auto& c : cases) {
        const PacedRun run = runPaced(c.rate);
        for (int32_t second = 1; second <= 3; ++second) {
            const auto [frames, presents] = framesAndPresentsIn(second);
            EXPECT_EQ(frames, 60) << c.rate << " Hz, second " << second;
            EXPECT_NEAR(presents, c.presentsPerSecond, 1) << c.rate << " Hz, second " << second;
        }
        // Frame N is the same picture on every display; a run ends at its first pass past four seconds.
        const size_t common = std::min(run.pictures.size(), reference.pictures.size());
        EXPECT_GT(common, size_t{3 * 60});
        EXPECT_TRUE(
            std::equal(run.pictures.begin(), run.pictures.begin() + common, reference.pictures.begin()))
            << c.rate << " Hz: a frame differs from 60 Hz's";
    }
}

TEST(FakeIntro, NativeRefreshDrawsAFramePerRefresh) {
    setenv("QUARN_REFRESH", "native", 1);
    runPaced(144);
    unsetenv("QUARN_REFRESH");
    EXPECT_EQ(framesAndPresentsIn(1), std::make_pair(144, 144));
}

} // namespace
