// The committed tune: reproduced by its composer, embedded whole, a valid XM in every header field,
// and loaded by our loader with no value that would need confining.
#include "assets/embedded_assets.h"
#include "assets/music/instruments.h"
#include "player/loading/module_records.h"
#include "tests/music/tune_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened yields an empty vector rather than an error, so callers have to
// check for that themselves.
std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path committedModule() {
    // The environment variable, when set, takes precedence over the path built into the test.
    const char* source = std::getenv("QUARN_SOURCE_DIR");
    return std::filesystem::path(source ? source : QUARN_SOURCE_TREE) / "assets" / "music" / "quarn.xm";
}

// Reads an unsigned little-endian number of up to four bytes, starting from the most significant:
// bytes 04 01 give 0x01, then 0x0104. at() throws past the end, so a truncated file fails the test
// instead of being read out of bounds.
uint32_t little(const std::vector<uint8_t>& bytes, size_t offset, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes.at(offset + static_cast<size_t>(i));
    return value;
}

} // namespace

TEST(TuneFile, ComposerReproducesTheCommittedModuleByteForByte) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quarn-tune-test";
    std::filesystem::create_directories(dir);
    const std::filesystem::path out = dir / "quarn.xm";
    // Clears what an earlier run may have left, so the comparison can only see output from this
    // run.
    std::filesystem::remove(out);
    // Both paths are quoted for the shell, as either may contain spaces.
    const std::string command =
        std::string("\"") + QUARN_COMPOSE_PATH + "\" \"" + out.string() + "\" > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<uint8_t> committed = readFile(committedModule());
    // Without this, two unreadable files would compare as equal empty vectors.
    ASSERT_FALSE(committed.empty());
    // Compared inside EXPECT_TRUE so that a mismatch does not print the contents of both files.
    EXPECT_TRUE(readFile(out) == committed);
    std::filesystem::remove_all(dir);
}

TEST(TuneFile, EmbeddedBytesAreTheCommittedModule) {
    const EmbeddedBytes embedded = embeddedModule();
    const std::vector<uint8_t> committed = readFile(committedModule());
    // Must come first and be fatal: std::equal below takes its length from the committed file
    // alone and would read past a shorter embedded array.
    ASSERT_EQ(embedded.size, committed.size());
    EXPECT_TRUE(std::equal(committed.begin(), committed.end(), embedded.data));
}

TEST(TuneFile, EveryHeaderFieldIsThatOfAValidXm) {
    const std::vector<uint8_t> file = readFile(committedModule());
    // 336 is 60 + 276, where the header ends and the first pattern begins.
    ASSERT_GT(file.size(), 336u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 17), "Extended Module: ");
    struct Field {
        const char* what;
        size_t offset;
        int width;
        uint32_t expected;
    };
    // Offsets count from the start of the file, while the header size counts from its own field at
    // 60.
    const Field header[] = {
        {"marker", 37, 1, 0x1A},    {"version", 58, 2, 0x0104}, {"header size", 60, 4, 276},
        {"song length", 64, 2, 19}, {"restart", 66, 2, 4},      {"channels", 68, 2, 8},
        {"patterns", 70, 2, 21},    {"instruments", 72, 2, 18}, {"flags (linear)", 74, 2, 1},
        {"speed", 76, 2, 6},        {"bpm", 78, 2, 130},
    };
    for (const Field& field : header)
        EXPECT_EQ(little(file, field.offset, field.width), field.expected) << field.what;

    // Walk the patterns and instruments as a tracker would, by the sizes the file states.
    size_t at = 60 + little(file, 60, 4);
    // The position must land exactly on each next header; one wrong size shifts every later read.
    for (int p = 0; p < 21; ++p) {
        EXPECT_EQ(little(file, at, 4), 9u) << "pattern " << p << " header length";
        EXPECT_EQ(file.at(at + 4), 0) << "pattern " << p << " packing type";
        const uint32_t rows = little(file, at + 5, 2);
        EXPECT_TRUE(rows >= 1 && rows <= 256) << "pattern " << p << " rows";
        // Skips the 9-byte pattern header and the packed cell data, whose size is the word at
        // offset 7.
        at += 9 + little(file, at + 7, 2);
    }
    for (int i = 0; i < 18; ++i) {
        const uint32_t size = little(file, at, 4);
        const uint32_t samples = little(file, at + 27, 2);
        EXPECT_EQ(size, 263u) << "instrument " << i + 1 << " header size";
        // Fatal because the walk steps over exactly one sample header and its data; any other
        // count would lose the position.
        ASSERT_EQ(samples, 1u) << "instrument " << i + 1 << " sample count";
        EXPECT_EQ(little(file, at + 29, 4), 40u) << "instrument " << i + 1 << " sample header size";
        const size_t sample = at + size;
        at = sample + 40 + little(file, sample, 4); // 8-bit data: the byte length is the frame count
        // Uses the sample's own offset, since the walk has already moved on to the next
        // instrument.
        EXPECT_EQ(file.at(sample + 14) & 0x10, 0) << "instrument " << i + 1 << " is 8-bit";
    }
    // Catches both stray trailing bytes and a length that overshoots the end.
    EXPECT_EQ(at, file.size()) << "the last sample ends the file";
}

