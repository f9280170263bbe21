// Envelope stepping and the instrument trigger.
#pragma once
#include <cstdint>

#include "player/replay/music_channel.h"

inline constexpr int32_t PanningEnvelopeCentre = 32; // a panning-envelope level that shifts nothing

// A channel's six follower fields of one envelope.
struct EnvelopeState {
    int32_t& tick;
    int32_t& point;
    int32_t& value;
    int32_t& output;
    int32_t& step;
    uint8_t& done;
};

// The channel's volume- and panning-envelope followers.
EnvelopeState volumeEnvelopeState(MusicChannel& channel);
EnvelopeState panningEnvelopeState(MusicChannel& channel);
// Advances one envelope by one tick (loop before last point and sustain) and sets updateFlag.
void stepEnvelope(MusicChannel& channel, const Envelope& envelope, EnvelopeState state, uint8_t updateFlag);
// Moves an envelope's follower to tick (the Lxx effect).
void setEnvelopePosition(const Envelope& envelope, EnvelopeState state, int32_t tick);
// One tick of both envelopes (where on and not done) and of the fadeout after key-off.
void stepChannelEnvelopes(MusicChannel& channel, const Instrument& instrument);
// Key-off: the note is released; without a volume envelope its volume drops to 0 (a later volume command
// can bring it back).
void releaseNote(MusicChannel& channel, const Instrument& instrument);
// Resets volume and panning from the sample, the envelopes, fadeout, oscillators and tremor.
void triggerInstrument(MusicChannel& channel, const Sample& sample);
// The same without volume and panning, which stay as the channel has them.
void restartInstrument(MusicChannel& channel);
