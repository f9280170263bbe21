/*
 * Carries the listener's settings into the output: muted channels lose their voices' samples, and
 * gain and fade scale the mixed float frames. framesConverted ties successive blocks together,
 * since applyOutputGain takes it as the number of its first frame, places the fade by it and moves
 * it on by the block's length. An order request is a single slot that requestOrderJump fills and
 * takeOrderJump empties.
 */
#include "player/output/playback_controls.h"

#include <algorithm>
#include <cmath>

#include "player/output/mix_voice.h"
#include "player/output/pcm_format.h"

namespace {
constexpr int32_t FigureLanes = 8; // enough for eight floats in one register

// The factor of frame number frame: 1 before the fade, falling linearly to 0 at its end, 0 after.
float fadeFactor(int64_t frame, int64_t start, int64_t end) {
    // These two tests leave only start <= frame < end for the division, so the length is above 0;
    // with start 100 and end 300, frame 150 gives 150 / 200 = 0.75.
    if (end == NoFade || frame < start) return 1.0f;
    if (frame >= end) return 0.0f;
    return static_cast<float>(end - frame) / static_cast<float>(end - start);
}
} // namespace

void resetPlaybackControls(PlaybackControls& controls) {
    controls.mutedChannels = 0;
    controls.gain = 1.0f;
    controls.fadeStartFrame = NoFade;
    controls.fadeEndFrame = NoFade;
    controls.requestedOrder = NoOrderRequested;
    resetPlaybackFigures(controls);
}

void resetPlaybackFigures(PlaybackControls& controls) {
    controls.framesConverted = 0;
    controls.clippedValues = 0;
    controls.peak = 0.0f;
}

void requestOrderJump(PlaybackControls& controls, int32_t order) {
    // A negative order becomes 0, since -1 marks an empty slot; a second request replaces one
    // still waiting.
    controls.requestedOrder = std::max(order, 0);
}

bool orderJumpPending(const PlaybackControls& controls) {
    return controls.requestedOrder.load() != NoOrderRequested;
}

bool takeOrderJump(PlaybackControls& controls, int32_t& order) {
    // Reading and clearing in one exchange means a request arriving meanwhile is either taken now
    // or kept for the next call.
    order = controls.requestedOrder.exchange(NoOrderRequested);
    return order != NoOrderRequested;
}

void setFade(PlaybackControls& controls, int64_t startFrame, int64_t endFrame) {
    // End first to off, so the thread that renders never sees a new start with an old end.
    controls.fadeEndFrame = NoFade;
    // A start past the end is pulled back to it, which makes the fade a plain cut to silence at
    // endFrame.
    controls.fadeStartFrame = std::min(startFrame, endFrame);
    controls.fadeEndFrame = endFrame;
}

void silenceMutedChannels(const PlaybackControls& controls, MixVoice* voices, int32_t channelCount) {
    const uint32_t muted = controls.mutedChannels.load(std::memory_order_relaxed);
    if (muted == 0) return;
    for (int32_t c = 0; c < std::min(channelCount, TwinSlotDistance); ++c) {
        if ((muted >> c & 1u) == 0) continue;
        voices[c].sample = nullptr;
        voices[c + TwinSlotDistance].sample = nullptr;
    }
}

void applyOutputGain(PlaybackControls& controls, float* mix, int32_t frames) {
    if (frames <= 0 || !mix) return;
    const float gain = controls.gain.load(std::memory_order_relaxed);
    const int64_t first = controls.framesConverted.load(std::memory_order_relaxed);
    const int64_t fadeStart = controls.fadeStartFrame.load(std::memory_order_relaxed);
    const int64_t fadeEnd = controls.fadeEndFrame.load(std::memory_order_relaxed);
    const int32_t values = 2 * frames;
    // Stays true after the fade has ended, where the factor is 0, so later blocks remain silent.
    const bool fading = fadeEnd != NoFade && first + frames > fadeStart;
    if (fading) {
        for (int32_t f = 0; f < frames; ++f) {
            const float factor = gain * fadeFactor(first + f, fadeStart, fadeEnd);
            mix[2 * f] *= factor;
            mix[2 * f + 1] *= factor;
        }
    } else if (gain != 1.0f) {
        for (int32_t i = 0; i < values; ++i) mix[i] *= gain;
    }
    // Lanes of their own, in the form of the processor's max instruction, so the loop runs in vectors.
    float lanePeak[FigureLanes] = {};
    int32_t laneClips[FigureLanes] = {};
    // 515 frames are 1030 values: 1024 go through the lanes, the last 6 through the loop further
    // down.
    const int32_t whole = values - values % FigureLanes;
    for (int32_t i = 0; i < whole; i += FigureLanes) {
        for (int32_t j = 0; j < FigureLanes; ++j) {
            const float value = mix[i + j];
            const float magnitude = std::fabs(value);
            lanePeak[j] = lanePeak[j] > magnitude ? lanePeak[j] : magnitude;
            // At most one of the two tests holds, so this adds 0 or 1 without a branch; 32767.0 is
            // not counted, 32767.5 is.
            laneClips[j] += (value > PcmHighest) | (value < PcmLowest);
        }
    }
    float peak = 0.0f;
    int64_t clipped = 0;
    for (int32_t j = 0; j < FigureLanes; ++j) {
        peak = std::max(peak, lanePeak[j]);
        clipped += laneClips[j];
    }
    for (int32_t i = whole; i < values; ++i) {
        peak = std::max(peak, std::fabs(mix[i]));
        clipped += (mix[i] > PcmHighest) | (mix[i] < PcmLowest);
    }
    if (peak > controls.peak.load(std::memory_order_relaxed))
        controls.peak.store(peak, std::memory_order_relaxed);
    controls.clippedValues.fetch_add(clipped, std::memory_order_relaxed);
    controls.framesConverted.store(first + frames, std::memory_order_relaxed);
}
