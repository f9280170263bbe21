// The rules where songs are played as their trackers play them: finetune per note, delays and cuts on the
// row tick, delayed and timed key-offs, portamento in the volume column, F00, sample offsets and instrument
// numbers without a note.
#include "tests/replay/effects_fixture.h"

using namespace effects_test;

namespace {

constexpr int32_t S = StartVoice;
constexpr uint8_t NoteD4 = NoteC4 + 2;
constexpr int32_t PeriodD4 = PeriodC4 - 2 * 64;

int32_t positionOf(const Module&, const MusicChannel& c) {
    return static_cast<int32_t>(c.voice->position);
}
int32_t finetuneOf(const Module&, const MusicChannel& c) {
    return c.finetune;
}

TEST(EffectsCompat, RulesPerTick) {
    const SongShape rowPerTick{.speed = 1};
    const SongShape threeTicks{.speed = 3};
    expectTicks({
        // E5y: (y - 8) x 16 for the note of its own cell, then the sample's finetune again.
        {"E54 tunes its own note: finetune -64 is 32 period units lower",
         {at(0, 0, NoteC4, Instrument1, 0, 'E', 0x54), at(1, 0, NoteC4, 0, 0)},
         periodOf,
         {PeriodC4 + 32, PeriodC4},
         rowPerTick},
        {"... E5F is +112, E58 is 0",
         {at(0, 0, NoteC4, Instrument1, 0, 'E', 0x5F), at(1, 0, NoteC4, 0, 0, 'E', 0x58)},
         finetuneOf,
         {112, 0},
         rowPerTick},
        {"... and the porta target of a later row keeps the note's finetune",
         {at(0, 0, NoteC4, Instrument1, 0, 'E', 0x50), at(1, 0, NoteD4, 0, 0, '3', 0xFF)},
         periodOf,
         {PeriodC4 + 64, PeriodC4 + 64, PeriodC4 + 64, PeriodD4 + 64},
         SongShape{.speed = 2}},

        // ED0 plays at once; EDy on a bare cell restarts the note as it stands; a delayed key-off only
        // releases.
        {"ED0 starts its note on the row tick",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 32, 'E', 0xD0)},
         startsVoice,
         {S, 0, 0},
         threeTicks},
        {"... with its volume column",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 32, 'E', 0xD0)},
         voiceVolumeOf,
         {63, 63, 63},
         threeTicks},
        {"ED2 without note or instrument restarts the playing note on tick 2",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 20, 'E', 0x11), at(1, 0, 0, 0, 0, 'E', 0xD2)},
         startsVoice,
         {S, 0, 0, 0, 0, S},
         threeTicks},
        {"... keeping the channel's volume (not the sample's 48)",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 20, 'E', 0x11), at(1, 0, 0, 0, 0, 'E', 0xD2)},
         volumeOf,
         {20, 20, 20, 20, 20, 20},
         threeTicks},
        {"... and its period (E11 moved it 4 up)",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 20, 'E', 0x11), at(1, 0, 0, 0, 0, 'E', 0xD2)},
         periodOf,
         {PeriodC4 - 4, PeriodC4 - 4, PeriodC4 - 4, PeriodC4 - 4, PeriodC4 - 4, PeriodC4 - 4},
         threeTicks},
        {"a key-off with ED2 keys off on tick 2",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, KeyOffNote, 0, 0, 'E', 0xD2)},
         keyOffOf,
         {0, 0, 0, 0, 0, 1},
         threeTicks},
        {"... and never restarts the old note",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, KeyOffNote, 0, 0, 'E', 0xD2)},
         startsVoice,
         {S, 0, 0, 0, 0, 0, 0},
         threeTicks},

        // EC0 and Kxx.
        {"EC0 cuts on the row tick", {at(0, 0, NoteC4, Instrument1, 0, 'E', 0xC0)}, voiceVolumeOf, {0, 0}},
        {"K02 keys off on tick 2",
         {at(0, 0, NoteC4, Instrument1, 0, 'K', 0x02)},
         keyOffOf,
         {0, 0, 1},
         threeTicks},
        {"K00 keys off on the row tick", {at(0, 0, NoteC4, Instrument1, 0, 'K', 0x00)}, keyOffOf, {1, 1}},
        {"K03 at speed 3 does not key off",
         {at(0, 0, NoteC4, Instrument1, 0, 'K', 0x03)},
         keyOffOf,
         {0, 0, 0, 0},
         threeTicks},

        // A key-off without a volume envelope drops the volume, which a volume command can raise again.
        {"key-off without a volume envelope, then C20",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, KeyOffNote, 0, 0), at(2, 0, 0, 0, 0, 'C', 0x20)},
         voiceVolumeOf,
         {95, 0, 63},
         rowPerTick},
        {"... or the volume column on a note without instrument",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, KeyOffNote, 0, 0), at(2, 0, NoteD4, 0, SetVolume + 32)},
         voiceVolumeOf,
         {95, 0, 63},
         rowPerTick},

        // Fy in the volume column guards the note as 3xx does.
        {"a note with Fy starts nothing",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, NoteD4, 0, 0xF1)},
         startsVoice,
         {S, 0},
         rowPerTick},
        {"... and keeps the note index for the keymap",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, NoteD4, 0, 0xF1)},
         [](const Module&, const MusicChannel& c) { return int32_t{c.noteIndex}; },
         {NoteC4 - 1, NoteC4 - 1},
         rowPerTick},

        // F00.
        {"F00 keeps speed 3",
         {at(0, 0, 0, 0, 0, 'F', 0x00)},
         [](const Module& song, const MusicChannel&) { return song.speed; },
         {3, 3},
         threeTicks},

        // 9xx acts on the note of its own cell only, and not at all under a tone portamento.
        {"9xx without a note only remembers: the next note without 9xx starts at 0",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, 0, 0, 0, '9', 0x08), at(2, 0, NoteC4, 0, 0)},
         positionOf,
         {0, 0, 0},
         rowPerTick},
        {"... while 900 on a later note takes that memory",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, 0, 0, 0, '9', 0x08), at(2, 0, NoteC4, 0, 0, '9', 0x00)},
         positionOf,
         {0, 0, 2048},
         rowPerTick},
        {"9xx under Fy does nothing, memory included",
         {at(0, 0, NoteC4, Instrument1, 0, '9', 0x04), at(1, 0, NoteD4, 0, 0xF1, '9', 0x08),
          at(2, 0, NoteC4, 0, 0, '9', 0x00)},
         positionOf,
         {1024, 1024, 1024},
         rowPerTick},
    });
}

