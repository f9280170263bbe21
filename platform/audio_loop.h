// The looping buffer an audio back end plays: its reader copies frames out of it in the system's audio
// callback, wrapping round at its end, and counts the bytes it has handed on.
#pragma once
#include <atomic>
#include <cstdint>

struct AudioLoop {
    const int16_t* frames; // stereo frames, left then right; null: silence
    int32_t frameCount;
    int32_t readFrame; // the reader's own
    // The reader advances it after copying, so whoever reads the count may rewrite what was played.
    std::atomic<int64_t> bytesPlayed;
    // Released by the writer after each rewrite and acquired by the reader before it copies.
    std::atomic<uint32_t> writes;
};

inline constexpr int32_t AudioLoopBytesPerFrame = 4; // two 16-bit values

// Starts the loop over frames from frame 0 with no bytes played (call while the reader is held).
void startAudioLoop(AudioLoop& loop, const int16_t* frames, int32_t frameCount);
// Detaches the buffer: from now on the reader writes silence (call while the reader is held).
void clearAudioLoop(AudioLoop& loop);
// Marks everything written so far as visible to the reader.
void publishAudioLoop(AudioLoop& loop);
// The reader: fills length bytes of out with the loop's next frames, wrapping at its end; a partial frame
// at the end of out is silent and not counted. Without a buffer, all of out is silent and nothing counts.
void copyFromLoop(AudioLoop& loop, uint8_t* out, int32_t length);
