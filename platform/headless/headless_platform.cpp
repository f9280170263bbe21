// The back end of a program that shows and plays nothing on the system's devices (it draws into memory and
// writes files): no screen, no keys, no audio output; the clock and the messages are the system's.
#include <chrono>
#include <cstdio>

#include "platform/platform.h"

bool platformInitVideo() {
    return false;
}
bool platformOpenDisplay(int32_t, int32_t, const char*) {
    return false;
}
void platformPresent(const uint16_t*) {}
void platformWaitRefresh() {}
void platformCloseDisplay() {}
void platformQuitVideo() {}

bool platformNextEvent(PlatformEvent&) {
    return false;
}

uint64_t platformTicksMs() {
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

void platformShowMessageBox(const char* caption, const char* text) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
}

PlatformAudio* platformOpenAudio(int32_t) {
    return nullptr;
}
void platformAudioPlayLoop(PlatformAudio*, const int16_t*, int32_t) {}
int64_t platformAudioBytesPlayed(PlatformAudio*) {
    return 0;
}
void platformAudioPublish(PlatformAudio*) {}
void platformAudioSetPaused(PlatformAudio*, bool) {}
void platformAudioReset(PlatformAudio*) {}
void platformCloseAudio(PlatformAudio*) {}

bool platformHasThreads() {
    return true;
}
void platformRaiseThreadPriority() {}
