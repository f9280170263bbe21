// The composer's XM writer: what it writes comes back through our loader as it was meant, and the
// faults that would make a module need confining are caught before anything is written.
#include "assets/music/xm_writer.h"
#include "tests/music/tune_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Two channels, two patterns, one instrument with a looped sample and a sustained envelope.
XmSong smallSong() {
    // The fixture both loads and validates as it stands. Its tests rely on these exact values: the
    // round trip compares them field by field, and the fault cases each push one of them just over
    // its limit.
    XmSong song;
    song.name = "small";
    song.channelCount = 2;
    song.restartPosition = 1;
    song.speed = 5;
    song.bpm = 140;
    // Three orders share two patterns, so the song length (3) and the pattern count (2) cannot be
    // mistaken for each other after loading. The restart position 1 lies inside 0 to 2.
    song.orders = {1, 0, 1};
    XmPattern first;
    first.rowCount = 2;
    // Cells run row by row, so the index is row * 2 + channel: the key-off at index 2 is row 1,
    // channel 0. The fields are note, instrument, volume column, effect and its parameter.
    first.cells = {{49, 1, 0x30, 0x0A, 0x0F}, {}, {XmKeyOff, 0, 0, 0, 0}, {0, 0, 0, 0x0E, 0x93}};
    XmPattern empty;
    empty.rowCount = 3;
    // Three rows of two channels need six cells even when they are blank; a count that differs
    // from rows times channels is one of the faults tested below.
    empty.cells.resize(6);
    song.patterns = {first, empty};
    XmInstrument instrument;
    instrument.name = "tone";
    // The step from 127 to -128 is -255, which does not fit a signed byte. Delta coding has to
    // wrap it to 1, and the loader has to wrap it back.
    instrument.sample.frames = {0, 10, 127, -128, -1, 64};
    instrument.sample.loopType = XmPingPongLoop;
    instrument.sample.loopStart = 2;
    // Start 2 plus length 4 is 6, exactly the frame count; a length of 5 would already run past
    // the end.
    instrument.sample.loopLength = 4; // to the end, as every loop of the tune
    instrument.sample.volume = 40;
    instrument.sample.relativeNote = -12;
    // Ticks have to rise from point to point. The sustain point is an index into this list, so 1
    // means the point at tick 4, and 2 is the highest index allowed.
    instrument.volume.points = {{0, 64}, {4, 32}, {9, 0}};
    instrument.volume.sustainPoint = 1;
    instrument.fadeout = 300;
    instrument.vibratoDepth = 3;
    song.instruments = {instrument};
    return song;
}

} // namespace

