// 8xx, E8y, Pxy and the volume-column panning slides.
#include "tests/replay/effects_fixture.h"

using namespace effects_test;

namespace {

// The column reaches 240 at most, 15 x 16, so the rest of the way to 255 has to come from Pxy.
constexpr uint8_t SetPanning = 0xC0;       // volume column 0xCy: panning y x 16
constexpr uint8_t PanningSlideLeft = 0xD0; // volume column 0xDy

// Needs a channel with a voice, so each case that uses this probe starts a note in row 0.
int32_t voicePanningOf(const Module&, const MusicChannel& c) {
    return c.voice->panning;
}

TEST(EffectsPanning, PanningPerTick) {
    // Starts at 8 and slides 8 a tick, the row tick included: row 1 gives 0, -8, -16. P00 in row 2
    // has no earlier Pxy to recall and adds nothing, so the column alone goes on to -40.
    const std::vector<PlacedCell> leftOfZero = {at(0, 0, NoteC4, Instrument1, 0, '8', 0x08),
                                                at(1, 0, 0, 0, PanningSlideLeft + 8),
                                                at(2, 0, 0, 0, PanningSlideLeft + 8, 'P', 0x00)};
    // Pxy, unlike the column's slide, limits the stored value itself: 252 + 4 gives 255 and 1 - 5
    // gives 0.
    expectTicks({
        {"8xx and E8y set the panning at the row tick",
         {at(0, 0, NoteC4, Instrument1, 0, '8', 0x40), at(1, 0, 0, 0, 0, 'E', 0x8C)},
         voicePanningOf,
         {64, 192},
         SongShape{.speed = 1}},
        {"Pxy slides right on later ticks up to 255",
         {at(0, 0, NoteC4, Instrument1, SetPanning + 15, 'P', 0x40), at(1, 0, 0, 0, 0, 'P', 0x00)},
         panningOf,
         {240, 244, 248, 252, 255, 255, 255, 255}},
        {"Pxy slides left down to 0",
         {at(0, 0, NoteC4, Instrument1, SetPanning + 1, 'P', 0x05)},
         panningOf,
         {16, 11, 6, 1, 0, 0}},
        {"... and the voice follows every tick",
         {at(0, 0, NoteC4, Instrument1, SetPanning + 1, 'P', 0x05)},
         voicePanningOf,
         {16, 11, 6, 1, 0, 0}},
        {"volume-column 0xD8 drives the stored panning below 0; P00 without memory leaves it there",
         leftOfZero,
         panningOf,
         {8, 8, 8, 0, -8, -16, -24, -32, -40},
         SongShape{.speed = 3}},
        {"... while the voice hears it clamped at 0",
         leftOfZero,
         voicePanningOf,
         {8, 8, 8, 0, 0, 0, 0, 0, 0},
         SongShape{.speed = 3}},
    });
}

} // namespace
