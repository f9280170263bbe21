// The keys play answers to, decoded from the bytes a terminal sends (arrows come as escape sequences).
#pragma once
#include <cstdint>

enum class PlayKey {
    None,
    Stop,
    Pause,
    PreviousOrder,
    NextOrder,
    PreviousFile,
    NextFile,
    SeekBack,    // 10 s
    SeekForward, // 10 s
    StepBack,    // 1 s
    StepForward, // 1 s
    ShowKeys,
    ToggleChannel // the channel is in KeyDecoder::channel
};

inline constexpr int32_t ToggleChannelKeys = 10; // 1 to 9, then 0 for channel 10

struct KeyDecoder {
    int32_t state;     // bytes of an escape sequence seen so far
    int32_t parameter; // the sequence's number so far ("5" of Page Up's ESC [ 5 ~)
    int32_t modifier;  // the number after ';' ("2" of Shift+Right's ESC [ 1 ; 2 C), 0 without one
    int32_t channel;   // ToggleChannel's channel, 0-based
};

// Feeds one byte; the key it completes, or None (also for bytes inside a sequence and unknown keys).
PlayKey decodeKey(KeyDecoder& decoder, char byte);

// The keys, one a line under a heading, as play --help and the h key show them.
const char* playKeysText();
