// Where FastTracker 2's own player decides: K00 and key-offs beside instrument numbers, delayed cells and
// their volume column, the tone portamento's direction and glissando, the panning envelope's sustain, the
// tremolo's ramp and notes above the range.
#include "tests/replay/effects_fixture.h"

using namespace effects_test;

namespace {

constexpr int32_t S = StartVoice;
constexpr uint8_t NoteD4 = NoteC4 + 2;
constexpr uint8_t NoteE4 = NoteC4 + 4;
// On the linear table a semitone is 64 units and a higher note has a smaller period, so going up
// subtracts: C-4 is 4608, D-4 4480 and E-4 4352.
constexpr int32_t PeriodCSharp4 = PeriodC4 - 64;
constexpr int32_t PeriodD4 = PeriodC4 - 2 * 64;
constexpr int32_t PeriodE4 = PeriodC4 - 4 * 64;
constexpr uint8_t VolumeSlideDown2 = 0x62;
constexpr uint8_t ColumnPorta1 = 0xF1; // 16 x 4 period units a tick
// 512 units a tick, enough to cross the 256 units from C-4 to E-4 in one step.
constexpr uint8_t ColumnPorta8 = 0xF8;

// In this test a name starting with dots repeats the cells of the case before it and watches
// another value.
TEST(EffectsFt2Rules, KeyOffsBesideNotesAndInstruments) {
    const SongShape envelope{.speed = 2, .volumeEnvelopeFlags = EnvelopeOn};
    // Volume 0 from C00 is what would make a retrigger visible: had the instrument beside K00
    // counted, row 1 would show the sample's volume of 48. The fadeout drops by 4096 on the very
    // tick of the key-off, 65536 to 61440. In the delayed case row 1 starts at the fourth value
    // and ED2 acts at the sixth, where the flag is still 0 and the fadeout still full.
    expectTicks({
        {"K00 drops its note and instrument: a cut channel stays silent (no volume retrigger)",
         {at(0, 0, NoteC4, Instrument1, 0, 'C', 0x00), at(1, 0, NoteC4, Instrument1, 0, 'K', 0x00)},
         volumeOf,
         {0, 0, 0, 0},
         envelope},
        {"... and starts nothing",
         {at(0, 0, NoteC4, Instrument1, 0, 'C', 0x00), at(1, 0, NoteC4, Instrument1, 0, 'K', 0x00)},
         startsVoice,
         {S, 0, 0, 0},
         envelope},
        {"K00 beside the volume column's Fy is ignored: no key-off, the slide runs",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, NoteD4, 0, ColumnPorta1, 'K', 0x00)},
         keyOffOf,
         {0, 0, 0, 0, 0, 0, 0, 0},
         SongShape{.speed = 4}},
        {"... the period slides to D-4",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, NoteD4, 0, ColumnPorta1, 'K', 0x00)},
         periodOf,
         {PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodC4 - 64, PeriodD4, PeriodD4},
         SongShape{.speed = 4}},
        {"a key-off with an instrument number and no volume envelope keeps the volume",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 40), at(1, 0, KeyOffNote, Instrument1, 0)},
         volumeOf,
         {40, 40, 40, 40},
         SongShape{.speed = 2, .fadeout = 4096}},
        {"... and fades out by the instrument's fadeout",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 40), at(1, 0, KeyOffNote, Instrument1, 0)},
         fadeoutOf,
         {65536, 65536, 61440, 57344},
         SongShape{.speed = 2, .fadeout = 4096}},
        {"without an instrument number it still cuts",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 40), at(1, 0, KeyOffNote, 0, 0)},
         volumeOf,
         {40, 40, 0, 0},
         SongShape{.speed = 2, .fadeout = 4096}},
        {"a delayed key-off with an instrument number restarts the envelopes and holds the note",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, KeyOffNote, Instrument1, 0, 'E', 0xD2)},
         keyOffOf,
         {0, 0, 0, 0, 0, 0},
         SongShape{.speed = 3, .volumeEnvelopeFlags = EnvelopeOn, .fadeout = 4096}},
        {"... with its fadeout full again",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, KeyOffNote, Instrument1, 0, 'E', 0xD2)},
         fadeoutOf,
         {65536, 65536, 65536, 65536, 65536, 65536},
         SongShape{.speed = 3, .volumeEnvelopeFlags = EnvelopeOn, .fadeout = 4096}},
    });
}

TEST(EffectsFt2Rules, VolumeColumnBesideANoteDelay) {
    const SongShape fourTicks{.speed = 4};
    // Row 1 begins at the fifth value. With the instrument number the volume goes 32, 30, then 48
    // on the delay tick, because the sample's volume replaces the slide's 28, and 46 after it. At
    // these levels the voice's volume is twice the channel's less one: 32 gives 63 and 26 gives
    // 51.
    expectTicks({
        {"a slide beside ED2 runs on ticks 1 to 3",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 32), at(1, 0, 0, 0, VolumeSlideDown2, 'E', 0xD2)},
         volumeOf,
         {32, 32, 32, 32, 32, 30, 28, 26},
         fourTicks},
        {"... and is heard",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 32), at(1, 0, 0, 0, VolumeSlideDown2, 'E', 0xD2)},
         voiceVolumeOf,
         {63, 63, 63, 63, 63, 59, 55, 51},
         fourTicks},
        {"... but not on the delay tick when an instrument number starts there",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 32),
          at(1, 0, 0, Instrument1, VolumeSlideDown2, 'E', 0xD2)},
         volumeOf,
         {32, 32, 32, 32, 32, 30, 48, 46},
         fourTicks},
        {"a portamento beside ED2 goes on to the old target with the old speed, the delayed D-4 included",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, NoteE4, 0, ColumnPorta1),
          at(2, 0, NoteD4, 0, ColumnPorta8, 'E', 0xD2)},
         periodOf,
         {PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodC4 - 64, PeriodC4 - 128, PeriodC4 - 192,
          PeriodC4 - 192, PeriodE4, PeriodD4, PeriodE4},
         fourTicks},
    });
}

