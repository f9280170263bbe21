// The later ticks of a row: every channel steps its envelopes, fadeout and auto-vibrato and hands the
// result to its voice, also when the cell has no running effect.
#include <limits>

#include "player/replay/mix_rate.h"
#include "tests/replay/effects_fixture.h"

using namespace effects_test;

namespace {

struct TickSnapshot {
    int32_t fadeoutVolume;
    int32_t panEnvOutput;
    int32_t autoVibPos;
    int32_t periodDelta;
    int32_t voiceVolume;
    int32_t voicePanning;
    uint32_t voiceStepFraction;
    bool operator==(const TickSnapshot&) const = default;
};

void PrintTo(const TickSnapshot& s, std::ostream* out) {
    *out << "{fadeout " << s.fadeoutVolume << ", panEnv " << s.panEnvOutput << ", autoVibPos " << s.autoVibPos
         << ", periodDelta " << s.periodDelta << ", voice volume " << s.voiceVolume << ", voice panning "
         << s.voicePanning << ", step fraction " << s.voiceStepFraction << "}";
}

constexpr uint32_t stepFraction(uint64_t frequency) {
    return static_cast<uint32_t>((frequency << 32) / DefaultMixRate);
}

TEST(TickProcessing, LaterTicksStepEnvelopesFadeoutAndAutoVibratoIntoTheVoice) {
    // Released by K00 on the next row tick, so the fadeout runs from there; the volume envelope
    // (0, 64)-(10, 0) keeps it audible, and the panning envelope has reached its last point.
    TestSong test(SongShape{.speed = 4, .volumeEnvelopeFlags = EnvelopeOn},
                  {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, 0, 0, 0, 'K', 0x00)});
    Instrument& instrument = test.instruments[0];
    instrument.fadeout = 1000;
    instrument.panningEnvelopePoints[0] = {0, 32};
    instrument.panningEnvelopePoints[1] = {4, 64};
    instrument.panningPointCount = 2;
    instrument.panningEnvelopeFlags = EnvelopeOn;
    instrument.vibratoType = 1; // square: +64 for the first half cycle
    instrument.vibratoDepth = 16;
    instrument.vibratoRate = 10;

    // Auto-vibrato 16 x 64 >> 6 = 16 period units up: 8363 x 2^(16 / 768) = 8484 Hz.
    const uint32_t vibratoStep = stepFraction(8484);
    // Volume envelope 38, 32, 25, 19 on ticks 4 to 7; panning 128 + 4 x (64 - 32), at most 255.
    const std::vector<TickSnapshot> expected = {
        {64536, 64, 50, 16, 55, 255, vibratoStep},
        {63536, 64, 60, 16, 46, 255, vibratoStep},
        {62536, 64, 70, 16, 35, 255, vibratoStep},
        {61536, 64, 80, 16, 26, 255, vibratoStep},
    };
    std::vector<TickSnapshot> seen;
    const MusicChannel& channel = test.channels[0];
    for (int tick = 0; tick < 4; ++tick) test.song.tickHandler(test.song);
    for (size_t tick = 0; tick < expected.size(); ++tick) {
        test.song.tickHandler(test.song);
        seen.push_back({channel.fadeoutVolume, channel.panEnvOutput, channel.autoVibPos, channel.periodDelta,
                        channel.voice->volume, channel.voice->panning, channel.voice->incrementFraction});
    }
    EXPECT_EQ(seen, expected);
}

} // namespace

TEST(TickProcessing, EndlessPortamentoDownStopsAtTheLargestPeriod) {
    // 2xx has no musical ceiling; hours of it must not wrap the period round to a high pitch.
    TestSong test(SongShape{.speed = 4}, {at(0, 0, NoteC4, Instrument1, 0, '2', 0xFF)});
    constexpr int32_t LargestPeriod = std::numeric_limits<int32_t>::max();
    test.instruments[0].vibratoType = 1; // an auto-vibrato offset on top of the largest period
    test.instruments[0].vibratoDepth = 16;
    test.song.tickHandler(test.song);
    test.channels[0].period = LargestPeriod - 1000;
    test.channels[0].voice->increment = 7; // the step the period's 100 Hz floor must replace
    for (int tick = 1; tick < 4; ++tick) {
        test.song.tickHandler(test.song);
        EXPECT_EQ(test.channels[0].period, LargestPeriod);
        EXPECT_EQ(test.channels[0].voice->increment, 0);
        EXPECT_EQ(test.channels[0].voice->incrementFraction, stepFraction(100));
    }
}

TEST(RowTick, FinePortamentoHoldsAtTheEndsOfThePeriodRange) {
    // E1y/E2y and X1y/X2y have no musical limit either; at the ends of the range they hold instead of
    // wrapping round to the other end of the pitch range.
    constexpr int32_t Largest = std::numeric_limits<int32_t>::max();
    constexpr int32_t Smallest = std::numeric_limits<int32_t>::min();
    struct Case {
        char effect;
        uint8_t param;
        int32_t start;
        int32_t expected;
    };
    const Case cases[] = {
        {'E', 0x2F, Largest - 10, Largest},   {'X', 0x2F, Largest - 10, Largest},
        {'E', 0x1F, Smallest + 10, Smallest}, {'X', 0x1F, Smallest + 10, Smallest},
        {'E', 0x2F, 4608, 4608 + 60}, // within range, the slide is exact
    };
    for (const Case& c : cases) {
        TestSong test(SongShape{.speed = 1},
                      {at(0, 0, NoteC4, Instrument1, 0), at(1, 0, 0, 0, 0, c.effect, c.param)});
        test.song.tickHandler(test.song);
        test.channels[0].period = c.start;
        test.song.tickHandler(test.song);
        EXPECT_EQ(test.channels[0].period, c.expected) << c.effect << std::hex << int{c.param};
    }
}
