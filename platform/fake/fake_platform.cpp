/*
 * Implements the platform calls in memory, with one global state that the test functions steer and
 * inspect. Presents record frames and move a simulated clock, so timing depends on the calls made
 * and not on real time. Audio advances only when a test asks for bytes, which go through the same
 * loop reader as declared for back ends and are kept as heard samples. Video must be initialised
 * before a display opens, and one display and one audio output can be open at a time.
 */
#include "platform/fake/fake_platform.h"

#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>

#include "platform/audio_loop.h"
#include "platform/present_pacing.h"

struct PlatformAudio {
    AudioLoop loop;
    // Kept apart from the loop so that pausing retains the buffer and the read position.
    bool playing;
};

namespace {

constexpr int32_t DefaultRefreshRate = 60;
constexpr uint64_t NanosecondsPerSecond = 1'000'000'000;

struct FakePlatform {
    bool failVideo;
    bool failDisplay;
    bool failAudio;
    bool threads = true;
    bool videoUp;
    bool displayOpen;
    int32_t width;
    int32_t height;
    int32_t refreshWaits;
    int32_t refreshRate = DefaultRefreshRate;
    uint64_t clockNs;
    FramePacing pacing;
    std::vector<FakePresent> presents;
    std::vector<std::vector<uint16_t>> frames;
    std::vector<FakeMessage> messages;
    std::deque<PlatformEvent> events;
    PlatformAudio* audio;
    std::vector<int16_t> heard;
    std::mutex audioLock; // held where a real system holds its audio device's lock
};

// Static storage is zeroed first, so the members without initialisers start as false, zero or
// null.
FakePlatform fake;

} // namespace

// An open audio output is left alone, since its opener still holds the pointer. The pacing is not
// reset either, because opening a display works it out afresh.
void resetFakePlatform() {
    std::lock_guard<std::mutex> hold(fake.audioLock);
    fake.failVideo = fake.failDisplay = fake.failAudio = false;
    fake.threads = true;
    fake.videoUp = fake.displayOpen = false;
    fake.width = fake.height = 0;
    fake.refreshWaits = 0;
    fake.refreshRate = DefaultRefreshRate;
    fake.clockNs = 0;
    fake.presents.clear();
    fake.frames.clear();
    fake.messages.clear();
    fake.events.clear();
    fake.heard.clear();
}

void failFakeVideo(bool fail) {
    fake.failVideo = fail;
}
void failFakeDisplay(bool fail) {
    fake.failDisplay = fail;
}
void failFakeAudio(bool fail) {
    fake.failAudio = fail;
}
void setFakeThreads(bool threads) {
    fake.threads = threads;
}

void setFakeRefreshRate(int32_t hertz) {
    fake.refreshRate = hertz;
}
uint64_t fakeClockNs() {
    return fake.clockNs;
}
const std::vector<FakePresent>& fakePresents() {
    return fake.presents;
}

const std::vector<std::vector<uint16_t>>& fakePresentedFrames() {
    return fake.frames;
}
int32_t fakeDisplayWidth() {
    return fake.width;
}
int32_t fakeDisplayHeight() {
    return fake.height;
}
int32_t fakeRefreshWaits() {
    return fake.refreshWaits;
}
const std::vector<FakeMessage>& fakeMessages() {
    return fake.messages;
}

void pushFakeEvent(PlatformEvent event) {
    fake.events.push_back(event);
}

bool fakeAudioPlaying() {
    std::lock_guard<std::mutex> hold(fake.audioLock);
    return fake.audio != nullptr && fake.audio->playing;
}

void playFakeAudio(int32_t bytes) {
    std::lock_guard<std::mutex> hold(fake.audioLock);
    if (fake.audio == nullptr || !fake.audio->playing || bytes <= 0) return;
    // Rounds up to whole samples so that an odd byte count fits: 7 bytes need 4 samples. The
    // reader then fills one frame and 3 silent bytes, and the resize below keeps just the 2
    // samples of that frame.
    std::vector<int16_t> out((static_cast<size_t>(bytes) + 1) / 2);
    copyFromLoop(fake.audio->loop, reinterpret_cast<uint8_t*>(out.data()), bytes);
    out.resize(static_cast<size_t>(bytes / AudioLoopBytesPerFrame) * 2);
    fake.heard.insert(fake.heard.end(), out.begin(), out.end());
}

const std::vector<int16_t>& fakeHeardFrames() {
    return fake.heard;
}

bool platformInitVideo() {
    if (fake.failVideo) return false;
    fake.videoUp = true;
    return true;
}

bool platformOpenDisplay(int32_t width, int32_t height, const char*) {
    // A second open is refused until the display is closed, so the recorded size belongs to one
    // display at a time.
    if (!fake.videoUp || fake.displayOpen || fake.failDisplay || width <= 0 || height <= 0) return false;
    fake.displayOpen = true;
    fake.width = width;
    fake.height = height;
    // The pacing is fixed here from the current rate. A rate set while the display is open changes
    // the length of a refresh, but not this pacing until the next open.
    fake.pacing = framePacingFor(fake.refreshRate, NanosecondsPerSecond,
                                 nativeRefreshChosen(std::getenv("QUARN_REFRESH")));
    return true;
}