TEST(TuneFile, LoadsWithTheIntendedShapeAndNothingToConfine) {
    Module* song = loadEmbeddedTune();
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->songLength, 19);
    EXPECT_EQ(song->restartPosition, 4);
    EXPECT_EQ(song->channelCount, 8);
    EXPECT_EQ(song->patternSlotCount, 21); // no order names a pattern the file lacks
    EXPECT_EQ(song->instrumentCount, 18);
    EXPECT_EQ(song->flags & LinearFrequencyFlag, LinearFrequencyFlag);
    EXPECT_EQ(song->defaultSpeed, 6);
    EXPECT_EQ(song->defaultBpm, 130);

    // The kick, bass and lead channels are never moved off the centre; the others may be.
    constexpr int CentredChannels[] = {0, 3, 4};
    // Panning can be set by effect 8, by effect E with a high parameter nibble of 8 (E8F has 0x8F
    // >> 4 = 8), by the slide P, numbered 25, or through the volume column, so each route is
    // checked.
    constexpr uint8_t SetPanning = 0x08, Extended = 0x0E, ExtendedSetPanning = 0x8, PanningSlide = 0x19;
    for (int p = 0; p < song->patternSlotCount; ++p) {
        const Pattern& pattern = song->patterns[p];
        // Cells run row by row, so the remainder by the channel count gives the channel: with 8
        // channels, cell 12 is row 1, channel 4.
        for (int i = 0; i < pattern.rowCount * song->channelCount; ++i) {
            const PatternCell& cell = pattern.cells[i];
            const std::string where = "pattern " + std::to_string(p) + " cell " + std::to_string(i);
            // An empty cell's note 0 passes the first comparison; the key-off lies outside the
            // note range and needs its own.
            EXPECT_TRUE(cell.note <= HighestNote || cell.note == KeyOffNote) << where;
            EXPECT_LE(cell.instrument, song->instrumentCount) << where;
            if (std::find(std::begin(CentredChannels), std::end(CentredChannels), i % song->channelCount) ==
                std::end(CentredChannels))
                continue;
            EXPECT_NE(cell.effect, SetPanning) << where;
            EXPECT_NE(cell.effect, PanningSlide) << where;
            EXPECT_FALSE(cell.effect == Extended && cell.effectParam >> 4 == ExtendedSetPanning) << where;
            EXPECT_FALSE(cell.volumeColumn >= 0xC0 && cell.volumeColumn <= 0xEF) << where; // Cy, Dy, Ey
        }
    }
    int placedOffCentre = 0;
    for (int i = 0; i < song->instrumentCount; ++i) {
        const Instrument& instrument = song->instruments[i];
        const std::string where = "instrument " + std::to_string(i + 1);
        // Fatal because samples[0] is dereferenced next.
        ASSERT_EQ(instrument.sampleCount, 1) << where;
        const Sample& sample = *instrument.samples[0];
        EXPECT_GT(sample.length, 0u) << where;
        // Added in 64 bits so that a huge loop start and length cannot wrap round to a small sum
        // and pass.
        EXPECT_LE(uint64_t{sample.loopStart} + sample.loopLength, sample.length) << where;
        // Instrument numbers start at 1, while the array starts at 0.
        const int number = i + 1;
        if (number == Kick || number == Bass || number == SubBass || number == Lead) {
            EXPECT_EQ(sample.panning, 128) << where;
            // A centred sample is not enough, as an active panning envelope could still move the
            // sound.
            EXPECT_FALSE(panningEnvelope(instrument).flags & EnvelopeOn) << where;
        }
        // Adds at most one per instrument, even when both its sample and its envelope place it off
        // centre.
        placedOffCentre += sample.panning != 128 || (panningEnvelope(instrument).flags & EnvelopeOn) != 0;
        EXPECT_LE(sample.volume, 64) << where;
        for (const Envelope& envelope : {volumeEnvelope(instrument), panningEnvelope(instrument)}) {
            // The points of a switched-off envelope are not checked.
            if (!(envelope.flags & EnvelopeOn)) continue;
            EXPECT_LE(envelope.pointCount, LoadedEnvelopePoints) << where;
            if (envelope.flags & EnvelopeSustain) {
                // Sustain and loop points are indices, so they must be strictly below the point
                // count.
                EXPECT_LT(envelope.sustainPoint, envelope.pointCount) << where;
            }
            if (envelope.flags & EnvelopeLoop) {
                EXPECT_LT(envelope.loopEnd, envelope.pointCount) << where;
                // Together with the check above, this keeps the loop start within the points too.
                EXPECT_LE(envelope.loopStart, envelope.loopEnd) << where;
            }
        }
    }
    EXPECT_GE(placedOffCentre, 8) << "pads, arpeggios, hats and percussion are placed across the field";
    // The loaded module belongs to this test, so it is released after the last check that reads
    // it.
    freeModule(song);
}
