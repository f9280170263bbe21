#include "player/output/mix_voice.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "player/output/mixer_loops.h"
#include "player/output/pcm_format.h"

namespace {

constexpr int32_t ReferenceRampFrames = 128; // the ramp's length at the reference rate
constexpr int32_t ReferenceRate = 44100;

using Fixed = int64_t; // a 32.32 position or distance, signed

using mixer_loops::FractionBits;
constexpr Fixed OneFrame = Fixed{1} << FractionBits;
constexpr Fixed Epsilon = 1;                             // 2^-32 frame
constexpr uint32_t ReachLimitFrames = uint32_t{1} << 24; // farther boundaries are out of reach
constexpr int DistanceShift = 8;                         // the division works in 2^-24 frame units
constexpr uint64_t SilentStepFraction = 0x017C6F8C;      // 256 Hz at 44 100 Hz, stands in for a 0 step
constexpr int64_t MaxStepFrames = int64_t{1} << 16;      // far above any pitch the replay can ask for
constexpr int64_t MaxSampleFrames = (int64_t{1} << 31) - (int64_t{1} << 17); // keeps 32.32 sums in range
constexpr int32_t AppliedSteps = 1 << AppliedStepBits;

constexpr float OneOver255 = 0x1.010102p-8f; // 1/255 rounded to float: its bits are 0x3B808081

// The float factors of a run, worked out in float arithmetic. Any int32 below 2^24 is exact as a float and
// (1/256) is a power of two, so one float multiplication by OneOver255 rounds the exact product once: the
// same float that rounding the product taken in double gives. Never go through a double here: GCC 12 at
// -O2 pairs the left and right sides into a vector, then folds the vector's double->float->double
// conversion pair away as if it were no change, and the rounding is lost.
float gainFactor(int32_t gain) {
    return static_cast<float>(gain) * OneOver255;
}

float appliedGainFactor(int32_t applied) {
    return static_cast<float>(applied) * (1.0f / AppliedSteps) * OneOver255;
}

// Stored as float and only ever added to float levels, so the rounding of this double product stays.
float rampStepOf(int32_t diff, const RampSettings& ramps) {
    return diff != 0 ? static_cast<float>(diff * static_cast<double>(OneOver255) * ramps.inverseFrames)
                     : 0.0f;
}

enum class LoopKind { None, Forward, PingPong };

// The loop bounds the mixer works with. A loop that does not fit its sample, or has no length, plays once.
struct Bounds {
    LoopKind kind;
    Fixed start;       // loopStart
    Fixed end;         // loopStart + loopLength, the forward boundary
    Fixed length;      // the forward boundary once a position has passed end
    Fixed loop;        // loopLength
    Fixed readableEnd; // first position whose interpolation would read past the guard frames
};

Bounds boundsOf(const Sample& sample) {
    const int64_t length = std::min<int64_t>(sample.length, MaxSampleFrames);
    int64_t start = sample.loopStart;
    int64_t end = start + sample.loopLength;
    LoopKind kind = (sample.loopMode & LoopForward)    ? LoopKind::Forward
                    : (sample.loopMode & LoopPingPong) ? LoopKind::PingPong
                                                       : LoopKind::None;
    // The loader guarantees both; a hand-made or damaged record plays once to its end instead.
    const bool loopFits = end <= length && sample.loopLength != 0;
    if (end > length || (kind != LoopKind::None && !loopFits)) {
        kind = LoopKind::None;
        start = 0;
        end = length;
    }
    return {kind,
            start * OneFrame,
            end * OneFrame,
            length * OneFrame,
            (end - start) * OneFrame,
            (length + SampleGuardFrames - 1) * OneFrame};
}

uint64_t stepOf(const MixVoice& voice) {
    const int64_t whole =
        voice.increment < 0 || voice.increment >= MaxStepFrames ? MaxStepFrames : voice.increment;
    return whole == MaxStepFrames ? static_cast<uint64_t>(MaxStepFrames) << FractionBits
                                  : (static_cast<uint64_t>(whole) << FractionBits) | voice.incrementFraction;
}

uint64_t ceilDivide(uint64_t numerator, uint64_t denominator) {
    return numerator / denominator + (numerator % denominator != 0 ? 1 : 0);
}

// numerator / denominator rounded up when that is at most limit, else some value above limit. Most runs end
// far from a boundary: one multiplication tells, and the division is made only when the quotient counts.
uint64_t ceilDivideUpTo(uint64_t numerator, uint64_t denominator, uint64_t limit) {
    if (static_cast<unsigned __int128>(limit) * denominator < numerator) return limit + 1;
    return ceilDivide(numerator, denominator);
}

// Frames until the boundary is reached or passed, by the 2^-24 frame division, when at most limit; else
// some count above limit (huge when out of reach).
uint64_t framesToBoundary(Fixed distance, uint64_t step, uint64_t limit) {
    if (static_cast<uint32_t>(distance >> FractionBits) < ReachLimitFrames) {
        const uint64_t d = static_cast<uint64_t>(distance) >> DistanceShift;
        uint64_t t = (step == 0 ? SilentStepFraction : step) >> DistanceShift;
        if (t == 0) t = 1;
        return ceilDivideUpTo(d, t, limit);
    }
    // Out of reach of the division, but a large step can still get there within this run.
    return step == 0 ? UINT64_MAX : ceilDivideUpTo(static_cast<uint64_t>(distance), step, limit);
}

// A loop end passed by the forward motion: back by whole loop lengths into the loop.
Fixed wrapForward(Fixed position, const Bounds& bounds) {
    if (position >= bounds.end) return bounds.start + (position - bounds.start) % bounds.loop;
    // Only a boundary taken short (by the division's resolution, or a step of 0) gets here: one loop length
    // back, never before frame 0.
    const Fixed back = position - bounds.loop;
    return back < 0 ? 0 : back;
}

// Reflections at the loop's ends until the position lies in the loop; the direction follows them.
Fixed reflect(Fixed position, int32_t& direction, const Bounds& bounds) {
    const Fixed period = 2 * bounds.loop; // two reflections move a position by this much
    if (direction == DirectionForward && position >= bounds.end + period)
        position -= (position - bounds.end) / period * period;
    if (direction != DirectionForward && position < bounds.start - period)
        position += (bounds.start - position) / period * period;
    if (direction == DirectionForward) {
        position = 2 * bounds.end - position - Epsilon;
        direction = DirectionBackward;
    } else {
        position = 2 * bounds.start - position - Epsilon;
        direction = DirectionForward;
    }
    for (;;) {
        if (direction != DirectionForward && position < bounds.start) {
            position = 2 * bounds.start - position - Epsilon;
            direction = DirectionForward;
        } else if (direction == DirectionForward && position >= bounds.end) {
            position = 2 * bounds.end - position - Epsilon;
            direction = DirectionBackward;
        } else {
            break;
        }
    }
    // Landing exactly on a loop start of 0 reflects to 2^-32 before frame 0: never before frame 0.
    return position < 0 ? 0 : position;
}

void storePosition(MixVoice& voice, Fixed position) {
    voice.position = static_cast<int32_t>(position >> FractionBits);
    voice.positionFraction = static_cast<uint32_t>(position);
}

void stopVoice(MixVoice& voice) {
    voice.sample = nullptr;
    voice.position = 0;
    voice.positionFraction = 0;
}

// Nearest, ties to even. The processor's own conversion rounds so in the default mode, without the library
// call that nearbyint is where the build's instruction set has no rounding instruction.
int32_t roundToInt(double value) {
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(value));
#else
    return static_cast<int32_t>(std::nearbyint(value));
#endif
}

