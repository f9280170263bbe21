/*
 * Plays short patterns tick by tick and checks what each row leaves in the first channel and its
 * voice. A test writes cells, calls start() to reset playback, runs a number of ticks and then
 * reads the channel's fields, its update flags and the voice it drives. The fixture sets speed 1,
 * so one tick reads one row unless a test raises the speed to get later ticks. Fields poked by
 * hand between ticks stand for state that an earlier row or effect would have left, and must be
 * set after start() because it resets the channels.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "player/replay/effects.h"
#include "player/replay/row_processing.h"
#include "song_fixture.h"

namespace {

using replay_test::TestSong;

constexpr uint8_t NoteC4 = 49;
constexpr uint8_t NoteD4 = 51;
constexpr uint8_t TonePortaEffect = 0x3;
constexpr uint8_t TremoloEffect = 0x7;
constexpr uint8_t SetVolumeEffect = 0xC;

struct RowFixture : testing::Test {
    TestSong t{2, {8}};
    // Must stay declared after t, since members are initialized in declaration order and this
    // reference binds into it.
    MusicChannel& channel = t.channels[0];

    void SetUp() override {
        t.song.defaultSpeed = 1;
        // The last argument is the sample's volume. Instruments 1 and 2 get 48 and 20, so a volume
        // read back tells which of them was triggered.
        t.addInstrument({0, 100, 0, -100}, 48);
        t.addInstrument({0, 200, 0, -200}, 20);
    }

    // Gives instrument 1 a volume envelope of these points.
    Instrument& volumeEnvelopeOf(std::initializer_list<EnvelopePoint> points, uint8_t flags = EnvelopeOn) {
        Instrument& instrument = t.instruments[0];
        int32_t count = 0;
        for (const EnvelopePoint& point : points) instrument.volumeEnvelopePoints[count++] = point;
        instrument.volumePointCount = static_cast<uint8_t>(count);
        instrument.volumeEnvelopeFlags = flags;
        return instrument;
    }
};

// Cell notes count from 1, so 49 is index 48, and the relative note of 2 moves the sounding note
// to 50 without changing noteIndex. The voice volume is 48 x 127 / 64 = 95.
TEST_F(RowFixture, NoteWithInstrumentStartsTheSample) {
    t.samples[0].relativeNote = 2;
    t.cell(0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    t.start();
    t.ticks(1);
    EXPECT_EQ(channel.noteIndex, 48);
    EXPECT_EQ(channel.instrumentIndex, 0);
    EXPECT_EQ(channel.realNote, 50);
    EXPECT_EQ(channel.period, 4608 - 2 * 64);
    EXPECT_EQ(channel.voice->sample, &t.samples[0]);
    EXPECT_EQ(channel.voice->volume, 48 * 127 / 64);
    EXPECT_EQ(channel.updateFlags & (StartVoice | UpdateFrequency | UpdateVolume),
              StartVoice | UpdateFrequency | UpdateVolume);
}

TEST_F(RowFixture, AmigaTableNotePeriod) {
    // Without the linear frequency flag the period comes from the Amiga table, where finetune 127
    // takes 96 off 1712.
    t.song.flags = 0;
    t.samples[0].finetune = 127;
    t.cell(0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    t.start();
    t.ticks(1);
    EXPECT_EQ(channel.period, 1712 - 96);
    EXPECT_EQ(channel.notePeriod, 1712 - 96);
}

TEST_F(RowFixture, NotesAbove96OtherThanKeyOffAreIgnored) {
    for (uint8_t note : {uint8_t{97}, uint8_t{120}, uint8_t{254}}) {
        t.cell(0, 0, 0) = {NoteC4, 1, 0, 0, 0};
        t.cell(0, 1, 0) = {note, 0, 0, 0, 0};
        // Starting again for each note clears what the previous one left in the channel.
        t.start();
        t.ticks(1);
        const MixVoice* voice = channel.voice;
        t.ticks(1);
        EXPECT_EQ(channel.noteIndex, 48) << int(note);
        EXPECT_EQ(channel.keyOff, 0) << int(note);
        EXPECT_EQ(channel.updateFlags & StartVoice, 0) << int(note);
        EXPECT_EQ(channel.voice, voice) << int(note);
        EXPECT_EQ(channel.period, 4608) << int(note);
    }
}

TEST_F(RowFixture, TonePortaKeepsTheNoteAndAimsAtTheNewOne) {
    t.cell(0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    // Instrument 2 is named here, yet the channel keeps instrument 1: the volume comes back as 48,
    // not 20.
    t.cell(0, 1, 0) = {NoteD4, 2, 0, TonePortaEffect, 4};
    t.start();
    t.ticks(1);
    // A volume that differs from the sample's makes the retrigger on the next row visible.
    channel.volume = 10;
    t.ticks(1);
    EXPECT_EQ(channel.noteIndex, 48);
    EXPECT_EQ(channel.instrumentIndex, 0);
    // The row tick only sets the target; with speed 1 there is no later tick to slide the period
    // towards it.
    EXPECT_EQ(channel.period, 4608);
    EXPECT_EQ(channel.portaTarget, 4608 - 2 * 64);
    EXPECT_EQ(channel.volume, 48); // the instrument number still triggers, with the old sample
    EXPECT_EQ(channel.updateFlags & StartVoice, 0);
}

TEST_F(RowFixture, InstrumentAloneRetriggersWithoutANoteStart) {
    t.cell(0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    // The volume command must act after the instrument's retrigger, or the volume would end at 48
    // instead of 5.
    t.cell(0, 1, 0) = {0, 1, 0, SetVolumeEffect, 5};
    t.cell(0, 2, 0) = {0, 1, 0, 0, 0};
    t.start();
    t.ticks(2);
    EXPECT_EQ(channel.volume, 5);
    // Released by hand, so that the next row shows an instrument number alone undoing a key-off.
    channel.keyOff = 1;
    t.ticks(1);
    EXPECT_EQ(channel.volume, 48);
    EXPECT_EQ(channel.keyOff, 0);
    EXPECT_EQ(channel.updateFlags & StartVoice, 0);
    EXPECT_EQ(channel.voice, &t.voices[0]);
}

TEST_F(RowFixture, KeyOffWithoutVolumeEnvelopeSilencesAtOnceAndStaysReleased) {
    t.cell(0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    t.cell(0, 1, 0) = {KeyOffNote, 0, 0, 0, 0};
    // A note without an instrument number does not clear the release or restore the volume, so the
    // channel stays silent.
    t.cell(0, 2, 0) = {NoteD4, 0, 0, 0, 0};
    t.cell(0, 3, 0) = {0, 0, 0, 0xC, 40};
    t.start();
    t.ticks(2);
    EXPECT_EQ(channel.noteIndex, 48);
    EXPECT_EQ(channel.keyOff, 1);
    EXPECT_EQ(channel.volume, 0); // the volume drops; the envelope output is left as it was
    EXPECT_EQ(channel.volEnvOutput, 64);
    EXPECT_EQ(channel.voice->volume, 0);
    t.ticks(1);
    EXPECT_EQ(channel.keyOff, 1);
    EXPECT_EQ(channel.voice->volume, 0);
    t.ticks(1); // a volume command brings the released note back
    EXPECT_EQ(channel.keyOff, 1);
    EXPECT_GT(channel.voice->volume, 0);
}

TEST_F(RowFixture, KeyOffWithVolumeEnvelopeReleasesTheSustainAndFadesOut) {
    // The level falls to 32 at position 1 and is held there by the sustain point; after that it
    // loses 16 per tick until it reaches 0 at position 3.
    Instrument& instrument = volumeEnvelopeOf({{0, 64}, {1, 32}, {3, 0}}, EnvelopeOn | EnvelopeSustain);
    instrument.volumeSustainPoint = 1;
    instrument.fadeout = 1000;
    t.cell(0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    t.cell(0, 4, 0) = {0, 0, 0, 20, 0}; // Kxx
    t.start();
    // By the fourth tick an unsustained envelope would have reached 0, so 32 proves the hold, and
    // the fadeout has not begun.
    t.ticks(4);
    EXPECT_EQ(channel.volEnvOutput, 32);
    EXPECT_EQ(channel.fadeoutVolume, 65536);
    t.ticks(1);
    EXPECT_EQ(channel.keyOff, 1);
    EXPECT_EQ(channel.volEnvOutput, 32); // leaves the sustain point on this tick
    // The fadeout already runs on the tick of the release, 65536 - 1000, one tick before the
    // envelope level moves.
    EXPECT_EQ(channel.fadeoutVolume, 64536);
    t.ticks(1);
    EXPECT_EQ(channel.volEnvOutput, 16);
    EXPECT_EQ(channel.fadeoutVolume, 63536);
}

TEST_F(RowFixture, NoteBeforeAnyInstrumentSoundsAtVolumeZero) {
    t.start();
    // Selects an instrument without triggering it: the sample is found through its keymap, but no
    // sample volume has been loaded, so the voice gets 0.
    channel.instrumentIndex = 0;
    t.cell(0, 0, 0) = {NoteC4, 0, 0, 0, 0};
    t.ticks(1);
    EXPECT_EQ(channel.voice->sample, &t.samples[0]);
    EXPECT_EQ(channel.voice->volume, 0);
}

TEST_F(RowFixture, MissingInstrumentsAndSamplesPlayTheEmptySample) {
    t.instruments[0].keymap[49] = 16; // no such slot
    t.instruments[0].keymap[50] = 5;  // a slot past sampleCount
    // Instruments 3 and 128 were never added. Notes 50 and 51 are indexes 49 and 50, which reach
    // the two keymap entries changed above.
    const uint8_t cellsTried[][2] = {{NoteC4, 3}, {NoteC4, 128}, {50, 1}, {51, 1}};
    for (auto [note, instrument] : cellsTried) {
        t.cell(0, 0, 0) = {note, instrument, 0, 0, 0};
        t.start();
        // Must be set after start(); the empty sample has to replace it with its own finetune of
        // 0.
        channel.finetune = 7; // left behind by an effect
        t.ticks(1);
        EXPECT_EQ(channel.voice->sample, &emptySample) << int(note) << " " << int(instrument);
        EXPECT_EQ(channel.finetune, 0);
        EXPECT_EQ(channel.volume, 0);
    }
}

TEST_F(RowFixture, StoppedTremoloLeavesItsOffsetInTheVolume) {
    t.cell(0, 0, 0) = {NoteC4, 1, 0, TremoloEffect, 0x4F};
    t.cell(0, 1, 0) = {0, 0, 0, TremoloEffect, 0};
    t.cell(0, 2, 0) = {0, 0, 0, 0, 0};
    t.song.defaultSpeed = 2;
    t.start();
    t.ticks(4); // row 1's later tick applies the tremolo at phase 4
    const int32_t offset = channel.volumeDelta;
    // Fatal, because the next check would pass for the wrong reason if the tremolo had left no
    // offset.
    ASSERT_EQ(offset, 16); // 22, limited at 64
    t.ticks(1);            // the next row has no tremolo
    EXPECT_EQ(channel.volume, 48 + offset);
    EXPECT_EQ(channel.volumeDelta, 0);
}

// Rxy takes mode and interval together from any non-zero parameter; R00 keeps both.
TEST_F(RowFixture, MultiRetrigRemembersModeAndIntervalTogether) {
    struct Case {
        uint8_t second;
        uint8_t mode;
        uint8_t interval;
    };
    // The nibbles are not remembered singly: after 0x35, parameter 0x04 also sets the mode to 0,
    // and 0x20 also sets the interval to 0.
    for (const Case& c : {Case{0x00, 3, 5}, Case{0x04, 0, 4}, Case{0x20, 2, 0}}) {
        t.cell(0, 0, 0) = {NoteC4, 1, 0, EffectMultiRetrig, 0x35};
        t.cell(0, 1, 0) = {0, 0, 0, EffectMultiRetrig, c.second};
        t.start();
        t.ticks(2);
        EXPECT_EQ(channel.retrigVolumeMode, c.mode) << int(c.second);
        EXPECT_EQ(channel.retrigInterval, c.interval) << int(c.second);
    }
}

// A zero parameter leaves the memory as the last non-zero one set it.
TEST_F(RowFixture, RowTickMemoriesKeepTheirLastNonZeroParameter) {
    struct Case {
        uint8_t effect;
        uint8_t (*memory)(const MusicChannel&);
    };
    // At speed 1 there are no later ticks, so these memories must be filled on the row tick
    // itself. The combined tone portamento and volume slide stores its parameter as the volume
    // slide's, not as the portamento speed.
    const Case cases[] = {
        {EffectPortaUp, [](const MusicChannel& c) { return c.portaUpMemory; }},
        {EffectPortaDown, [](const MusicChannel& c) { return c.portaDownMemory; }},
        {EffectTonePorta, [](const MusicChannel& c) { return c.portaSpeed; }},
        {EffectTonePortaVolumeSlide, [](const MusicChannel& c) { return c.volumeSlideMemory; }},
        {EffectVolumeSlide, [](const MusicChannel& c) { return c.volumeSlideMemory; }},
    };
    for (const Case& c : cases) {
        t.cell(0, 0, 0) = {NoteC4, 1, 0, c.effect, 0x24};
        t.cell(0, 1, 0) = {0, 0, 0, c.effect, 0x00};
        t.start();
        t.ticks(2);
        EXPECT_EQ(c.memory(channel), 0x24) << int(c.effect);
    }
}

// With a volume envelope the release is the envelope's and the fadeout's: one that has ended keeps its level.
TEST_F(RowFixture, KeyOffAfterAFinishedVolumeEnvelopeKeepsItsLevel) {
    volumeEnvelopeOf({{0, 64}, {2, 32}});
    t.cell(0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    t.cell(0, 4, 0) = {KeyOffNote, 0, 0, 0, 0};
    t.start();
    // The envelope ends at position 2, so after four ticks it is done and rests at 32. The key-off
    // must not silence it as it does a channel without a volume envelope.
    t.ticks(4);
    ASSERT_EQ(channel.volEnvDone, 1);
    t.ticks(1);
    EXPECT_EQ(channel.keyOff, 1);
    EXPECT_EQ(channel.volEnvOutput, 32);
}

TEST_F(RowFixture, WaveformEffectsSetOnlyTheirOwnNibble) {
    t.cell(0, 0, 0) = {0, 0, 0, EffectExtended, 0x72};
    t.cell(0, 1, 0) = {0, 0, 0, EffectExtended, 0x41};
    t.cell(0, 2, 0) = {0, 0, 0, EffectExtended, 0x73};
    t.start();
    // E7x writes the high nibble and E4x the low one: 0x72 gives 0x20, 0x41 adds 1 for 0x21, and
    // 0x73 turns that into 0x31.
    for (uint8_t expected : {uint8_t{0x20}, uint8_t{0x21}, uint8_t{0x31}}) {
        t.ticks(1);
        EXPECT_EQ(channel.waveControl, expected);
    }
}

TEST_F(RowFixture, NoteDelayPutsBackTheOldPanningUntilItsTick) {
    constexpr uint8_t SetPanning2 = 0xC2; // volume column: panning 32
    t.song.defaultSpeed = 3;
    t.cell(0, 0, 0) = {NoteC4, 1, SetPanning2, 0, 0};
    t.cell(0, 1, 0) = {NoteD4, 1, 0, EffectExtended, 0xD2};
    t.start();
    // Three ticks of row 0 and the row tick of row 1, where the delayed note has not started and
    // the panning set by row 0 still holds.
    t.ticks(4);
    EXPECT_EQ(channel.panning, 32);
    // Row 1's tick 2 is the delay's tick: the note starts and takes the sample's own panning of
    // 128.
    t.ticks(2);
    EXPECT_EQ(channel.panning, 128);
}

// The row's vibrato sets the offset and the instrument's auto-vibrato adds to it afterwards.
TEST_F(RowFixture, RowTickVibratoAndAutoVibratoAdd) {
    t.instruments[0].vibratoType = 1; // square: +64 at phase 0, so depth 8 adds 8
    t.instruments[0].vibratoDepth = 8;
    t.cell(0, 0, 0) = {NoteC4, 1, 0, EffectExtended, 0x42};
    t.cell(0, 1, 0) = {0, 0, 0, EffectVibrato, 0x48};
    t.start();
    t.ticks(2);
    // The row's vibrato gives -60. If it ran after the auto-vibrato, it would overwrite the 8
    // instead of being added to.
    EXPECT_EQ(channel.periodDelta, -60 + 8);
}

TEST_F(RowFixture, PanningSlideAsksForAPanningUpdateOnlyWithAParameter) {
    t.cell(0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    t.cell(0, 1, 0) = {0, 0, 0, EffectPanningSlide, 0x40};
    t.cell(0, 2, 0) = {0, 0, 0, EffectPanningSlide, 0x00};
    t.start();
    t.ticks(2);
    EXPECT_EQ(channel.updateFlags & UpdatePanning, UpdatePanning);
    // The flag raised by the previous row must be gone, as a zero parameter does not ask for it
    // again.
    t.ticks(1);
    EXPECT_EQ(channel.updateFlags & UpdatePanning, 0);
}

TEST_F(RowFixture, LaterTicksStepEnvelopesAndClearLastTicksFlags) {
    volumeEnvelopeOf({{0, 64}, {10, 0}});
    t.song.defaultSpeed = 6;
    t.cell(0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    t.start();
    t.ticks(1);
    EXPECT_EQ(channel.volEnvOutput, 64);
    t.ticks(2);
    // The level drops 6.4 per tick, so two ticks after 64 it is 51.2, cut to 51.
    EXPECT_EQ(channel.volEnvOutput, 51);
    EXPECT_EQ(channel.updateFlags & StartVoice, 0);
    EXPECT_EQ(channel.updateFlags & UpdateVolume, UpdateVolume);
    // Channel volume times envelope level, scaled to the voice's range: 48 x 51 x 255 / 8192 gives
    // 76. At the full level of 64 the same formula gives 95.
    EXPECT_EQ(channel.voice->volume, (48 * 51 * 255) >> 13);
}

} // namespace
