/*
 * Moves a channel's volume and panning envelopes along their points, and applies note start and
 * release to them. Both envelopes share the same functions: an EnvelopeState holds references to
 * one envelope's six channel fields, so writes through it land in the channel although it is
 * passed by value. stepChannelEnvelopes steps each envelope that is on and not done, then lowers
 * the fadeout once keyOff is set. A finished envelope keeps its last output until
 * restartInstrument or setEnvelopePosition clears its done flag.
 */
#include "player/replay/envelope.h"

#include <algorithm>
#include <cstdint>

#include "player/replay/effect_helpers.h"

namespace {

constexpr int32_t FixedOne = 65536; // envelope values are 16.16
constexpr int32_t FixedShift = 16;
constexpr int32_t MaxEnvelopeLevel = 64;
constexpr int32_t MaxEnvelopeValue = MaxEnvelopeLevel * FixedOne;
constexpr int32_t FullFadeout = 65536;
constexpr uint8_t PhaseKeptOnTrigger = 4; // a waveform nibble of 4 or more keeps its phase

// Point levels above the envelope's range count as its top, so the 16.16 arithmetic cannot overflow.
int32_t pointLevel(const EnvelopePoint& point) {
    return std::min<int32_t>(point.value, MaxEnvelopeLevel);
}

// Only the loaded point slots are walked, whatever count a record claims.
int32_t usablePointCount(uint8_t pointCount) {
    return std::min<int32_t>(pointCount, LoadedEnvelopePoints);
}

// Points never move away from each other, so a running value stays in range unless the ticks are out of
// order; keep it there in that case too.
int32_t confinedValue(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, MaxEnvelopeValue));
}

int32_t segmentStep(const EnvelopePoint& from, const EnvelopePoint& to) {
    const int32_t ticks = to.tick - from.tick;
    if (ticks == 0) return 0;
    // Rising from 0 to 64 over 10 ticks gives 4194304 / 10 = 419430 a tick. The truncated
    // remainder does not build up, because stepEnvelope takes the exact level again at the next
    // point.
    return (pointLevel(to) - pointLevel(from)) * FixedOne / ticks;
}

// The value itself is set when the first point is reached.
void restartEnvelope(EnvelopeState state, int32_t output) {
    state.output = output;
    state.point = 0;
    state.tick = 0;
    state.step = 0;
    state.done = 0;
}

// The follower stands on the sustain point: before a key-off, its step holds it there.
bool reachedSustain(const Envelope& envelope, int32_t point, int32_t tick) {
    // The stored point is usually the one being approached, so the tick must match as well; equal
    // indices alone can mean the follower is still on its way.
    const int32_t count = usablePointCount(envelope.pointCount);
    return (envelope.flags & EnvelopeSustain) != 0 && envelope.sustainPoint < count && point >= 0 &&
           point < count && point == envelope.sustainPoint && tick == envelope.points[point].tick;
}

} // namespace

EnvelopeState volumeEnvelopeState(MusicChannel& channel) {
    // The initializers follow the field order of EnvelopeState; five of them have the same type,
    // so a swapped pair would still compile.
    return {channel.volEnvTick,   channel.volEnvPoint, channel.volEnvValue,
            channel.volEnvOutput, channel.volEnvStep,  channel.volEnvDone};
}

EnvelopeState panningEnvelopeState(MusicChannel& channel) {
    return {channel.panEnvTick,   channel.panEnvPoint, channel.panEnvValue,
            channel.panEnvOutput, channel.panEnvStep,  channel.panEnvDone};
}

void stepEnvelope(MusicChannel& channel, const Envelope& envelope, EnvelopeState state, uint8_t updateFlag) {
    const int32_t count = usablePointCount(envelope.pointCount);
    const EnvelopePoint* points = envelope.points;
    channel.updateFlags |= updateFlag;
    // An envelope without usable points, or a point index beyond a shorter envelope, holds the
    // current value while the tick runs on.
    if (state.point < 0 || state.point >= count) {
        state.output = state.value >> FixedShift;
        ++state.tick;
        return;
    }
    if (state.tick == points[state.point].tick) {
        const bool loops =
            (envelope.flags & EnvelopeLoop) != 0 && envelope.loopStart < count && envelope.loopEnd < count;
        // The loop is tested first, so one that ends on the last point does not finish the
        // envelope. The jump takes no tick of its own: this same call goes on with the start
        // point's level.
        if (loops && state.point == envelope.loopEnd) {
            state.point = envelope.loopStart;
            state.tick = points[state.point].tick;
        }
        if (state.point == count - 1) {
            state.output = pointLevel(points[state.point]);
            state.done = 1;
            return;
        }
        const bool sustains = (envelope.flags & EnvelopeSustain) != 0 && envelope.sustainPoint < count;
        // Returning without moving the tick brings the next call back to this point, until keyOff
        // lets it pass.
        if (sustains && state.point == envelope.sustainPoint && channel.keyOff == 0) {
            state.output = pointLevel(points[state.point]);
            return;
        }
        state.step = segmentStep(points[state.point], points[state.point + 1]);
        state.value = pointLevel(points[state.point]) * FixedOne;
        // From here on the point is the target of the segment, and its tick ends the additions
        // below.
        ++state.point;
    } else {
        state.value = confinedValue(static_cast<int64_t>(state.value) + state.step);
    }
    state.output = state.value >> FixedShift;
    ++state.tick;
}

