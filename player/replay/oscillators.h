// Vibrato, tremolo, tremor and auto-vibrato.
#pragma once
#include "player/replay/music_channel.h"

// Sets periodDelta from the vibrato phase and depth; does not move vibPos. Sets UpdateFrequency.
void applyVibrato(MusicChannel& channel);
// vibPos += vibSpeed, wrapped into -32..31.
void advanceVibrato(MusicChannel& channel);
// Sets volumeDelta from the tremolo, limited to 0..64 around volume, and moves tremPos. Sets UpdateVolume.
void applyTremolo(MusicChannel& channel);
// Mutes the channel for this tick in the tremor's off-time and moves tremorCounter. Sets UpdateVolume.
void applyTremor(MusicChannel& channel);
// Adds the instrument's auto-vibrato to periodDelta and moves its phase and sweep. Sets UpdateFrequency.
void applyAutoVibrato(MusicChannel& channel, const Instrument& instrument);
