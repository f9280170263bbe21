// Damaged and odd modules: each is either refused or loaded into records the replay and mixer can trust.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/module_invariants.h"
#include "tests/support/module_loading.h"
#include "tests/support/xm_builder.h"

namespace {

using testing_support::loadedModuleViolation;
using testing_support::loadModuleFromBytes;
using testing_support::ModulePtr;

// The sound module that the tests below damage. It has a bit of everything they need: two patterns
// with data or none, a looped 8-bit sample of six frames beside a 16-bit one, a two-point
// envelope, and an empty instrument between two filled ones. The last instrument ends the file
// with two one-byte frames, and the truncation test relies on that.
xmb::Module richSong() {
    xmb::Module m;
    m.channels = 3;
    m.orders = {0, 1, 0};
    m.patterns.resize(2);
    m.patterns[0].rows = 4;
    xmb::setCell(m.patterns[0], 3, 0, 0, {49, 1, 0x40, 0x0F, 3});
    xmb::setCell(m.patterns[0], 3, 3, 2, {97, 2, 0, 0, 0});
    m.patterns[1].rows = 2;
    xmb::Instrument a = xmb::instrumentWith(
        {xmb::Sample{.frames = {1, 2, 3, 4, 5, 6}, .loopType = 1, .loopStart = 1, .loopLength = 4},
         xmb::Sample{.frames = {100, -100}, .sixteenBit = true}});
    a.volumeEnvelope.points = {{0, 64}, {4, 0}};
    a.volumeEnvelope.flags = EnvelopeOn;
    m.instruments = {a, xmb::Instrument{},
                     xmb::instrumentWith({xmb::Sample{.frames = {7, 8}, .loopType = 2, .loopLength = 2}})};
    return m;
}

// One way to damage richSong. The change edits the description before it is built, so the bytes
// carry the wrong value. A refused case leaves check null, as there is no song to look at.
struct MalformedCase {
    const char* label;
    std::function<void(xmb::Module&)> change;
    bool refused;
    std::function<void(const Module&)> check; // on the loaded song when not refused
};

// Both indexes count from 0. An unused slot gives emptySample, whose length is 0.
const Sample& sampleOf(const Module& song, int instrument, int slot) {
    return *song.instruments[instrument].samples[slot];
}

// Built once, on the first call. The entries hold no song of their own, so their order does not
// matter.
const std::vector<MalformedCase>& malformedCases() {
    static const std::vector<MalformedCase> cases = {
        {"no channels", [](xmb::Module& m) { m.channels = 0; }, true, nullptr},
        {"32 channels load", [](xmb::Module& m) { m.channels = 32; }, false,
         [](const Module& s) { EXPECT_EQ(s.channelCount, 32); }},
        // Read as that many columns, the patterns of a file with fewer would play as noise.
        {"33 channels", [](xmb::Module& m) { m.channels = 33; }, true, nullptr},
        {"65535 channels", [](xmb::Module& m) { m.channels = 65535; }, true, nullptr},
        {"song length 0", [](xmb::Module& m) { m.songLength = 0; }, false,
         [](const Module& s) { EXPECT_EQ(s.songLength, 1); }},
        {"song length 300", [](xmb::Module& m) { m.songLength = 300; }, false,
         [](const Module& s) { EXPECT_EQ(s.songLength, 256); }},
        {"song length 65535", [](xmb::Module& m) { m.songLength = 65535; }, false,
         [](const Module& s) { EXPECT_EQ(s.songLength, 256); }},
        {"row count 0",
         [](xmb::Module& m) {
             // No rows and no data, yet a packed size of 3. A row count of 0 is loaded as 64, so
             // the pattern is never empty.
             m.patterns[1].rows = 0;
             m.patterns[1].packedData = std::vector<uint8_t>{};
             m.patterns[1].packedSize = 3;
         },
         false, [](const Module& s) { EXPECT_EQ(s.patterns[1].rowCount, 64); }},
        {"65535 rows of packed size 0", [](xmb::Module& m) { m.patterns[1].rows = 65535; }, false,
         [](const Module& s) { EXPECT_EQ(s.patterns[1].rowCount, 256); }},
        {"300 rows with data keep 256 and stay in step",
         [](xmb::Module& m) {
             m.patterns[1].rows = 300;
             // The note sits in the last of 300 rows, so there is packed data for the 44 rows that
             // are dropped. It must still be passed over to reach the instruments.
             xmb::setCell(m.patterns[1], 3, 299, 2, {5, 0, 0, 0, 0});
         },
         false,
         [](const Module& s) {
             EXPECT_EQ(s.patterns[1].rowCount, 256);
             EXPECT_EQ(sampleOf(s, 0, 0).length, 6u); // instruments still found after the pattern
         }},
        {"13 and 255 envelope points",
         [](xmb::Module& m) {
             // Only the counts are raised; both are cut to the 12 points an envelope can hold.
             m.instruments[0].volumeEnvelope.pointCount = 13;
             m.instruments[0].panningEnvelope.pointCount = 255;
             m.instruments[0].panningEnvelope.flags = EnvelopeOn;
         },
         false,
         [](const Module& s) {
             EXPECT_EQ(s.instruments[0].volumePointCount, 12);
             EXPECT_EQ(s.instruments[0].panningPointCount, 12);
             // With 12 points left the envelope stays on, unlike one that is left with a single
             // point.
             EXPECT_EQ(s.instruments[0].panningEnvelopeFlags, EnvelopeOn);
         }},
        {"sustain and loop points past the count",
         [](xmb::Module& m) {
             // The envelope has two points, so 0 and 1 are valid and 2 is just past them. The
             // sustain and loop flags are dropped separately from the on flag, and the envelope
             // still runs.
             xmb::Envelope& e = m.instruments[0].volumeEnvelope;
             e.flags = EnvelopeOn | EnvelopeSustain | EnvelopeLoop;
             e.sustainPoint = 2;
             e.loopStart = 0;
             e.loopEnd = 2;
         },
         false, [](const Module& s) { EXPECT_EQ(s.instruments[0].volumeEnvelopeFlags, EnvelopeOn); }},
        {"in-range sustain and loop points stay",
         [](xmb::Module& m) {
             // The same flags with index 1, the last valid point, so the limit is not one too
             // strict.
             xmb::Envelope& e = m.instruments[0].volumeEnvelope;
             e.flags = EnvelopeOn | EnvelopeSustain | EnvelopeLoop;
             e.sustainPoint = 1;
             e.loopEnd = 1;
         },
         false,
         [](const Module& s) {
             EXPECT_EQ(s.instruments[0].volumeEnvelopeFlags, EnvelopeOn | EnvelopeSustain | EnvelopeLoop);
         }},
        {"loop ending past the sample is cut at its end",
         [](xmb::Module& m) { m.instruments[0].samples[0].loopLength = 50; }, false,
         [](const Module& s) {
             // Six frames with a loop from 1 leave 6 - 1 = 5 frames, whatever length was asked
             // for.
             EXPECT_EQ(sampleOf(s, 0, 0).loopStart, 1u);
             EXPECT_EQ(sampleOf(s, 0, 0).loopLength, 5u);
             EXPECT_EQ(sampleOf(s, 0, 0).loopMode, LoopForward);
         }},
        {"loop starting past the sample plays once",
         [](xmb::Module& m) { m.instruments[0].samples[0].loopStart = 6; }, false,
         [](const Module& s) {
             // Start 6 equals the length, so no frame is left to loop. The mode becomes LoopNone
             // and the loop length covers the whole sample.
             EXPECT_EQ(sampleOf(s, 0, 0).loopMode, LoopNone);
             EXPECT_EQ(sampleOf(s, 0, 0).loopLength, 6u);
         }},
        {"loop bounds whose sum wraps",
         [](xmb::Module& m) {
             // In 32 bits 2 + 0xFFFFFFFF wraps to 1, which would pass a check of the end against
             // the length. Measured from the start, 6 - 2 = 4 frames remain.
             m.instruments[0].samples[0].loopStartBytes = 2;
             m.instruments[0].samples[0].loopLengthBytes = 0xFFFFFFFF;
         },
         false, [](const Module& s) { EXPECT_EQ(sampleOf(s, 0, 0).loopLength, 4u); }},
        {"header size 19 overlaps the song fields", [](xmb::Module& m) { m.headerSize = 19; }, true, nullptr},
        // The song header then ends past the file's end: the file is cut short inside it.
        {"header size past the end", [](xmb::Module& m) { m.headerSize = 0x7FFFFFF0; }, true, nullptr},
        {"header size 0xFFFFFFFF", [](xmb::Module& m) { m.headerSize = 0xFFFFFFFF; }, true, nullptr},
        {"instrument header pointing back", [](xmb::Module& m) { m.instruments[0].headerSize = 200; }, true,
         nullptr},
        {"empty instrument header pointing back", [](xmb::Module& m) { m.instruments[1].headerSize = 4; },
         true, nullptr},
        {"instrument header past the end",
         [](xmb::Module& m) {
             // The sample header would begin beyond the end of the file. The count of 1 is kept,
             // but the sample has no frames.
             m.instruments[2].headerSize = 0xFFFFFFF0;
             m.instruments[2].samples.clear();
             m.instruments[2].sampleCount = 1;
         },
         false,
         [](const Module& s) {
             EXPECT_EQ(s.instruments[2].sampleCount, 1);
             EXPECT_EQ(sampleOf(s, 2, 0).length, 0u);
         }},
        {"sample of four billion bytes",
         [](xmb::Module& m) { m.instruments[2].samples[0].lengthBytes = 0xFFFFFFF0; }, false,
         [](const Module& s) { EXPECT_EQ(sampleOf(s, 2, 0).length, 2u); }},
        {"sixteen samples claiming four billion bytes each",
         [](xmb::Module& m) {
             // Sixteen samples of four one-byte frames put 64 bytes in the file, while each header
             // claims far more.
             m.instruments[2].samples.assign(16, xmb::Sample{.frames = {1, 2, 3, 4}});
             for (xmb::Sample& sample : m.instruments[2].samples) sample.lengthBytes = 0xFFFFFFFF;
         },
         false,
         [](const Module& s) {
             // Summed in 64 bits, so oversized lengths could not wrap round to a small total.
             uint64_t total = 0;
             for (int j = 0; j < 16; ++j) total += sampleOf(s, 2, j).length;
             EXPECT_EQ(total, 64u); // together no more than the bytes that follow
             // The first sample takes the 64 bytes that are there, which leaves none for the other
             // fifteen.
             EXPECT_EQ(sampleOf(s, 2, 0).length, 64u);
         }},
        {"instrument count 65535 (negative as int16)", [](xmb::Module& m) { m.instrumentCount = 65535; },
         false,
         [](const Module& s) {
             // Taken as a signed 16-bit number 65535 is -1. It has to be limited as a large count,
             // not treated as none.
             EXPECT_EQ(s.instrumentCount, 128);
             EXPECT_EQ(s.instruments[127].samples[15], &emptySample);
             // The real instruments survive, although the count goes far beyond them.
             EXPECT_EQ(sampleOf(s, 2, 0).length, 2u);
         }},
        {"instrument count 200", [](xmb::Module& m) { m.instrumentCount = 200; }, false,
         [](const Module& s) { EXPECT_EQ(s.instrumentCount, 128); }},
        {"pattern count 65535 in a small file", [](xmb::Module& m) { m.patternCount = 65535; }, false,
         [](const Module& s) { EXPECT_EQ(s.patternSlotCount, 256); }},
        {"more than 256 patterns keep 256 and find the instruments",
         [](xmb::Module& m) {
             // Patterns 256 to 299 are not kept but still lie before the instruments. Order 255
             // names the last slot that is.
             m.patterns.resize(300);
             m.orders = {255, 0};
         },
         false,
         [](const Module& s) {
             EXPECT_EQ(s.patternSlotCount, 256);
             EXPECT_EQ(sampleOf(s, 0, 0).length, 6u);
         }},
    };
    return cases;
}

// Applies each case to its own fresh song, so no damage carries over. Whatever loads must first
// meet the general limits checked by loadedModuleViolation, then the expectation of its own case.
TEST(MalformedModule, EachHazardIsRefusedOrConfined) {
    for (const MalformedCase& c : malformedCases()) {
        xmb::Module m = richSong();
        c.change(m);
        const std::vector<uint8_t> bytes = xmb::build(m);
        ModulePtr song = loadModuleFromBytes(bytes);
        // Compares both directions: a load that should have been refused fails here, and so does a
        // refusal that should have loaded.
        EXPECT_EQ(song == nullptr, c.refused) << c.label;
        if (!song) continue;
        EXPECT_EQ(loadedModuleViolation(*song), "") << c.label;
        if (c.check) {
            SCOPED_TRACE(c.label);
            c.check(*song);
        }
    }
}

// Works from the highest byte down, shifting by 8 each time: the bytes 14 01 in hex give 0x0114,
// which is 276. The width is at most 4, and the whole field must lie within bytes.
uint32_t littleEndianAt(const std::vector<uint8_t>& bytes, size_t at, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<size_t>(i)];
    return value;
}