void setEnvelopePosition(const Envelope& envelope, EnvelopeState state, int32_t tick) {
    const EnvelopePoint* points = envelope.points;
    const int32_t count = usablePointCount(envelope.pointCount);
    if (count == 0) return;
    int32_t i = 0;
    while (tick > points[i + 1].tick && i < count) ++i;
    state.point = i;
    // At or past the last point there is no segment to enter, so the envelope ends at its final
    // level.
    if (i >= count - 1) {
        state.output = pointLevel(points[count - 1]);
        state.done = 1;
        return;
    }
    state.done = 0;
    state.tick = tick;
    state.step = segmentStep(points[i], points[i + 1]);
    state.point = i + 1;
    // With points (10, 64) and (20, 0), tick 15 gives a step of -419430 and a value of 4194304 - 5
    // * 419430 = 2097154, an output of 32.
    state.value = confinedValue(static_cast<int64_t>(pointLevel(points[i])) * FixedOne +
                                static_cast<int64_t>(tick - points[i].tick) * state.step);
    state.output = state.value >> FixedShift;
}

void triggerInstrument(MusicChannel& channel, const Sample& sample) {
    channel.volume = sample.volume;
    channel.panning = sample.panning;
    channel.tremorSilenced = 0;
    restartInstrument(channel);
}

void restartInstrument(MusicChannel& channel) {
    restartEnvelope(volumeEnvelopeState(channel), MaxEnvelopeLevel);
    restartEnvelope(panningEnvelopeState(channel), PanningEnvelopeCentre);
    channel.keyOff = 0;
    channel.fadeoutVolume = FullFadeout;
    channel.autoVibSweepPos = 0;
    channel.autoVibPos = 0;
    // The low nibble governs the vibrato and the high one the tremolo: 0x42 restarts vibPos but
    // keeps tremPos.
    if (lowNibble(channel.waveControl) < PhaseKeptOnTrigger) channel.vibPos = 0;
    if (highNibble(channel.waveControl) < PhaseKeptOnTrigger) channel.tremPos = 0;
    // With both tremor fields at 0, the next applyTremor flips to the on phase, so a new note
    // starts audible.
    channel.tremorCounter = 0;
    channel.tremorSounding = 0;
    channel.panEnvHeld = 0;
    channel.updateFlags |= UpdateVolume | UpdatePanning;
}

void releaseNote(MusicChannel& channel, const Instrument& instrument) {
    channel.keyOff = 1;
    if ((instrument.volumeEnvelopeFlags & EnvelopeOn) == 0) setChannelVolume(channel, 0);
}

void stepChannelEnvelopes(MusicChannel& channel, const Instrument& instrument) {
    if ((instrument.volumeEnvelopeFlags & EnvelopeOn) != 0 && channel.volEnvDone == 0) {
        stepEnvelope(channel, volumeEnvelope(instrument), volumeEnvelopeState(channel), UpdateVolume);
    }
    // A panning envelope that reached its sustain point before the key-off stays there.
    if ((instrument.panningEnvelopeFlags & EnvelopeOn) != 0 && channel.panEnvDone == 0 &&
        (channel.panEnvHeld == 0 || channel.keyOff == 0)) {
        const Envelope envelope = panningEnvelope(instrument);
        // This must look at the position before stepEnvelope moves it. Once keyOff is set, the
        // held flag fails the condition above and the panning stays put.
        if (channel.keyOff == 0 && reachedSustain(envelope, channel.panEnvPoint, channel.panEnvTick))
            channel.panEnvHeld = 1;
        stepEnvelope(channel, envelope, panningEnvelopeState(channel), UpdatePanning);
    }
    if (channel.keyOff != 0) {
        // A fadeout of 1024 takes 65536 down to 0 in 64 ticks; the floor stops an uneven last step
        // going negative.
        channel.fadeoutVolume = std::max(channel.fadeoutVolume - instrument.fadeout, 0);
        channel.updateFlags |= UpdateVolume;
    }
}