// The delayed instrument number takes volume and panning from the new instrument's sample but
// leaves the sounding sample and the period alone.
TEST(EffectsFt2Rules, DelayedInstrumentWithoutANoteKeepsThePlayingSample) {
    TestSong test(SongShape{.speed = 3}, {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, 0, 2, 0, 'E', 0xD1)});
    Instrument& other = test.addInstrument({0, 500, 0, -500}, 20);
    // The sample just added is the last in the list. Panning 200 and volume 20 set it apart from
    // the first one, so the checks below can tell where each value came from.
    test.samples.back().panning = 200;
    // Notes count from 1 and the keymap from 0, so C-4 is found at NoteC4 - 1.
    other.keymap[NoteC4 - 1] = 0;
    test.start();
    // Taken after the last sample was added, so that the address still holds when it is compared
    // with the voice's.
    const Sample* first = &test.samples.front();
    // Three ticks of row 0, then ticks 0 and 1 of row 1. ED1 acts on the last of these, so the
    // start flag read below is the one the delay tick left.
    test.ticks(3 + 2);
    const MusicChannel& channel = test.channels[0];
    EXPECT_EQ(channel.voice->sample, first);
    EXPECT_EQ(channel.updateFlags & StartVoice, 0);
    EXPECT_EQ(channel.volume, 20);
    EXPECT_EQ(channel.panning, 200);
    EXPECT_EQ(channel.period, PeriodC4);
}

TEST(EffectsFt2Rules, PitchRules) {
    const SongShape threeTicks{.speed = 3};
    // 310 moves 64 units a tick and 220 raises the period by 128 a tick; the 300 after them would
    // need four ticks for those 256 units, yet lands on D-4 in one. With E31 the delta is the slid
    // period less the one sounded: 4576 lies midway between C-4 (4608) and C#4 (4544) and takes
    // C-4, hence -32, while 4560 takes C#4, hence 16. Note 95 raised by 30 is 125, above the
    // range; C-4 raised by 30 has period 4608 - 30 x 64 = 2688.
    expectTicks({
        {"a tone portamento that reached its target from below flips direction: 300 after 220 clamps at once",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, NoteD4, 0, 0, '3', 0x10), at(2, 0, 0, 0, 0, '2', 0x20),
          at(3, 0, 0, 0, 0, '3', 0x00)},
         periodOf,
         {PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodCSharp4, PeriodD4, PeriodD4, PeriodD4 + 128,
          PeriodD4 + 256, PeriodD4 + 256, PeriodD4, PeriodD4},
         threeTicks},
        {"E31: the portamento sounds the semitone nearest its period (a tie takes the lower)",
         {at(0, 0, NoteC4, Instrument1, 0, 'E', 0x31), at(1, 0, NoteD4, 0, 0, '3', 0x04)},
         periodDeltaOf,
         {0, 0, 0, 0, 0, 0, 0, -16, -32, 16, 0, -16}},
        {"E30 turns it off again",
         {at(0, 0, NoteC4, Instrument1, 0, 'E', 0x31), at(1, 0, NoteD4, 0, 0, 'E', 0x30),
          at(2, 0, 0, 0, 0, '3', 0x04)},
         periodDeltaOf,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         SongShape{.speed = 4}},
        {"a note whose real note is above the range starts nothing",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 20), at(1, 0, 95, Instrument1, 0)},
         startsVoice,
         {S, 0, 0, 0},
         SongShape{.speed = 2, .relativeNote = 30}},
        {"... keeps the period",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 20), at(1, 0, 95, Instrument1, 0)},
         periodOf,
         {2688, 2688, 2688, 2688},
         SongShape{.speed = 2, .relativeNote = 30}},
        {"... but its instrument number still sets the volume",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 20), at(1, 0, 95, Instrument1, 0)},
         volumeOf,
         {20, 20, SampleVolume, SampleVolume},
         SongShape{.speed = 2, .relativeNote = 30}},
    });
}

TEST(EffectsFt2Rules, EnvelopeAndOscillatorRules) {
    // Five ticks of 480 move the vibrato's phase by 40, which wraps to -24, and row 1 leaves it
    // there. The tremolo then starts its ramp at the top and falls from 59 to 29. Channel volume 0
    // leaves room for these offsets, as the sum stops at 64.
    expectTicks({
        {"a panning envelope at its sustain point before the key-off stays there after it",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, KeyOffNote, 0, 0)},
         panEnvOutputOf,
         {0, 0, 0, 0, 0, 0},
         SongShape{.speed = 2, .panningEnvelopeFlags = EnvelopeOn | EnvelopeSustain}},
        {"the tremolo's ramp turns over with the vibrato's phase (-24 here), not its own",
         {at(0, 0, NoteC4, Instrument1, SetVolume, '4', 0x80), at(1, 0, 0, 0, 0, 'E', 0x71),
          at(2, 0, 0, 0, 0, '7', 0x4F)},
         volumeDeltaOf,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 59, 52, 44, 37, 29}},
    });
}

} // namespace
