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
    SeekBack,
    SeekForward
};

struct KeyDecoder {
    int32_t state;     // bytes of an escape sequence seen so far
    int32_t parameter; // the sequence's number so far ("5" of Page Up's ESC [ 5 ~)
};

// Feeds one byte; the key it completes, or None (also for bytes inside a sequence and unknown keys).
PlayKey decodeKey(KeyDecoder& decoder, char byte);
