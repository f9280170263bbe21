// The one path from song to output frames, shared by the device stream and the offline renderer so that
// both carry the same samples.
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"
#include "player/output/song_player.h"
#include "player/replay/mix_rate.h"

inline constexpr int32_t BlockMs = 20;            // the ring is refilled in blocks of this length
inline constexpr int32_t BlockFrameAlignment = 4; // a block's frame count is a multiple of this
inline constexpr int32_t HalfRingMs = 1000;       // the device ring holds twice this much sound
inline constexpr int32_t MillisecondsPerSecond = 1000;

// Where the song stands at a block's first frame.
struct SongPosition {
    int16_t order;
    int16_t row;
    int16_t speed;
    int16_t bpm;
};

// Frames per block at rate: 20 ms rounded up to a multiple of 4 frames (884 at 44 100 Hz).
constexpr int32_t blockFramesAt(int32_t rate) {
    return (rate * BlockMs / MillisecondsPerSecond + BlockFrameAlignment - 1) / BlockFrameAlignment *
           BlockFrameAlignment;
}
// Frames per block of the device stream, which plays at DefaultMixRate.
constexpr int32_t streamBlockFrames() {
    return blockFramesAt(DefaultMixRate);
}
// Frames in the device ring at rate: twice HalfRingMs in whole blocks (88 400 at 44 100 Hz).
constexpr int32_t bufferFramesAt(int32_t rate) {
    return 2 * (HalfRingMs / BlockMs) * blockFramesAt(rate);
}
constexpr int32_t streamBufferFrames() {
    return bufferFramesAt(DefaultMixRate);
}

// True when a player can play song: a tempo above 0, 1 to 32 channels and, when it has one bound, a
// supported rate.
bool songCanPlay(const Module& song);
// Play start without a device: song bound to player (its tables, its rate or DefaultMixRate, the
// sequencer as tick handler unless it has one), all voices, the song's playback fields and its channels
// reset, and the output figures cleared. The controls stay as they were.
void resetForPlayStart(SongPlayer& player, Module& song);
// Clears frames of mix and mixes them with a tick handler call whenever a tick is due; takes a requested
// order jump first and idles muted channels after every tick. What renderBlock does before the gain.
SongPosition mixBlock(SongPlayer& player, float* mix, int32_t frames);
// Clears frames of mix, mixes them with a tick handler call whenever a tick is due, converts them into pcm;
// takes a requested order jump first, idles muted channels after every tick, applies gain and fade before
// conversion (playback_controls.h).
SongPosition renderBlock(SongPlayer& player, float* mix, int16_t* pcm, int32_t frames);
