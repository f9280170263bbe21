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

// The output devices of a back end that names them: an audio module may export these as well.
struct PlatformAudioDevices {
    int32_t (*count)();                 // devices it can name now (initialises its audio as needed)
    const char* (*name)(int32_t index); // index from 0; the text lives until the next call
    bool (*choose)(const char* name);   // the device openAudio opens from now on; false: none by that name
};

inline constexpr char AudioDevicesEntryName[] = "quarnAudioModuleDevices";
using AudioDevicesEntry = const PlatformAudioDevices* (*)();