int32_t realNoteOf(const Module&, const MusicChannel& c) {
    return c.realNote;
}
// A delayed cell: nothing of it acts before its tick, and then it starts as it would undelayed.
TEST(EffectsCompat, DelayedNotesPerTick) {
    const SongShape threeTicks{.speed = 3};
    const std::vector<PlacedCell> withoutInstrument = {
        at(0, 0, NoteC4, Instrument1, SetVolume + 20, '8', 0x40), at(1, 0, NoteD4, 0, 0, 'E', 0xD2)};
    const std::vector<PlacedCell> underPorta = {at(0, 0, NoteC4, Instrument1, 0),
                                                at(1, 0, NoteD4, 0, 0xF1, 'E', 0xD2)};
    const std::vector<PlacedCell> delayedInDelayedRow = {at(0, 0, NoteC4, Instrument1, 0, 'E', 0xD4),
                                                         at(0, 1, 0, 0, 0, 'E', 0xE1)};
    expectTicks({
        {"ED2 without an instrument keeps the channel's volume 20 (not the sample's 48)",
         withoutInstrument,
         volumeOf,
         {20, 20, 20, 20, 20, 20},
         threeTicks},
        {"... and its panning 0x40", withoutInstrument, panningOf, {64, 64, 64, 64, 64, 64}, threeTicks},
        {"... while the new note starts on tick 2",
         withoutInstrument,
         periodOf,
         {PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodD4},
         threeTicks},
        {"ED4 at speed 3 never plays, not even in a row made six ticks long by EE1",
         delayedInDelayedRow,
         startsVoice,
         {0, 0, 0, 0, 0, 0, 0},
         SongShape{.channels = 2, .speed = 3}},
        {"a volume-column portamento does not slide before tick 2, where the note starts anew",
         underPorta,
         periodOf,
         {PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodD4, PeriodD4},
         threeTicks},
        {"... as a new note on a new voice", underPorta, startsVoice, {S, 0, 0, 0, 0, S, 0}, threeTicks},
    });
}

