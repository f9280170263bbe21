// What the replay and the mixer rely on in every Module that loadModule returns.
#pragma once
#include <cstdint>
#include <string>

#include "player/loading/module_records.h"

namespace testing_support {

// The first broken promise of a loaded song, or "" when all hold. Reads the last cell of every pattern and
// the last guard frame of every sample, so that a sanitizer also catches records allocated too short.
inline std::string loadedModuleViolation(const Module& song) {
    if (song.channelCount < 1 || song.channelCount > MaxChannels) return "channelCount out of 1..32";
    if (song.songLength < 1 || song.songLength > OrderTableSize) return "songLength out of 1..256";
    if (!song.patterns) return "no patterns";
    for (int i = 0; i < song.songLength; ++i)
        if (song.orderTable[i] >= song.patternSlotCount)
            return "order " + std::to_string(i) + " names no pattern";
    for (int p = 0; p < song.patternSlotCount; ++p) {
        const Pattern& pattern = song.patterns[p];
        if (pattern.rowCount < 1 || !pattern.cells) return "pattern " + std::to_string(p) + " has no rows";
        if (pattern.cells[pattern.rowCount * song.channelCount - 1].instrument > HighestInstrument)
            return "pattern " + std::to_string(p) + " names an instrument over 128";
    }
    if (song.instrumentCount < 0 || (song.instrumentCount > 0 && !song.instruments)) return "no instruments";
    for (int i = 0; i < song.instrumentCount; ++i) {
        const Instrument& in = song.instruments[i];
        const std::string where = "instrument " + std::to_string(i);
        if (in.sampleCount < 0 || in.sampleCount > MaxSamplesPerInstrument) return where + ": sampleCount";
        for (const Envelope& e : {volumeEnvelope(in), panningEnvelope(in)}) {
            if (e.pointCount > LoadedEnvelopePoints) return where + ": more than 12 envelope points";
            if ((e.flags & EnvelopeSustain) && e.sustainPoint >= e.pointCount)
                return where + ": sustain point";
            if ((e.flags & EnvelopeLoop) && (e.loopStart >= e.pointCount || e.loopEnd >= e.pointCount))
                return where + ": envelope loop points";
        }
        for (int j = 0; j < MaxSamplesPerInstrument; ++j) {
            const Sample* s = in.samples[j];
            const std::string slot = where + " slot " + std::to_string(j);
            if (!s) return slot + ": null";
            if (j >= in.sampleCount && s != &emptySample) return slot + ": not emptySample";
            if (uint64_t{s->loopStart} + s->loopLength > s->length) return slot + ": loop past the end";
            // The mixer wraps a loop by its length, so a looping sample needs frames in its loop.
            const bool loops = (s->loopMode & (LoopForward | LoopPingPong)) != 0;
            if (loops && s->loopLength == 0) return slot + ": loop of length 0";
            if (!loops && (s->loopStart != 0 || s->loopLength != s->length))
                return slot + ": once-played sample does not end at its length";
            if ((s->data == nullptr) != (s->length == 0)) return slot + ": data and length disagree";
            if (s->data && s->data[s->length + SampleGuardFrames - 1] != 0)
                return slot + ": last guard frame";
        }
    }
    return "";
}

} // namespace testing_support
