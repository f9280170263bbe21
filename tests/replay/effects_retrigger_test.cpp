// Note restarts and delays: E9y, Rxy, ECy, EDy and the 9xx sample offset.
#include "tests/replay/effects_fixture.h"

using namespace effects_test;

namespace {

constexpr uint8_t HeldBackBits = UpdateVolume | UpdatePanning | StartVoice; // UpdateFrequency: auto-vibrato

int32_t heldBackOf(const Module&, const MusicChannel& c) {
    return c.updateFlags & HeldBackBits;
}
// A null sample pointer means silence here, so a note at volume 0 still counts as sounding.
int32_t soundingOf(const Module&, const MusicChannel& c) {
    return c.voice->sample != nullptr;
}
int32_t positionOf(const Module&, const MusicChannel& c) {
    return c.voice->position;
}
int32_t volEnvTickOf(const Module&, const MusicChannel& c) {
    return c.volEnvTick;
}

TEST(EffectsRetrigger, NoteStartsPerTick) {
    constexpr int32_t S = StartVoice;
    // R35 is mode 3 every 5 ticks, counted from the note on tick 0, so the restarts fall on ticks
    // 5 and 10. R00 recalls both digits: the interval gives the start on tick 10, the mode takes
    // the volume from 44 to 40 there.
    const std::vector<PlacedCell> retrigRows = {at(0, 0, NoteC4, Instrument1, 0, 'R', 0x35),
                                                at(1, 0, 0, 0, 0, 'R', 0x00)};
    // The R33 case shows when the counter starts over. At speed 5 the note restarts on tick 3, and
    // tick 4 counts 1. The note on tick 5 clears that, so ticks 6, 7 and 8 count 1, 2, 3 and the
    // restart falls on 8; a surviving count or a counted row tick would bring it to 7.
    expectTicks({
        {"E93 at speed 6 restarts on tick 3 only",
         {at(0, 0, NoteC4, Instrument1, 0, 'E', 0x93)},
         startsVoice,
         {S, 0, 0, S, 0, 0, 0}},
        {"E93 with EE1 restarts on ticks 3, 6 and 9",
         {at(0, 0, NoteC4, Instrument1, 0, 'E', 0x93), at(0, 1, 0, 0, 0, 'E', 0xE1)},
         startsVoice,
         {S, 0, 0, S, 0, 0, S, 0, 0, S, 0, 0, 0},
         SongShape{.channels = 2}},
        {"R00 after R35: the counter runs on across rows (and on a row tick without a note): 5, then 4 ticks",
         retrigRows,
         startsVoice,
         {S, 0, 0, 0, 0, S, 0, 0, 0, 0, S, 0}},
        {"... lowering the volume by 4 each time",
         retrigRows,
         volumeOf,
         {48, 48, 48, 48, 48, 44, 44, 44, 44, 44, 40, 40}},
        {"... a note on the row restarts the counter, and its row tick does not count",
         {at(0, 0, NoteC4, Instrument1, 0, 'R', 0x33), at(1, 0, NoteC4, 0, 0, 'R', 0x33)},
         startsVoice,
         {S, 0, 0, S, 0, S, 0, 0, S, 0},
         SongShape{.speed = 5}},
        {"R01 (mode 0) only restarts: a volume of 80 from C50 stays",
         {at(0, 0, NoteC4, Instrument1, 0, 'C', 0x50), at(1, 0, 0, 0, 0, 'R', 0x01)},
         volumeOf,
         {80, 80, 80, 80},
         SongShape{.speed = 2}},
        {"... but restarts the note on every tick, the row tick of a cell without a note included",
         {at(0, 0, NoteC4, Instrument1, 0, 'C', 0x50), at(1, 0, 0, 0, 0, 'R', 0x01)},
         startsVoice,
         {S, 0, S, S},
         SongShape{.speed = 2}},
        {"R81 (mode 8) keeps the volume but clamps it to 64",
         {at(0, 0, NoteC4, Instrument1, 0, 'C', 0x50), at(1, 0, 0, 0, 0, 'R', 0x81)},
         volumeOf,
         {80, 80, 64, 64},
         SongShape{.speed = 2}},
        {"EC2 cuts on tick 2", {at(0, 0, NoteC4, Instrument1, 0, 'E', 0xC2)}, volumeOf, {48, 48, 0, 0, 0, 0}},
        {"EC0 cuts on the row tick",
         {at(0, 0, NoteC4, Instrument1, 0, 'E', 0xC0)},
         volumeOf,
         {0, 0, 0, 0, 0, 0}},
    });
}

// Modes 1 to 5 subtract 1, 2, 4, 8 and 16, and modes 9 to 13 add them; 6 and 7 scale to two thirds
// and a half, 14 and 15 to one and a half and double. Fractions are dropped (two thirds of 10
// gives 6) and results stay within 0 to 64: 10 - 16 gives 0, 48 x 2 gives 64.
TEST(EffectsRetrigger, MultiRetrigVolumeTable) {
    struct ModeCase {
        uint8_t mode;
        int32_t before;
        int32_t after;
    };
    const ModeCase modes[] = {
        {1, 48, 47},  {2, 48, 46},  {3, 48, 44},  {4, 48, 40},  {5, 48, 32},  {5, 10, 0},   {6, 48, 32},
        {6, 10, 6},   {7, 9, 4},    {8, 48, 48},  {9, 48, 49},  {10, 48, 50}, {11, 48, 52}, {12, 48, 56},
        {13, 48, 64}, {14, 10, 15}, {14, 48, 64}, {15, 20, 40}, {15, 48, 64},
    };
    for (const ModeCase& m : modes) {
        // The mode is a uint8_t, which a stream would print as a character; int() makes it a
        // number.
        SCOPED_TRACE(testing::Message() << "mode " << int(m.mode) << " from " << m.before);
        // Interval 1 at speed 2 gives exactly one retrigger: the row tick has a note and does not
        // count, so tick 0 shows the starting volume and tick 1 the changed one.
        TestSong test(SongShape{.speed = 2},
                      {at(0, 0, NoteC4, Instrument1, static_cast<uint8_t>(SetVolume + m.before), 'R',
                          static_cast<uint8_t>(m.mode << 4 | 1))});
        EXPECT_EQ(playAndWatch(test, 2, volumeOf, 0), (std::vector<int32_t>{m.before, m.after}));
    }
}

TEST(EffectsRetrigger, NoteDelayHoldsTheRowBack) {
    // The column's 32 differs from the sample's 48, so reading 32 on tick 3 proves that the column
    // is applied last.
    const std::vector<PlacedCell> delayed = {at(0, 0, NoteC4, Instrument1, SetVolume + 32, 'E', 0xD3)};
    // Row 1 starts on tick 6, so ED2 triggers on tick 8. One semitone up is 64 period units: 4608
    // - 64 = 4544.
    const std::vector<PlacedCell> retriggered = {at(0, 0, NoteC4, Instrument1, SetVolume + 16),
                                                 at(1, 0, NoteC4 + 1, Instrument1, 0, 'E', 0xD2)};
    // ED9 waits for a tick that speed 6 does not have, and the note is not carried into the next
    // row, so ticks 6 and 7 are checked too. In the envelope case the plain start already reads 1
    // on its own tick, while the delayed start reads 0: that tick resets the envelope without
    // stepping it.
    expectTicks({
        {"ED3: only the pitch reaches the voice before tick 3 and after it",
         delayed,
         heldBackOf,
         {0, 0, 0, HeldBackBits, 0, 0}},
        {"ED3: a running volume envelope is held back too, before tick 3 and after it",
         delayed,
         heldBackOf,
         {0, 0, 0, HeldBackBits, 0, 0},
         SongShape{.volumeEnvelopeFlags = EnvelopeOn}},
        {"ED3: the note sounds from tick 3", delayed, soundingOf, {0, 0, 0, 1, 1, 1}},
        {"ED3: period and volume column arrive on tick 3",
         delayed,
         periodOf,
         {0, 0, 0, PeriodC4, PeriodC4, PeriodC4}},
        {"ED3: volume column applied after the delayed trigger", delayed, volumeOf, {0, 0, 0, 32, 32, 32}},
        {"ED9 at speed 6 never plays",
         {at(0, 0, NoteC4, Instrument1, 0, 'E', 0xD9)},
         soundingOf,
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"EDy with an instrument keeps the old volume until tick y, then takes the sample's",
         retriggered,
         volumeOf,
         {16, 16, 16, 16, 16, 16, 16, 16, 48, 48, 48, 48}},
        {"... and the old period",
         retriggered,
         periodOf,
         {PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodC4, 4544, 4544}},
        {"... while the old envelope runs on until tick y, where it restarts",
         retriggered,
         volEnvTickOf,
         {1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2, 3},
         SongShape{.volumeEnvelopeFlags = EnvelopeOn}},
    });
}

TEST(EffectsRetrigger, SampleOffsetPlacesTheNoteStart) {
    // 0x08 x 256 = 2048 frames. The second note brings no offset of its own and has to get 2048
    // from the memory.
    const std::vector<PlacedCell> remembered = {at(0, 0, NoteC4, Instrument1, 0, '9', 0x08),
                                                at(1, 0, NoteC4, 0, 0, '9', 0x00)};
    // 9x10 is 4096 frames in, the sample's end.
    const std::vector<PlacedCell> pastTheEnd = {
        at(0, 0, NoteC4, Instrument1, 0, '9', 0x04), at(1, 0, 0, 0, 0, '9', 0x10),
        at(2, 0, NoteC4, 0, 0, '9', 0x04), at(3, 0, NoteC4, 0, 0, '9', 0x10)};
    const SongShape rowPerTick{.speed = 1};
    // In the rows past the end, row 1 has no note, so 910 leaves slot 0 playing at 1024. Row 2
    // starts on slot 32, and row 3 goes back to slot 0 with an offset of 4096, which leaves that
    // slot without a sample.
    expectTicks({
        {"9xx starts the note 256 frames per unit in; 900 reuses the offset",
         remembered,
         positionOf,
         {2048, 2048},
         rowPerTick},
        {"... on the twin slot each time", remembered, voiceSlotOf, {0, 32}, rowPerTick},
        {"an offset at the sample's end silences its note; without a note 9xx only remembers",
         pastTheEnd,
         soundingOf,
         {1, 1, 1, 0},
         rowPerTick},
        {"... the silent note leaves the old one to fade out on the other slot",
         pastTheEnd,
         voiceSlotOf,
         {0, 0, 32, 0},
         rowPerTick},
        {"... and the playing voice is not moved back",
         pastTheEnd,
         positionOf,
         {1024, 1024, 1024, 1024},
         rowPerTick},
    });
}

} // namespace