// Key-offs: a volume-column volume after a key-off holds and fades; K00 releases instead of starting a note.
TEST(EffectsCompat, KeyOffsPerTick) {
    const SongShape fading{.speed = 3, .fadeout = 4096};
    const std::vector<PlacedCell> keyOffWithVolume = {at(0, 0, NoteC4, Instrument1, 0),
                                                      at(1, 0, KeyOffNote, 0, SetVolume + 32)};
    const std::vector<PlacedCell> noteWithK00 = {at(0, 0, NoteC4, Instrument1, 0),
                                                 at(1, 0, NoteD4, Instrument1, SetVolume + 16, 'K', 0x00)};
    const SongShape rowPerTick{.speed = 1, .volumeEnvelopeFlags = EnvelopeOn};
    expectTicks({
        {"a key-off with volume 32 in the volume column plays on at 32 and fades out",
         keyOffWithVolume,
         voiceVolumeOf,
         {95, 95, 95, 59, 55, 51},
         fading},
        {"... by the instrument's fadeout from the key-off on",
         keyOffWithVolume,
         fadeoutOf,
         {65536, 65536, 65536, 61440, 57344, 53248},
         fading},
        {"a note with K00 starts nothing", noteWithK00, startsVoice, {S, 0}, rowPerTick},
        {"... keeps the playing note's period", noteWithK00, periodOf, {PeriodC4, PeriodC4}, rowPerTick},
        {"... and releases it", noteWithK00, keyOffOf, {0, 1}, rowPerTick},
        {"... while its volume column acts", noteWithK00, volumeOf, {48, 16}, rowPerTick},
    });
}

TEST(EffectsCompat, RowTickRulesPerTick) {
    const SongShape fourTicks{.speed = 4};
    const SongShape rowPerTick{.speed = 1};
    const uint8_t NoteC5 = NoteC4 + 12;
    const SongShape sustained{
        .speed = 1, .volumeEnvelopeFlags = EnvelopeOn | EnvelopeSustain, .panningEnvelopeFlags = EnvelopeOn};
    const SongShape unsustained{
        .speed = 1, .volumeEnvelopeFlags = EnvelopeOn, .panningEnvelopeFlags = EnvelopeOn};
    const std::vector<PlacedCell> setPosition = {at(0, 0, NoteC4, Instrument1, 0),
                                                 at(1, 0, 0, 0, 0, 'L', 0x05)};
    expectTicks({
        // Fy and 3xx in one cell: two slides a tick, both at the volume column's 16 x 4 period units.
        {"volume-column F1 with 301 slides 128 period units a tick",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, NoteC5, 0, 0xF1, '3', 0x01)},
         periodOf,
         {PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodC4, PeriodC4 - 128, PeriodC4 - 256, PeriodC4 - 384},
         fourTicks},

        {"E90 without a note restarts the playing note on the row tick",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, 0, 0, 0, 'E', 0x90)},
         startsVoice,
         {S, 0, 0, S, 0, 0},
         SongShape{.speed = 3}},
        {"... on the other voice slot, the old one fading out",
         {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, 0, 0, 0, 'E', 0x90)},
         voiceSlotOf,
         {0, 32},
         rowPerTick},

        // Lxx: the panning envelope (0, 0)-(10, 64) moves to tick 5 (level 31) only beside a sustain flag.
        {"L05 with the volume envelope's sustain flag moves the panning envelope too",
         setPosition,
         panEnvOutputOf,
         {0, 31, 38, 44},
         sustained},
        {"... and without it the panning envelope runs on",
         setPosition,
         panEnvOutputOf,
         {0, 6, 12, 19},
         unsustained},

        // Notes below the range play at the lowest pitch instead of wrapping round to the top.
        {"C-0 with relative note -1 plays the first note",
         {at(0, 0, 1, Instrument1, 0)},
         realNoteOf,
         {0},
         SongShape{.relativeNote = -1}},
        {"... at the linear table's largest period",
         {at(0, 0, 1, Instrument1, 0)},
         periodOf,
         {7680},
         SongShape{.relativeNote = -1}},
        {"... and at the Amiga table's",
         {at(0, 0, 1, Instrument1, 0)},
         periodOf,
         {27392},
         SongShape{.linear = false, .relativeNote = -12}},
    });
}