namespace {

// A present that waits for the display: the clock moves on to the next refresh.
void waitForFakeRefresh() {
    const auto rate = static_cast<uint64_t>(fake.refreshRate > 0 ? fake.refreshRate : DefaultRefreshRate);
    // Refreshes are counted from clock zero, so rounding does not add up over time. The division
    // can land one too low, which the loop corrects: at 60 Hz and 16,666,666 ns it gives 0, then
    // the loop passes refresh 1, at that same moment, and stops at 2, or 33,333,333 ns. The clock
    // therefore always moves forward.
    uint64_t refresh = fake.clockNs * rate / NanosecondsPerSecond;
    while (refresh * NanosecondsPerSecond / rate <= fake.clockNs) ++refresh;
    fake.clockNs = refresh * NanosecondsPerSecond / rate;
}

} // namespace

void platformPresent(const uint16_t* pixels) {
    if (!fake.displayOpen || pixels == nullptr) return;
    const int32_t presents = presentsOfFrame(fake.pacing, fake.clockNs);
    // Recorded before the clock moves, so the entry holds the moment the frame arrived.
    fake.presents.push_back({fake.clockNs, presents});
    // A dropped frame leaves an entry in presents but no pixels in frames, so the two lists can
    // differ in length and must not be matched by index.
    if (presents > 0)
        fake.frames.emplace_back(pixels, pixels + static_cast<size_t>(fake.width) * fake.height);
    for (int32_t n = 0; n < presents; ++n) waitForFakeRefresh();
    const uint64_t due = nextFrameDue(fake.pacing, fake.clockNs);
    // The clock is moved only forward; a due time that has already passed leaves it where the last
    // refresh put it.
    if (due > fake.clockNs) fake.clockNs = due;
}

void platformWaitRefresh() {
    ++fake.refreshWaits;
    // Without an open display the wait is still counted, but takes no simulated time.
    if (fake.displayOpen) fake.clockNs += idleFramePeriod(fake.pacing);
    restartFramePacing(fake.pacing);
}

void platformCloseDisplay() {
    // Size, frames and presents are kept, so a test can still read them after the display closes.
    fake.displayOpen = false;
}

void platformQuitVideo() {
    fake.displayOpen = false;
    fake.videoUp = false;
}

bool platformNextEvent(PlatformEvent& event) {
    if (fake.events.empty()) return false;
    // Copied out before the pop, which destroys the queued element.
    event = fake.events.front();
    fake.events.pop_front();
    return true;
}

uint64_t platformTicksMs() {
    return 0; // the test platform's clock stands still: nothing it runs may hang on time passing
}

void platformShowMessageBox(const char* caption, const char* text) {
    // A null caption or text becomes an empty string, because constructing a std::string from null
    // is undefined.
    fake.messages.push_back({caption ? caption : "", text ? text : ""});
}

PlatformAudio* platformOpenAudio(int32_t) {
    std::lock_guard<std::mutex> hold(fake.audioLock);
    // Null stands for a forced failure, an output that is already open, or a failed allocation
    // below.
    if (fake.failAudio || fake.audio != nullptr) return nullptr;
    fake.audio = new (std::nothrow) PlatformAudio{};
    return fake.audio;
}

void platformAudioPlayLoop(PlatformAudio* audio, const int16_t* frames, int32_t frameCount) {
    if (!audio) return;
    std::lock_guard<std::mutex> hold(fake.audioLock);
    // The lock holds off playFakeAudio, as startAudioLoop requires while it swaps the buffer and
    // rewinds.
    startAudioLoop(audio->loop, frames, frameCount);
    audio->playing = true;
}

int64_t platformAudioBytesPlayed(PlatformAudio* audio) {
    // Read without the lock because the count is atomic. The acquire pairs with the reader's
    // release, so samples counted as played have been copied and may be overwritten.
    return audio ? audio->loop.bytesPlayed.load(std::memory_order_acquire) : 0;
}

void platformAudioPublish(PlatformAudio* audio) {
    if (audio) publishAudioLoop(audio->loop);
}

void platformAudioSetPaused(PlatformAudio* audio, bool paused) {
    if (!audio) return;
    std::lock_guard<std::mutex> hold(fake.audioLock);
    // Unpausing starts playback only when a loop is attached, so after a reset the output stays
    // stopped until a new loop is given.
    audio->playing = !paused && audio->loop.frames != nullptr;
}

void platformAudioReset(PlatformAudio* audio) {
    if (!audio) return;
    std::lock_guard<std::mutex> hold(fake.audioLock);
    // Once this returns, the reader no longer refers to the caller's frames, so they may be freed.
    clearAudioLoop(audio->loop);
    audio->playing = false;
}

void platformCloseAudio(PlatformAudio* audio) {
    if (!audio) return;
    std::lock_guard<std::mutex> hold(fake.audioLock);
    // Cleared under the lock before the delete, so playFakeAudio and fakeAudioPlaying find null
    // and not a dangling pointer.
    if (fake.audio == audio) fake.audio = nullptr;
    delete audio;
}

bool platformHasThreads() {
    return fake.threads;
}

void platformRaiseThreadPriority() {}