// Writes the small song, reads it back with the player's loader and compares the header, cells,
// envelope and sample with what was put in.
TEST(XmWriter, WhatItWritesLoadsBackAsMeant) {
    const XmSong song = smallSong();
    // Checked first, so that a later mismatch points at the writing or loading and not at a song
    // that was wrong from the start.
    ASSERT_TRUE(validateSong(song).empty());
    const std::vector<uint8_t> bytes = writeXm(song);
    Module* loaded = loadModuleBytes(bytes.data(), bytes.size());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->songLength, 3);
    EXPECT_EQ(loaded->restartPosition, 1);
    EXPECT_EQ(loaded->channelCount, 2);
    EXPECT_EQ(loaded->patternSlotCount, 2);
    EXPECT_EQ(loaded->flags, 1);
    EXPECT_EQ(loaded->defaultSpeed, 5);
    EXPECT_EQ(loaded->defaultBpm, 140);
    EXPECT_EQ(loaded->orderTable[0], 1);
    EXPECT_EQ(loaded->orderTable[2], 1);

    const Pattern& pattern = loaded->patterns[0];
    // This has to stop the test on failure: the loop below reads four cells, which exist only if
    // there are two rows of two channels.
    ASSERT_EQ(pattern.rowCount, 2);
    // The song was written with the writer's XmKeyOff and is compared with the player's
    // KeyOffNote, so this also ties the two constants together.
    const PatternCell expected[] = {
        {49, 1, 0x30, 0x0A, 0x0F}, {}, {KeyOffNote, 0, 0, 0, 0}, {0, 0, 0, 0x0E, 0x93}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pattern.cells[i].note, expected[i].note) << i;
        EXPECT_EQ(pattern.cells[i].instrument, expected[i].instrument) << i;
        EXPECT_EQ(pattern.cells[i].volumeColumn, expected[i].volumeColumn) << i;
        EXPECT_EQ(pattern.cells[i].effect, expected[i].effect) << i;
        EXPECT_EQ(pattern.cells[i].effectParam, expected[i].effectParam) << i;
    }
    EXPECT_EQ(loaded->patterns[1].rowCount, 3); // stored with no data: all empty

    const Instrument& instrument = loaded->instruments[0];
    // The sample is dereferenced further down, so a missing one ends the test here.
    ASSERT_EQ(instrument.sampleCount, 1);
    EXPECT_EQ(instrument.volumePointCount, 3);
    // The song gives a sustain point but no loop, so the loop flag must stay clear.
    EXPECT_EQ(instrument.volumeEnvelopeFlags, EnvelopeOn | EnvelopeSustain);
    EXPECT_EQ(instrument.volumeSustainPoint, 1);
    EXPECT_EQ(instrument.volumeEnvelopePoints[1].tick, 4);
    EXPECT_EQ(instrument.volumeEnvelopePoints[1].value, 32);
    // An envelope without points has to come back switched off.
    EXPECT_EQ(instrument.panningEnvelopeFlags, 0);
    EXPECT_EQ(instrument.fadeout, 600); // the loader doubles it
    EXPECT_EQ(instrument.vibratoDepth, 3);
    const Sample& sample = *instrument.samples[0];
    EXPECT_EQ(sample.length, 6u);
    EXPECT_EQ(sample.loopStart, 2u);
    EXPECT_EQ(sample.loopLength, 4u);
    EXPECT_EQ(sample.loopMode, LoopPingPong);
    EXPECT_EQ(sample.volume, 40);
    EXPECT_EQ(sample.relativeNote, -12);
    // The small song sets no sample panning; 128 is the default that comes through.
    EXPECT_EQ(sample.panning, 128);
    // The 8-bit frames are widened to 16 bits by a factor of 256: 127 becomes 32512 and -128
    // becomes -32768.
    const int16_t frames[] = {0, 10 * 256, 127 * 256, -128 * 256, -1 * 256, 64 * 256}; // delta coding undone
    for (int k = 0; k < 6; ++k) EXPECT_EQ(sample.data[k], frames[k]) << k;
    freeModule(loaded);
}

// Covers what the small song leaves out: sample panning, a panning envelope with both sustain and
// loop, and panning commands in the cells.
TEST(XmWriter, PanningPlacesAndMovementsLoadBackAsMeant) {
    XmSong song = smallSong();
    // A reference into the song, used again below for the expected points; it stays valid because
    // the instrument list is not resized.
    XmInstrument& instrument = song.instruments[0];
    instrument.sample.panning = 200;
    instrument.panning.points = {{0, 32}, {10, 8}, {30, 56}, {50, 8}};
    // Sustain and loop positions are point indexes, so with four points 3 is the last one allowed,
    // and the loop end uses it.
    instrument.panning.sustainPoint = 2;
    instrument.panning.loopStart = 1;
    instrument.panning.loopEnd = 3;
    // Index 1 is row 0, channel 1, which the small song leaves empty; index 3 below replaces the
    // last cell of row 1.
    song.patterns[0].cells[1] = {49, 1, 0xC4, 0x08, 0x30}; // volume-column panning and 8xx
    song.patterns[0].cells[3] = {0, 0, 0xE2, 0x19, 0x0C};  // slide right and Pxy
    ASSERT_TRUE(validateSong(song).empty());
    const std::vector<uint8_t> bytes = writeXm(song);
    Module* loaded = loadModuleBytes(bytes.data(), bytes.size());
    ASSERT_NE(loaded, nullptr);

    const Instrument& loadedInstrument = loaded->instruments[0];
    EXPECT_EQ(loadedInstrument.samples[0]->panning, 200);
    EXPECT_EQ(loadedInstrument.panningPointCount, 4);
    EXPECT_EQ(loadedInstrument.panningEnvelopeFlags, EnvelopeOn | EnvelopeSustain | EnvelopeLoop);
    EXPECT_EQ(loadedInstrument.panningSustainPoint, 2);
    EXPECT_EQ(loadedInstrument.panningLoopStart, 1);
    EXPECT_EQ(loadedInstrument.panningLoopEnd, 3);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(loadedInstrument.panningEnvelopePoints[i].tick, instrument.panning.points[i].tick) << i;
        EXPECT_EQ(loadedInstrument.panningEnvelopePoints[i].value, instrument.panning.points[i].value) << i;
    }
    EXPECT_EQ(loadedInstrument.volumePointCount, 3) << "the volume envelope is still its own";
    const PatternCell& placed = loaded->patterns[0].cells[1];
    EXPECT_EQ(placed.volumeColumn, 0xC4);
    EXPECT_EQ(placed.effect, 0x08);
    EXPECT_EQ(placed.effectParam, 0x30);
    const PatternCell& sliding = loaded->patterns[0].cells[3];
    EXPECT_EQ(sliding.volumeColumn, 0xE2);
    EXPECT_EQ(sliding.effect, 0x19);
    EXPECT_EQ(sliding.effectParam, 0x0C);
    freeModule(loaded);
}

