// Vibrato (4xy, 6xy, volume-column By), tremolo (7xy) and tremor (Txy).
#include "tests/replay/effects_fixture.h"

using namespace effects_test;

namespace {

constexpr uint8_t VibratoDepth = 0xB0; // volume column 0xBy

// The phase is signed and runs from -32 to 31, so 28 moved on by 4 reads -32.
int32_t vibPosOf(const Module&, const MusicChannel& c) {
    return c.vibPos;
}
// At speed 6, tick 1 uses phase 0 and moves it to 4, so -24 first appears on tick 2. The row tick
// of row 1 applies phase 20 without moving it and gets the same -56 as phase 12, since the sine
// peaks at 16.
TEST(EffectsOscillators, VibratoPhaseAndOffsetPerTick) {
    // Sine vibrato of depth 8: offsets -24, -44, -56, -60 at phases 4, 8, 12 and 16.
    const std::vector<PlacedCell> vibratoRows = {at(0, 0, NoteC4, Instrument1, 0, '4', 0x48),
                                                 at(1, 0, 0, 0, 0, '4', 0x00)};
    // The column gives the depth and 4xy the speed, and both work on the same phase one after the
    // other. On tick 2 the column uses phase 8 and 4xy uses 12, so -56 is what remains.
    const std::vector<PlacedCell> doubleVibrato = {
        at(0, 0, NoteC4, Instrument1, VibratoDepth + 8, '4', 0x40)};
    // Speed 1 leaves only row ticks, so the square wave's -60 shows that the vibrato acts there
    // too, at full depth from phase 0.
    expectTicks({
        {"4xy moves the phase on later ticks only; 400 keeps speed and depth",
         vibratoRows,
         vibPosOf,
         {0, 4, 8, 12, 16, 20, 20, 24, 28, -32, -28}},
        {"4xy uses the phase before moving it", vibratoRows, periodDeltaOf, {0, 0, -24, -44, -56, -60, -56}},
        {"6xy vibrates like 4xy with the remembered speed and depth",
         {at(0, 0, NoteC4, Instrument1, 0, '4', 0x48), at(1, 0, 0, 0, 0, '6', 0x00)},
         vibPosOf,
         {0, 4, 8, 12, 16, 20, 20, 24, 28}},
        {"volume-column By with 4xy moves the phase twice a tick",
         doubleVibrato,
         vibPosOf,
         {0, 8, 16, 24, -32, -24}},
        {"... and the 4xy offset is the one handed on",
         doubleVibrato,
         periodDeltaOf,
         {0, -24, -56, -56, -24}},
        {"E42 makes the vibrato a square wave",
         {at(0, 0, NoteC4, Instrument1, 0, 'E', 0x42), at(1, 0, 0, 0, 0, '4', 0x48)},
         periodDeltaOf,
         {0, -60},
         SongShape{.speed = 1}},
    });
}

TEST(EffectsOscillators, TremoloAndTremorOffsetPerTick) {
    // At volume 16 an offset may not exceed 48, as the sum stops at 64. The sine gets there on
    // tick 4, the square wave on the first later tick of its row.
    expectTicks({
        {"7xy sine tremolo, limited to 64 in its upper half",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 16, '7', 0x4F)},
         volumeDeltaOf,
         {0, 0, 22, 42, 48, 48}},
        {"E72 makes the tremolo a square wave",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 16, 'E', 0x72), at(1, 0, 0, 0, 0, '7', 0x4F)},
         volumeDeltaOf,
         {0, 0, 0, 48},
         SongShape{.speed = 2}},
    });
}

// The tremor counts on the later ticks only and carries its phase, and the level it leaves, across rows.
TEST(EffectsOscillators, TremorPerTick) {
    // T01 sounds 0 + 1 ticks and mutes 1 + 1. At speed 3 that is tick 1 on and tick 2 off, so row
    // 0 ends muted, and the empty row 1 has nothing to bring the sound back.
    const std::vector<PlacedCell> endsSilent = {at(0, 0, NoteC4, Instrument1, 0, 'T', 0x01),
                                                at(2, 0, 0, 0, 0, 'C', 0x20)};
    const SongShape threeTicks{.speed = 3};
    expectTicks({
        {"T12 sounds two ticks and mutes three from tick 1 on, carried on by T00 in the next row",
         {at(0, 0, NoteC4, Instrument1, 0, 'T', 0x12), at(1, 0, 0, 0, 0, 'T', 0x00)},
         volumeDeltaOf,
         {0, 0, 0, -48, -48, -48, -48, 0, 0, -48, -48, -48}},
        {"T00 with no Txy before: one tick on, one tick off",
         {at(0, 0, NoteC4, Instrument1, 0, 'T', 0x00)},
         volumeDeltaOf,
         {0, 0, -48, 0, -48, 0}},
        {"a tremor that ends muted leaves the note silent until C20 sets a volume",
         endsSilent,
         voiceVolumeOf,
         {95, 95, 0, 0, 0, 0, 63},
         threeTicks},
        {"... while the channel's volume itself stays",
         endsSilent,
         volumeOf,
         {48, 48, 48, 48, 48, 48, 32},
         threeTicks},
        {"... and a note with an instrument sounds again",
         {at(0, 0, NoteC4, Instrument1, 0, 'T', 0x01), at(1, 0, 0, 0, 0), at(2, 0, NoteC4, Instrument1, 0)},
         voiceVolumeOf,
         {95, 95, 0, 0, 0, 0, 95},
         threeTicks},
    });
}

} // namespace
