// Tone portamento (3xx, 5xy, volume-column Fy), the porta guard and the arpeggio.
#include "tests/replay/effects_fixture.h"

using namespace effects_test;

namespace {

constexpr uint8_t NoteCSharp4 = NoteC4 + 1; // period 4544
constexpr uint8_t NoteD4 = NoteC4 + 2;      // period 4480
constexpr uint8_t NoteC5 = NoteC4 + 12;     // Amiga period 856

// Row 0 plays C-4, row 1 slides towards D-4 at 16 units a tick, row 2 goes on with 5xy and a slide down.
const std::vector<PlacedCell> portaRows = {at(0, 0, NoteC4, Instrument1, 0),
                                           at(1, 0, NoteD4, 0, 0, '3', 0x04), at(2, 0, 0, 0, 0, '5', 0x01)};

// 304 moves 4 x 4 = 16 units a tick, but not on the row tick, so the 128 units to D-4 take eight
// ticks: five in row 1, down to 4528, and three in row 2. 5xy keeps that speed, since its own
// parameter 01 only lowers the volume by 1 a tick.
TEST(EffectsPortamento, PeriodAndVoiceFollowTheSlide) {
    // Slot 32 is the twin of slot 0; staying in slot 0 through row 1 shows that no new voice
    // started. Speed 255 is 1020 units a tick: 7668 is 12 short of the target 7680, and the next
    // step stops there. The E5F case watches channel 1, as its last argument says, whose period is
    // 0 until its note in row 1.
    expectTicks({
        {"3xx keeps the period at the row tick and stops on the target; 5xy carries on",
         portaRows,
         periodOf,
         {PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodC4, 4592, 4576, 4560, 4544, 4528,
          4528, 4512, 4496, 4480, 4480, 4480}},
        {"5xy slides the volume by its own parameter",
         portaRows,
         volumeOf,
         {48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 47, 46, 45, 44, 43}},
        {"the porta guard keeps the playing voice; the next plain note restarts on the twin slot",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, NoteD4, 0, 0, '3', 0x04), at(2, 0, NoteC4, 0, 0)},
         voiceSlotOf,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32}},
        {"3xx with speed 255 reaches any target in one tick and stops on it",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, 1, 0, 0, '3', 0xFF)},
         periodOf,
         {PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodC4, 5628, 6648, 7668, 7680,
          7680}},
        {"a note with volume-column Fy only aims the slide, as 3xx does (F8: 512 a tick)",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, NoteCSharp4, 0, 0xF8)},
         periodOf,
         {PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodC4, 4544}},
        {"... without restarting the sample",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, NoteCSharp4, 0, 0xF8)},
         voiceSlotOf,
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"E5F on channel 0 leaves the shared sample alone: channel 1's note is untuned",
         {at(0, 0, NoteC4, Instrument1, 0, 'E', 0x5F), at(1, 1, NoteC4, Instrument1, 0)},
         periodOf,
         {0, PeriodC4},
         SongShape{.channels = 2, .speed = 1},
         1},
    });
}

// At speed 6, tick 1 takes table entry 5, which is 2 in the repeating 0, 1, 2, so +7 comes before
// +4. At speed 4, tick 1 takes entry 3, which is 0, and the base sounds twice.
TEST(EffectsPortamento, ArpeggioCyclesThreePitches) {
    // The sign depends on the table: on the linear one a positive delta raises the pitch (7 x 64 =
    // 448), on the Amiga one a negative delta does (571 - 856). In the slid case five ticks of 28
    // units lower the period to 4468; measured from there, D-4 at 4480 is -12 and F#-4 at 4224 is
    // 244.
    expectTicks({
        // The note of a tick comes from (speed - tick) in a table of 0, 1, 2 (base, +x, +y) from 0 on.
        {"047 at speed 6 on the linear table: base, +7, +4 semitones, base again at the row tick",
         {at(0, 0, NoteC4, Instrument1, 0, '0', 0x47)},
         periodDeltaOf,
         {0, 448, 256, 0, 448, 256, 0}},
        {"... at speed 4: base, base, +7, +4",
         {at(0, 0, NoteC4, Instrument1, 0, '0', 0x47)},
         periodDeltaOf,
         {0, 0, 448, 256, 0},
         SongShape{.speed = 4}},
        {"... at speed 5: base, +4, base, +7, +4",
         {at(0, 0, NoteC4, Instrument1, 0, '0', 0x47)},
         periodDeltaOf,
         {0, 256, 0, 448, 256},
         SongShape{.speed = 5}},
        {"047 on the Amiga table lowers the period by the semitone distances",
         {at(0, 0, NoteC5, Instrument1, 0, '0', 0x47)},
         periodDeltaOf,
         {0, 571 - 856, 679 - 856, 0, 571 - 856, 679 - 856},
         SongShape{.linear = false}},
        {"... with the note's finetune (E5F: +112): 814 to 543 and 646",
         {at(0, 0, NoteC5, Instrument1, 0, 'E', 0x5F), at(1, 0, 0, 0, 0, '0', 0x47)},
         periodDeltaOf,
         {0, 0, 0, 0, 0, 0, 0, -271, -168, 0},
         SongShape{.linear = false}},
        {"... from the semitone nearest a slid period: 107 raised C-4 by 140 to 12 below D-4, +0 is D-4, +4 "
         "F#-4",
         {at(0, 0, NoteC4, Instrument1, 0, '1', 0x07), at(1, 0, 0, 0, 0, '0', 0x40)},
         periodDeltaOf,
         {0, 0, 0, 0, 0, 0, 0, -12, 244}},
        {"000 is no arpeggio", {at(0, 0, NoteC4, Instrument1, 0, '0', 0x00)}, periodDeltaOf, {0, 0, 0, 0}},
    });
}

} // namespace