// Frames that mix with one step direction and meet no boundary but, perhaps, at their end.
struct RunPlan {
    int32_t frames;
    bool boundaryInRun; // the run ends on a loop boundary, the sample's end or its last readable frame
};

// The gains of a run: a ramp toward the voice's volumes, or none (frames 0) when it stands at them.
struct RampPlan {
    float stepLeft;
    float stepRight;
    int32_t frames;
};

// How far the slot can mix from position, at most remaining frames. Positions the loop start cannot stop
// are settled first: backward below the loop start (a slot rewound to frame 0) or past the guard frames, it
// turns forward where it stands; forward before frame 0, from frame 0; forward past its boundary, the
// boundary is taken at once.
RunPlan planRun(MixVoice& voice, const Bounds& bounds, uint64_t step, Fixed& position, int32_t remaining) {
    if (voice.direction != DirectionForward && (position < bounds.start || position >= bounds.readableEnd))
        voice.direction = DirectionForward;
    const bool backward = voice.direction != DirectionForward;
    if (!backward && position < 0) position = 0;
    Fixed distance;
    if (backward) {
        distance = position - bounds.start;
    } else {
        const Fixed boundary =
            (position >> FractionBits) > (bounds.end >> FractionBits) ? bounds.length : bounds.end;
        distance = boundary - position;
    }
    // Forward past the sample's end, or inside the frame after the loop end.
    if (distance < 0) return {0, true};
    RunPlan run{remaining, false};
    const uint64_t frames = framesToBoundary(distance, step, static_cast<uint64_t>(run.frames));
    if (frames <= static_cast<uint64_t>(run.frames)) run = {static_cast<int32_t>(frames), true};
    // The division may count a frame too many; never let that frame read outside data.
    if (step != 0 && run.frames > 0) {
        // Backward, frames at position, position - step, ... down to 0 can be read: floor + 1.
        const uint64_t readable =
            backward
                ? ceilDivideUpTo(static_cast<uint64_t>(position) + 1, step, static_cast<uint64_t>(run.frames))
                : ceilDivideUpTo(static_cast<uint64_t>(bounds.readableEnd - position), step,
                                 static_cast<uint64_t>(run.frames));
        if (readable < static_cast<uint64_t>(run.frames)) run = {static_cast<int32_t>(readable), true};
    }
    return run;
}