// Two instruments of different default volumes and frames.
struct TwoInstruments : testing::Test {
    TestSong test{SongShape{.rows = 4, .speed = 1}, {}};
    MusicChannel& channel = test.channels[0];

    void SetUp() override { test.addInstrument({500, -500, 500, -500}, 20); }

    // A note of instrument 1 at volume 10, then the number alone, then a note without a number; plays the
    // first two rows.
    void playNumberAlone(uint8_t number) {
        test.cell(0, 0, 0) = {NoteC4, Instrument1, SetVolume + 10, 0, 0};
        test.cell(0, 1, 0) = {0, number, 0, 0, 0};
        test.cell(0, 2, 0) = {NoteD4, 0, 0, 0, 0};
        test.start();
        test.ticks(2);
    }
};

TEST_F(TwoInstruments, AnInstrumentNumberWithoutANoteKeepsThePlayingSample) {
    playNumberAlone(2);
    EXPECT_EQ(channel.voice->sample, &test.samples[0]); // still the first instrument's sample
    EXPECT_EQ(channel.period, PeriodC4);
    EXPECT_EQ(channel.volume, SampleVolume); // the playing sample's default, not instrument 2's 20
    EXPECT_EQ(channel.fadeoutVolume, 65536);
    test.ticks(1); // the next note without a number takes instrument 2
    EXPECT_EQ(channel.voice->sample, &test.samples[1]);
    EXPECT_EQ(channel.instrumentIndex, 1);
    EXPECT_EQ(channel.volume, SampleVolume); // no trigger: the volume stays
}

TEST_F(TwoInstruments, AMissingInstrumentNumberWithoutANoteStillResetsToThePlayingSample) {
    playNumberAlone(99);
    EXPECT_EQ(channel.voice->sample, &test.samples[0]);
    EXPECT_EQ(channel.volume, SampleVolume);
    EXPECT_GT(channel.voice->volume, 0);
    test.ticks(1); // the missing instrument plays nothing
    EXPECT_EQ(channel.voice->sample, &emptySample);
}

// Playing a song never writes what was loaded: two plays of an E5y song are identical, tick for tick.
TEST(EffectsCompat, ASecondPlayIsIdenticalToTheFirst) {
    TestSong test(SongShape{.rows = 4, .speed = 2, .linear = false},
                  {at(0, 0, NoteC4, Instrument1, 0, 'E', 0x5C), at(1, 0, NoteC4, 0, 0, '0', 0x37),
                   at(2, 0, NoteD4, 0, 0, 'E', 0x52), at(3, 0, NoteC4, 0, 0, '3', 0x10)});
    const int8_t loadedFinetune = test.samples[0].finetune;
    for (const Probe probe : {Probe{periodOf}, Probe{periodDeltaOf}, Probe{finetuneOf}}) {
        test.start();
        const std::vector<int32_t> first = playAndWatch(test, 16, probe, 0);
        test.start();
        EXPECT_EQ(playAndWatch(test, 16, probe, 0), first);
    }
    EXPECT_EQ(test.samples[0].finetune, loadedFinetune);
}

} // namespace