// Where each pattern of a built module ends, from its header length and packed size.
std::vector<size_t> patternEnds(const std::vector<uint8_t>& bytes, int patternCount) {
    std::vector<size_t> ends;
    // The header size is stored at byte 60 and counts from there, so 276 puts the first pattern at
    // 336.
    size_t at = 60 + littleEndianAt(bytes, 60, 4);
    for (int p = 0; p < patternCount; ++p) {
        // A pattern header starts with its own length in four bytes and has the packed size in two
        // bytes at offset 7. Both are read at the old position before it moves on by their sum.
        at += littleEndianAt(bytes, at, 4) + littleEndianAt(bytes, at + 7, 2);
        ends.push_back(at);
    }
    return ends;
}

// Returns a raw pointer that the callers wrap in a ModulePtr at once. The report is how they learn
// the reason for a refusal.
Module* loadReporting(const std::vector<uint8_t>& bytes, LoadReport& report) {
    return loadModuleFromMemory(bytes.data(), static_cast<int64_t>(bytes.size()), report);
}

// A file that ends before its first pattern is whole holds no song and is refused as cut short; cut later
// (in another pattern, an instrument or the sample data) it loads what it holds, or is refused for what the
// cut leaves, never into records that break their limits.
TEST(MalformedModule, EveryTruncationLoadsPlayableRecordsOrIsRefused) {
    const std::vector<uint8_t> whole = xmb::build(richSong());
    const size_t firstPatternEnd = patternEnds(whole, 2)[0];
    const size_t secondPatternEnd = patternEnds(whole, 2)[1];
    // Runs from an empty file up to and including the whole one.
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut);
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        LoadReport report{};
        ModulePtr song(loadReporting(bytes, report));
        constexpr size_t PastTheVersion = 60; // a shorter file is refused for its version first
        if (cut >= PastTheVersion && cut < firstPatternEnd) {
            EXPECT_FALSE(song);
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. The rest of the reason depends on where the cut falls.
            EXPECT_EQ(std::string(report.reason)
                          .rfind("cut short: the file ends at byte " + std::to_string(cut), 0),
                      0u)
                << report.reason;
        }
        // A cut exactly at the first end leaves one whole pattern and nothing else, which is
        // already enough for a song.
        const bool inLaterPattern = cut >= firstPatternEnd && cut <= secondPatternEnd;
        // The file ends with two one-byte frames, so this covers the whole file and the file that
        // lacks just its last frame.
        const bool inLastSample = cut > whole.size() - 2;
        // Between these two ranges the outcome is left open: the load may succeed or be refused,
        // and only the limits below are checked.
        if (inLaterPattern || inLastSample) {
            EXPECT_TRUE(song) << report.reason;
        }
        if (song) {
            EXPECT_EQ(loadedModuleViolation(*song), "");
        }
    }
}

TEST(MalformedModule, CutShortSaysWhere) {
    const std::vector<uint8_t> whole = xmb::build(richSong());
    const size_t firstPatternEnd = patternEnds(whole, 1)[0];
    // One cut for each place the message can name. The header runs from 60 to 336, so 100 is
    // inside it, 336 leaves it whole with no pattern byte after it, and the last cut lacks one
    // byte of the first pattern.
    const struct {
        size_t cut;
        std::string reason;
    } cases[] = {
        {100, "cut short: the file ends at byte 100, inside its song header"},
        {336, "cut short: the file ends at byte 336, before its first pattern"},
        {firstPatternEnd - 1, "cut short: the file ends at byte " + std::to_string(firstPatternEnd - 1) +
                                  ", inside its first pattern"},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.cut));
        LoadReport report{};
        ModulePtr song(loadReporting(bytes, report));
        EXPECT_FALSE(song) << c.cut;
        // Compares the whole text, where the test above looks only at its beginning.
        EXPECT_EQ(std::string(report.reason), c.reason);
    }
}

} // namespace
