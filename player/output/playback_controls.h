// What a listener may change about the output while a song plays: silenced channels, a gain and a fade at
// the float-to-PCM step, and a requested order. Written by the controlling thread, read by the thread that
// renders blocks; every field is a lock-free atomic, so neither side waits.
#pragma once
#include <atomic>
#include <cstdint>

inline constexpr int32_t NoOrderRequested = -1;
inline constexpr int64_t NoFade = -1;

// One song's controls, held with the song's other playing state (song_player.h); a new record holds the
// defaults.
struct PlaybackControls {
    std::atomic<uint32_t> mutedChannels{0};      // bit c: channel c (0-based) is not mixed
    std::atomic<float> gain{1.0f};               // factor on every mixed value before conversion
    std::atomic<int64_t> fadeStartFrame{NoFade}; // the fade runs linearly from 1 here to 0 at its end
    std::atomic<int64_t> fadeEndFrame{NoFade};   // NoFade: no fade
    std::atomic<int32_t> requestedOrder{NoOrderRequested}; // or the order the next block starts
    // Figures of what was converted since play start.
    std::atomic<int64_t> framesConverted{0};
    std::atomic<int64_t> clippedValues{0}; // values outside the 16-bit range, cut to it
    std::atomic<float> peak{0.0f};         // the largest magnitude before clipping, in 16-bit units
};

struct MixVoice;

// Back to the defaults: nothing muted, gain 1, no fade, no request, figures cleared.
void resetPlaybackControls(PlaybackControls& controls);
// Clears the figures (frames converted, clips, peak); play start calls it.
void resetPlaybackFigures(PlaybackControls& controls);
// Asks for the song to go on at order, row 0, from the next block on.
void requestOrderJump(PlaybackControls& controls, int32_t order);
// True while a requested order waits for its block.
bool orderJumpPending(const PlaybackControls& controls);
// Takes the waiting request into order and clears it; false when there is none.
bool takeOrderJump(PlaybackControls& controls, int32_t& order);
// Sets the fade to run over [startFrame, endFrame) of converted frames; NoFade as endFrame turns it off.
void setFade(PlaybackControls& controls, int64_t startFrame, int64_t endFrame);
// Idles the slots of voices of every muted channel among the first channelCount (a channel and its twin).
void silenceMutedChannels(const PlaybackControls& controls, MixVoice* voices, int32_t channelCount);
// Applies gain and fade to frames stereo float frames in place and counts them, their clips and peak.
void applyOutputGain(PlaybackControls& controls, float* mix, int32_t frames);
