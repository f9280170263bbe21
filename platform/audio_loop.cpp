/*
 * Feeds an audio callback from a circular buffer of stereo frames. The writer attaches a buffer
 * and publishes its rewrites, while the reader copies, wraps and then advances the played count.
 * Only the two counters are atomic, so attaching and detaching need the reader held.
 */
#include "platform/audio_loop.h"

#include <algorithm>
#include <cstring>

void startAudioLoop(AudioLoop& loop, const int16_t* frames, int32_t frameCount) {
    loop.frames = frames;
    loop.frameCount = frameCount;
    loop.readFrame = 0;
    loop.bytesPlayed.store(0, std::memory_order_relaxed);
}

void clearAudioLoop(AudioLoop& loop) {
    loop.frames = nullptr;
    loop.frameCount = 0;
}

void publishAudioLoop(AudioLoop& loop) {
    loop.writes.fetch_add(1, std::memory_order_release);
}

void copyFromLoop(AudioLoop& loop, uint8_t* out, int32_t length) {
    (void)loop.writes.load(std::memory_order_acquire);
    if (length <= 0) return;
    if (!loop.frames || loop.frameCount <= 0) {
        std::memset(out, 0, static_cast<size_t>(length));
        return;
    }
    int32_t wanted = length / AudioLoopBytesPerFrame;
    auto* frame = reinterpret_cast<int16_t*>(out);
    while (wanted > 0) {
        // Each pass copies up to the end of the buffer at most. With 100 frames, readFrame 90 and
        // length 82, 20 frames are wanted: 10 from frame 90, then 10 from frame 0. The last 2
        // bytes are zeroed and bytesPlayed grows by 80.
        const int32_t run = std::min(wanted, loop.frameCount - loop.readFrame);
        std::memcpy(frame, loop.frames + 2 * static_cast<size_t>(loop.readFrame),
                    static_cast<size_t>(run) * AudioLoopBytesPerFrame);
        frame += 2 * static_cast<size_t>(run);
        wanted -= run;
        loop.readFrame += run;
        if (loop.readFrame == loop.frameCount) loop.readFrame = 0;
    }
    std::memset(frame, 0, static_cast<size_t>(length % AudioLoopBytesPerFrame));
    loop.bytesPlayed.fetch_add(length / AudioLoopBytesPerFrame * AudioLoopBytesPerFrame,
                               std::memory_order_release);
}