// Goes on with the ramp under way while its targets stand, else starts one from the applied gains to the
// voice's volumes (none when they are already there).
RampPlan planRamp(MixVoice& voice, const RampSettings& ramps) {
    if (voice.rampFramesLeft != 0 && voice.leftVolume == voice.rampLeftTarget &&
        voice.rightVolume == voice.rampRightTarget)
        return {voice.rampStepLeft, voice.rampStepRight, voice.rampFramesLeft};
    voice.rampLeftTarget = voice.leftVolume;
    voice.rampRightTarget = voice.rightVolume;
    const int32_t diffLeft =
        voice.leftVolume - static_cast<int32_t>(static_cast<uint32_t>(voice.currentLeft) >> AppliedStepBits);
    const int32_t diffRight =
        voice.rightVolume -
        static_cast<int32_t>(static_cast<uint32_t>(voice.currentRight) >> AppliedStepBits);
    const RampPlan ramp{rampStepOf(diffLeft, ramps), rampStepOf(diffRight, ramps),
                        diffLeft != 0 || diffRight != 0 ? ramps.frames : 0};
    voice.rampStepLeft = ramp.stepLeft;
    voice.rampStepRight = ramp.stepRight;
    voice.rampFramesLeft = ramp.frames;
    return ramp;
}

// Mixes frames frames of data from position into out and returns the position after them; a ramp leaves
// the applied gains where it stands.
Fixed renderRun(MixVoice& voice, float* out, int32_t frames, const int16_t* data, Fixed position,
                uint64_t delta, const RampPlan& ramp, const mixer_loops::FrameLoops& loops) {
    uint64_t p = static_cast<uint64_t>(position);
    if (ramp.frames == 0) {
        if (voice.leftVolume == 0 && voice.rightVolume == 0) {
            // Silent: the frames would add nothing, so only the position moves on.
            p += static_cast<uint64_t>(frames) * delta;
        } else {
            loops.constant(out, frames, data, p, delta, gainFactor(voice.leftVolume),
                           gainFactor(voice.rightVolume));
        }
    } else {
        float level[2] = {appliedGainFactor(voice.currentLeft), appliedGainFactor(voice.currentRight)};
        const float levelStep[2] = {ramp.stepLeft, ramp.stepRight};
        loops.ramp(out, frames, data, p, delta, level, levelStep);
        if (frames > 0) {
            voice.currentLeft = roundToInt(static_cast<double>(level[0]) * FullGain * AppliedSteps);
            voice.currentRight = roundToInt(static_cast<double>(level[1]) * FullGain * AppliedSteps);
        }
    }
    return static_cast<Fixed>(p);
}