// Takes the valid song, breaks one thing in it per case and expects validateSong to report
// something. The wording of the report is not checked.
TEST(XmWriter, FaultsThatWouldNeedConfiningAreCaught) {
    const std::pair<const char*, std::function<void(XmSong&)>> faults[] = {
        {"loop past the end", [](XmSong& s) { s.instruments[0].sample.loopLength = 5; }},
        {"empty loop", [](XmSong& s) { s.instruments[0].sample.loopLength = 0; }},
        {"thirteen points",
         [](XmSong& s) {
             // Ticks 0 to 12 rise and the value 10 is in range, so the number of points is what is
             // wrong: an XM envelope holds at most twelve.
             s.instruments[0].volume.points.clear();
             for (uint16_t t = 0; t < 13; ++t) s.instruments[0].volume.points.push_back({t, 10});
         }},
        {"one point", [](XmSong& s) { s.instruments[0].volume.points.resize(1); }},
        {"sustain past the points", [](XmSong& s) { s.instruments[0].volume.sustainPoint = 3; }},
        {"loop end past the points",
         [](XmSong& s) {
             // Both ends are set, so this is a complete loop whose end, 3, is one past the last
             // index, 2.
             s.instruments[0].volume.loopStart = 0;
             s.instruments[0].volume.loopEnd = 3;
         }},
        {"ticks not rising", [](XmSong& s) { s.instruments[0].volume.points[2].tick = 4; }},
        {"envelope value above 64", [](XmSong& s) { s.instruments[0].volume.points[0].value = 65; }},
        {"sample volume above 64", [](XmSong& s) { s.instruments[0].sample.volume = 65; }},
        {"panning envelope value above 64",
         [](XmSong& s) {
             // Two points with rising ticks, so the value 65 is the fault.
             s.instruments[0].panning.points = {{0, 32}, {4, 65}};
         }},
        {"panning envelope of one point",
         [](XmSong& s) {
             s.instruments[0].panning.points = {{0, 32}};
         }},
        {"note above key-off", [](XmSong& s) { s.patterns[0].cells[1].note = 98; }},
        {"missing instrument", [](XmSong& s) { s.patterns[0].cells[1].instrument = 2; }},
        {"order names a missing pattern", [](XmSong& s) { s.orders.push_back(2); }},
        {"restart past the orders", [](XmSong& s) { s.restartPosition = 3; }},
        {"cells do not fill the rows", [](XmSong& s) { s.patterns[1].cells.pop_back(); }},
        {"no channels", [](XmSong& s) { s.channelCount = 0; }},
    };
    for (const auto& [what, spoil] : faults) {
        // A fresh song for each case keeps one fault from hiding behind an earlier one.
        XmSong song = smallSong();
        spoil(song);
        EXPECT_FALSE(validateSong(song).empty()) << what;
    }
}
