#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "display/display.h"
#include "display/present_hook.h"
#include "intro/run_intro.h"
#include "tests/display/sdl_events.h"
#include "tests/support/wait_until.h"

namespace {

// The intro keeps its output stream to itself: what it does is seen at the audio device and the threads.
constexpr SDL_AudioDeviceID MaxAudioDeviceIds = 32; // SDL numbers the devices it holds open from 1 up

// True while an audio device of this process plays.
bool anyAudioDevicePlaying() {
    bool playing = false;
    for (SDL_AudioDeviceID id = 1; id <= MaxAudioDeviceIds && !playing; ++id)
        playing = SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING;
    SDL_ClearError(); // the ids held by no device leave an error behind
    return playing;
}

// The threads this process runs now.
long threadCount() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<long>(std::distance(begin(tasks), end(tasks)));
}

struct PresentLog {
    int32_t count;
    std::vector<uint16_t> firstFrame;
    bool titleLoaded; // at the first present
    bool musicPlaying;
};

// Holds Escape down from the first present on, so the first pass's keyboard poll finds it.
void pressEscapeOnFirstPresent(const uint16_t* pixels, int32_t width, int32_t height, void* user) {
    auto* log = static_cast<PresentLog*>(user);
    if (log->count++ > 0) return;
    log->firstFrame.assign(pixels, pixels + width * height);
    log->titleLoaded = findSprite(3) != nullptr;
    log->musicPlaying = anyAudioDevicePlaying();
    pushKey(SDL_SCANCODE_ESCAPE, true);
}

class RunIntroTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("DISPLAY"); // no error box can block the test
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QUARN_DUMP_LAST_FRAME");
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    void TearDown() override { setPresentHook(nullptr, nullptr); }
};

TEST_F(RunIntroTest, EscapeHeldAtStartEndsAfterOnePassWhoseFrameIsNeverShown) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    PresentLog log{};
    setPresentHook(pressEscapeOnFirstPresent, &log);
    // A sanitizer's runtime starts a helper with the first thread: one is started first, not to count it.
    std::thread([] {}).join();
    const long threadsBefore = threadCount();
    testing::internal::CaptureStderr();
    EXPECT_EQ(runIntro(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(log.count, 1);
    EXPECT_EQ(log.firstFrame, std::vector<uint16_t>(ScreenWidth * ScreenHeight, 0));
    // Start-up finished before the loop: pictures loaded and the music playing.
    EXPECT_TRUE(log.titleLoaded);
    EXPECT_TRUE(log.musicPlaying);
    // Everything was given back.
    // A joined thread may be listed a moment longer (the helper above, the output thread): wait for the
    // list to come down to what it was, never above it.
    EXPECT_TRUE(testing_support::waitUntil([&] { return threadCount() <= threadsBefore; }))
        << "the output thread is gone: " << threadCount() << " threads, " << threadsBefore << " before";
    EXPECT_FALSE(anyAudioDevicePlaying());
    EXPECT_EQ(backBufferPixels(), nullptr);
    EXPECT_EQ(findSprite(3), nullptr);
    EXPECT_FALSE(isKeyDown(KeyEscape));
}

TEST_F(RunIntroTest, MissingVideoShowsOnlyTheFirstErrorAndEnds) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    PresentLog log{};
    setPresentHook(pressEscapeOnFirstPresent, &log);
    testing::internal::CaptureStderr();
    EXPECT_EQ(runIntro(), 1);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Quarn"), std::string::npos);
    EXPECT_NE(errors.find("Error; Can't open DirectX 7 or later"), std::string::npos);
    EXPECT_EQ(errors.find("640 * 480"), std::string::npos);
    EXPECT_EQ(log.count, 0);
    EXPECT_EQ(backBufferPixels(), nullptr);
}

} // namespace
