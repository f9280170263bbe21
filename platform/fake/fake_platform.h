// The test back end: frames presented into memory, events queued by hand, an audio loop that plays only as
// far as the test moves it. Everything below steers or reads it; the rest is platform/platform.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

struct FakeMessage {
    std::string caption;
    std::string text;
};

// Back to the start: no video, no frames, no events, audio available, threads on, the clock at 0.
void resetFakePlatform();

// Makes platformInitVideo, platformOpenDisplay or platformOpenAudio fail (true) or succeed again (false).
void failFakeVideo(bool fail);
void failFakeDisplay(bool fail);
void failFakeAudio(bool fail);
// Sets what platformHasThreads answers.
void setFakeThreads(bool threads);

// The simulated display's refresh rate (60 after a reset), taken when the display opens. Its clock runs
// only as far as presents and waits move it: a present returns at the next refresh, a wait at its end.
void setFakeRefreshRate(int32_t hertz);
// The simulated clock in nanoseconds since the reset.
uint64_t fakeClockNs();

// One platformPresent: the simulated moment the frame came (it was drawn just before) and how many times
// it was presented, each present lasting to the next refresh (0: dropped).
struct FakePresent {
    uint64_t atNs;
    int32_t presents;
};
const std::vector<FakePresent>& fakePresents();

// Every frame shown since the reset, oldest first (width x height pixels each).
const std::vector<std::vector<uint16_t>>& fakePresentedFrames();
// The size the display was opened with.
int32_t fakeDisplayWidth();
int32_t fakeDisplayHeight();
// How many times platformWaitRefresh ran.
int32_t fakeRefreshWaits();
// Messages shown, oldest first.
const std::vector<FakeMessage>& fakeMessages();

// Queues an event for platformNextEvent.
void pushFakeEvent(PlatformEvent event);

// True while a loop is playing on an open output.
bool fakeAudioPlaying();
// Plays the next bytes of the loop as the system's audio callback would, appending them to the heard frames.
void playFakeAudio(int32_t bytes);
// The stereo frames played so far, left then right.
const std::vector<int16_t>& fakeHeardFrames();