// Counts frames off the ramp; true when it ended with them, the gains then standing exactly at the volumes.
bool advanceRamp(MixVoice& voice, const RampPlan& ramp, int32_t frames) {
    if (ramp.frames == 0) return false;
    voice.rampFramesLeft = ramp.frames - frames;
    if (voice.rampFramesLeft != 0) return false;
    voice.rampStepLeft = 0.0f;
    voice.rampStepRight = 0.0f;
    voice.currentLeft = voice.leftVolume * AppliedSteps;
    voice.currentRight = voice.rightVolume * AppliedSteps;
    return true;
}

// A run that ended on a boundary: the loop wraps or reflects the position, a sample without one ends;
// false when the slot stopped.
bool crossBoundary(MixVoice& voice, Fixed& position, const Bounds& bounds) {
    switch (bounds.kind) {
    case LoopKind::Forward: position = wrapForward(position, bounds); break;
    case LoopKind::PingPong: position = reflect(position, voice.direction, bounds); break;
    case LoopKind::None: stopVoice(voice); return false;
    }
    storePosition(voice, position);
    return true;
}

void mixSlot(MixVoice& voice, const RampSettings& ramps, float* out, int32_t count,
             const mixer_loops::FrameLoops& loops) {
    const Sample& sample = *voice.sample;
    if (!sample.data || sample.length == 0) { // nothing to read: idle at once
        stopVoice(voice);
        return;
    }
    const Bounds bounds = boundsOf(sample);
    const uint64_t step = stepOf(voice);
    // Only a ping-pong loop turns a slot around; a backward forward-loop slot would wrap out of its loop.
    if (voice.direction != DirectionForward && bounds.kind == LoopKind::Forward)
        voice.direction = DirectionForward;
    Fixed position = (static_cast<Fixed>(voice.position) << FractionBits) | voice.positionFraction;
    float* cursor = out;
    int32_t remaining = count;
    for (;;) {
        const RunPlan run = planRun(voice, bounds, step, position, remaining);
        const RampPlan ramp = planRamp(voice, ramps);
        const int32_t n = ramp.frames > 0 && run.frames > ramp.frames ? ramp.frames : run.frames;
        const uint64_t delta = voice.direction != DirectionForward ? 0 - step : step; // 32.32 wraps round
        position = renderRun(voice, cursor, n, sample.data, position, delta, ramp, loops);
        cursor += 2 * static_cast<std::ptrdiff_t>(n);
        remaining -= n;
        const bool cutByRampEnd = advanceRamp(voice, ramp, n) && n < run.frames;
        if (cutByRampEnd || !run.boundaryInRun) {
            storePosition(voice, position);
            if (cutByRampEnd && remaining > 0) continue;
            return;
        }
        if (!crossBoundary(voice, position, bounds) || remaining <= 0) return;
    }
}

} // namespace

RampSettings rampSettingsFor(int32_t mixRate) {
    const int32_t frames =
        std::max<int32_t>(static_cast<int32_t>(int64_t{mixRate} * ReferenceRampFrames / ReferenceRate), 1);
    return {frames, 1.0f / static_cast<float>(frames)};
}

void mixVoices(MixVoice* voices, const RampSettings& ramps, float* out, int32_t count) {
    if (count <= 0 || !out) return;
    const mixer_loops::FrameLoops& loops = mixer_loops::activeFrameLoops();
    for (int s = 0; s < MixedVoiceSlots; ++s) {
        if (voices[s].sample) mixSlot(voices[s], ramps, out, count, loops);
    }
}

void convertToPcm16(int16_t* pcm, const float* mix, int32_t count) {
    if (count <= 0 || !pcm || !mix) return;
    const int32_t values = 2 * count;
    int32_t i = 0;
#if defined(__SSE2__)
    // Clipping first keeps the conversion in range; it rounds to nearest, ties to even, as nearbyint does.
    const __m128 low = _mm_set1_ps(PcmLowest);
    const __m128 high = _mm_set1_ps(PcmHighest);
    for (; i + 8 <= values; i += 8) {
        const __m128 a = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(mix + i), low), high);
        const __m128 b = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(mix + i + 4), low), high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pcm + i),
                         _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
    }
#endif
    for (; i < values; ++i) {
        const float clipped = std::fmin(std::fmax(mix[i], PcmLowest), PcmHighest);
        pcm[i] = static_cast<int16_t>(std::nearbyint(clipped));
    }
}
