// The platform's audio output and thread calls as one record, so that a program can take them from the back
// end it is linked with or from a back end built as a module it opens only when it plays.
#pragma once
#include <cstdint>

#include "platform/platform.h"

struct PlatformAudioCalls {
    PlatformAudio* (*openAudio)(int32_t frameRate);
    void (*playLoop)(PlatformAudio* audio, const int16_t* frames, int32_t frameCount);
    int64_t (*bytesPlayed)(PlatformAudio* audio);
    void (*publish)(PlatformAudio* audio);
    void (*setPaused)(PlatformAudio* audio, bool paused);
    void (*reset)(PlatformAudio* audio);
    void (*closeAudio)(PlatformAudio* audio);
    bool (*hasThreads)();
    void (*raiseThreadPriority)();
};

// The calls of the back end this program is linked with.
const PlatformAudioCalls& platformAudioCalls();

// An audio module exports one function by this name, with C linkage: AudioModuleEntry, giving its calls.
inline constexpr char AudioModuleEntryName[] = "quarnAudioModuleCalls";
using AudioModuleEntry = const PlatformAudioCalls* (*)();
