// Lxx and key-off: where the volume envelope stands and when a released note falls silent.
#include "tests/replay/effects_fixture.h"

using namespace effects_test;

namespace {

// The envelope's level after the tick, from 0 to 64; it reads the full 64 while the envelope is
// off.
int32_t volEnvOutputOf(const Module&, const MusicChannel& c) {
    return c.volEnvOutput;
}

// The stored envelope falls from 64 to 0 over 10 ticks, 6.4 a tick, and fractions are dropped:
// from tick 5 it reads 32, 25 (25.6), 19 (19.2), 12, 6, 0.
TEST(EffectsEnvelope, VolumeEnvelopePerTick) {
    // Each case plays a fresh song for as many ticks as it lists values. At speed 3 the fourth
    // value is row 1's first tick, so K00 silences there and K01 one value later, while K03 waits
    // for a tick the row never reaches.
    expectTicks({
        {"L05 moves the envelope to tick 5, from where it steps on to its end",
         {at(0, 0, NoteC4, Instrument1, 0, 'L', 0x05)},
         volEnvOutputOf,
         {32, 25, 19, 12, 6, 0, 0},
         SongShape{.volumeEnvelopeFlags = EnvelopeOn}},
        {"L20 past the last point ends the envelope",
         {at(0, 0, NoteC4, Instrument1, 0, 'L', 0x20)},
         volEnvOutputOf,
         {0, 0, 0},
         SongShape{.volumeEnvelopeFlags = EnvelopeOn}},
        {"Lxx does nothing while the stored volume envelope is off",
         {at(0, 0, NoteC4, Instrument1, 0, 'L', 0x05)},
         volEnvOutputOf,
         {64, 64, 64},
         SongShape{}},
        {"K01 without a volume envelope silences on tick 1",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, 0, 0, 0, 'K', 0x01)},
         voiceVolumeOf,
         {95, 95, 95, 95, 0, 0},
         SongShape{.speed = 3}},
        {"K00 on the row tick",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, 0, 0, 0, 'K', 0x00)},
         voiceVolumeOf,
         {95, 95, 95, 0, 0},
         SongShape{.speed = 3}},
        {"K03 at speed 3 never keys off",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, 0, 0, 0, 'K', 0x03)},
         voiceVolumeOf,
         {95, 95, 95, 95, 95, 95, 95},
         SongShape{.speed = 3}},
        {"a key-off note does the same",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, KeyOffNote, 0, 0)},
         voiceVolumeOf,
         {95, 95, 95, 0, 0},
         SongShape{.speed = 3}},
    });
}

} // namespace
