// The C interface as a program that links libquarn-xm sees it: what a load refuses and why, reading to
// the end, seeking, rates, the facts of a song, and frames that equal those "quarn-xm render" writes for the
// same options.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "quarn/xm.h"
#include "tests/support/run_command.h"
#include "tests/support/xm_builder.h"

namespace {

// A tick lasts 2.5 / BPM seconds: 44100 * 2.5 / 125 = 882.
constexpr int32_t TickFrames = 882; // 125 BPM at 44 100 Hz
// Two frames longer than a tick, so n blocks reach 2n frames past the start of tick n: 30 blocks
// are 26 520 frames, and tick 30 starts at frame 26 460.
constexpr int32_t BlockFrames = 884;

// Frees the song it holds, so that a failed assertion leaves the one place for a song free.
struct Held {
    // Stays null until a load fills it in, and the destructor hands it to quarn_xm_free either
    // way.
    quarn_xm* song = nullptr;
    Held() = default;
    // A copy would free the same song a second time.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { quarn_xm_free(song); }
};

std::string tunePath() {
    const char* source = std::getenv("QUARN_SOURCE_DIR");
    return std::string(source ? source : ".") + "/assets/music/quarn.xm";
}

// A file that cannot be opened reads as empty, so callers check the size before they trust a
// comparison.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Six channels, orders 0 1 0 (restarting at 1) of two 4-row patterns at speed 6, two named instruments
// with named samples.
std::vector<uint8_t> factsSong(uint16_t bpm = 125) {
    // The tests below count on these exact numbers: 3 orders of 4 rows of 6 ticks make 72 ticks,
    // which at 125 BPM are 1.44 s. A tempo of 0 builds the song that a load must refuse as
    // unplayable.
    xmb::Module m;
    m.name = "api facts";
    m.channels = 6;
    m.bpm = bpm;
    m.orders = {0, 1, 0};
    m.restartPosition = 1;
    m.patterns.resize(2);
    for (xmb::Pattern& p : m.patterns) p.rows = 4;
    // Each pattern has a single note, on its first row: 49 on the first channel in pattern 0, and
    // 37 on the third in pattern 1. All other cells are empty, so a seek to a later row starts
    // nothing new.
    xmb::setCell(m.patterns[0], m.channels, 0, 0, {49, 1, 0, 0, 0});
    xmb::setCell(m.patterns[1], m.channels, 0, 2, {37, 2, 0, 0, 0});
    const std::vector<int16_t> wave = {0, 90, 120, 90, 0, -90, -120, -90};
    // The loop covers all 8 frames, so a note sounds on until something stops it, which the pitch
    // and seek tests need.
    xmb::Sample saw{.frames = wave, .loopType = 1, .loopLength = 8};
    saw.name = "saw";
    // All three samples hold the same wave and differ only in name.
    xmb::Sample square = saw;
    square.name = "square";
    xmb::Sample sine = saw;
    sine.name = "sine";
    m.instruments.push_back(xmb::instrumentWith({saw, square}));
    m.instruments.back().name = "lead";
    m.instruments.push_back(xmb::instrumentWith({sine}));
    m.instruments.back().name = "bass";
    return xmb::build(m);
}

// Frames are stereo, two values each. The check is an EXPECT because a gtest ASSERT cannot leave a
// function that returns a value; after a failure the caller still gets a buffer of the full size.
std::vector<int16_t> render(quarn_xm* song, size_t frames) {
    std::vector<int16_t> pcm(2 * frames);
    EXPECT_EQ(quarn_xm_render(song, pcm.data(), frames), QUARN_XM_OK);
    return pcm;
}

TEST(XmApiLoad, RefusesWithItsReasonAndKeepsNoSong) {
    const std::vector<uint8_t> tune = readFile(tunePath());
    // Guards against a missing tune, which would read as empty; the case cut to 50 bytes needs
    // more than that to cut from.
    ASSERT_GT(tune.size(), 1000u);
    const std::string text = "this is not a module at all, only a line of text that is long enough";
    const std::vector<uint8_t> silentSong = factsSong(0);
    const std::string missing = "/nonexistent/quarn-xm-api/song.xm";
    const struct Case {
        const char* name;
        // Wraps each entry point in one shape, so that the loop can call it both with a reason
        // buffer and without one.
        std::function<quarn_xm_status(quarn_xm**, char*, size_t)> load;
        quarn_xm_status status;
        // Text the reason must contain. An empty string is found in any reason, so those cases
        // rest on the check that the reason is not empty.
        std::string reasonHolds;
    } cases[] = {
        {"no bytes",
         [&](quarn_xm** s, char* r, size_t n) { return quarn_xm_load_memory(tune.data(), 0, s, r, n); },
         QUARN_XM_NOT_A_MODULE, ""},
        {"text",
         [&](quarn_xm** s, char* r, size_t n) {
             return quarn_xm_load_memory(text.data(), text.size(), s, r, n);
         },
         QUARN_XM_NOT_A_MODULE, "signature"},
        {"cut short",
         [&](quarn_xm** s, char* r, size_t n) { return quarn_xm_load_memory(tune.data(), 50, s, r, n); },
         QUARN_XM_NOT_A_MODULE, ""},
        {"no tempo",
         [&](quarn_xm** s, char* r, size_t n) {
             // The bytes form a whole module whose tempo is 0, so the refusal has a status other
             // than that of bytes that are no module.
             return quarn_xm_load_memory(silentSong.data(), silentSong.size(), s, r, n);
         },
         QUARN_XM_CANNOT_PLAY, "cannot be played"},
        {"missing file",
         [&](quarn_xm** s, char* r, size_t n) { return quarn_xm_load_file(missing.c_str(), s, r, n); },
         QUARN_XM_CANNOT_READ, missing + ": No such file or directory"},
        {"a folder", [&](quarn_xm** s, char* r, size_t n) { return quarn_xm_load_file("/", s, r, n); },
         QUARN_XM_CANNOT_READ, "cannot read /: Is a directory"},
        {"null bytes",
         [&](quarn_xm** s, char* r, size_t n) { return quarn_xm_load_memory(nullptr, 10, s, r, n); },
         QUARN_XM_INVALID_ARGUMENT, quarn_xm_status_text(QUARN_XM_INVALID_ARGUMENT)},
        {"null path", [&](quarn_xm** s, char* r, size_t n) { return quarn_xm_load_file(nullptr, s, r, n); },
         QUARN_XM_INVALID_ARGUMENT, quarn_xm_status_text(QUARN_XM_INVALID_ARGUMENT)},
    };
    for (const Case& c : cases) {
        int placeholder = 0;
        quarn_xm* song = reinterpret_cast<quarn_xm*>(&placeholder); // a failed load must clear it
        // Old text in the buffer shows whether the load really wrote a reason: a load that left it
        // alone would still read "stale".
        char reason[QUARN_XM_REASON_SIZE] = "stale";
        EXPECT_EQ(c.load(&song, reason, sizeof reason), c.status) << c.name;
        EXPECT_EQ(song, nullptr) << c.name;
        EXPECT_GT(std::strlen(reason), 0u) << c.name;
        EXPECT_STRNE(reason, "stale") << c.name;
        EXPECT_NE(std::string(reason).find(c.reasonHolds), std::string::npos) << c.name << ": " << reason;
        // The same load again with a null buffer of size 0: the reason is optional, and leaving it
        // out must not change the status.
        EXPECT_EQ(c.load(&song, nullptr, 0), c.status) << c.name << ", without a place for the reason";
    }
    // No refusal kept the place for a song.
    Held held;
    char reason[QUARN_XM_REASON_SIZE] = "stale";
    ASSERT_EQ(quarn_xm_load_memory(tune.data(), tune.size(), &held.song, reason, sizeof reason), QUARN_XM_OK)
        << reason;
    EXPECT_STREQ(reason, "") << "a load that succeeds leaves no reason";
    // Good bytes are still refused when there is nowhere to put the handle.
    EXPECT_EQ(quarn_xm_load_memory(tune.data(), tune.size(), nullptr, nullptr, 0), QUARN_XM_INVALID_ARGUMENT);
}

TEST(XmApiLoad, AReasonIsCutToItsBufferAndEnded) {
    // Room for 11 characters and the terminator, which is exactly the length of "cannot open"; the
    // rest of the message is dropped.
    char reason[12];
    // With no zero byte left in the buffer, a missing terminator cannot pass unseen.
    std::memset(reason, 'x', sizeof reason);
    quarn_xm* song = nullptr;
    EXPECT_EQ(quarn_xm_load_file("/nonexistent/song.xm", &song, reason, sizeof reason), QUARN_XM_CANNOT_READ);
    EXPECT_STREQ(reason, "cannot open");
}

// Reads the song to its end in pieces of piece frames.
std::vector<int16_t> readToEnd(quarn_xm* song, size_t piece) {
    // Needs a song with a finite repeat count, since only a read of 0 frames ends the loop.
    std::vector<int16_t> all;
    std::vector<int16_t> pcm(2 * piece);
    // The last piece may be short, so only the 2 * got values just written are kept; the rest of
    // the buffer still holds the piece before.
    for (size_t got = 0; (got = quarn_xm_read(song, pcm.data(), piece)) > 0;)
        all.insert(all.end(), pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(2 * got));
    return all;
}

TEST(XmApiRead, EndsWithTheSongAndRepeatsAsAsked) {
    const std::vector<uint8_t> bytes = factsSong();
    // 3 orders * 4 rows * 6 ticks * 882 frames = 63 504 frames.
    constexpr size_t Once = 3 * 4 * 6 * TickFrames;
    Held held;
    ASSERT_EQ(quarn_xm_load_memory(bytes.data(), bytes.size(), &held.song, nullptr, 0), QUARN_XM_OK);
    const std::vector<int16_t> once = readToEnd(held.song, 1000);
    EXPECT_EQ(once.size(), 2 * Once);
    int16_t after[8];
    EXPECT_EQ(quarn_xm_read(held.song, after, 4), 0u) << "nothing after the end";
    // The song has been read to its end; choosing a start order, even the same one, takes it back
    // to the beginning.
    ASSERT_EQ(quarn_xm_set_start_order(held.song, 0), QUARN_XM_OK);
    // The count is of repeats after the first pass, so 2 gives three passes: 190 512 frames.
    ASSERT_EQ(quarn_xm_set_repeat_count(held.song, 2), QUARN_XM_OK);
    const std::vector<int16_t> thrice = readToEnd(held.song, 4096);
    ASSERT_EQ(thrice.size(), 3 * 2 * Once);
    EXPECT_TRUE(std::equal(once.begin(), once.end(), thrice.begin())) << "the first pass is the song once";
    // render goes on as before, endlessly: its frames are read's.
    ASSERT_EQ(quarn_xm_set_start_order(held.song, 0), QUARN_XM_OK);
    EXPECT_TRUE(render(held.song, 3 * Once) == thrice);
    // The render above stopped just where a count of 2 ends the song, so the next read gives
    // frames only because the count is now endless.
    ASSERT_EQ(quarn_xm_set_repeat_count(held.song, QUARN_XM_REPEAT_FOREVER), QUARN_XM_OK);
    EXPECT_EQ(quarn_xm_read(held.song, after, 4), 4u) << "forever has no end";
    EXPECT_EQ(quarn_xm_set_repeat_count(held.song, -2), QUARN_XM_INVALID_ARGUMENT);
    // A read returns a number of frames, not a status, so a null song shows as 0.
    EXPECT_EQ(quarn_xm_read(nullptr, after, 4), 0u);
}

// Two handles on the same tune with the same gain, one read as pcm and the other as floats;
// turning the floats into pcm by hand must give the same values.
TEST(XmApiRead, FloatFramesAreThePcmBeforeRoundingAndClipping) {
    Held pcmSong;
    Held floatSong;
    ASSERT_EQ(quarn_xm_load_file(tunePath().c_str(), &pcmSong.song, nullptr, 0), QUARN_XM_OK);
    ASSERT_EQ(quarn_xm_load_file(tunePath().c_str(), &floatSong.song, nullptr, 0), QUARN_XM_OK);
    // Loud enough to clip somewhere: the floats go past full scale where the pcm is cut.
    ASSERT_EQ(quarn_xm_set_gain_db(pcmSong.song, 18), QUARN_XM_OK);
    ASSERT_EQ(quarn_xm_set_gain_db(floatSong.song, 18), QUARN_XM_OK);
    constexpr size_t Frames = 5 * 44100;
    std::vector<int16_t> pcm(2 * Frames);
    std::vector<float> floats(2 * Frames);
    ASSERT_EQ(quarn_xm_read(pcmSong.song, pcm.data(), Frames), Frames);
    // Pieces of 777 frames against a single pcm read, so the comparison also shows that the size
    // of a read does not alter the sound.
    for (size_t done = 0; done < Frames;)
        done += quarn_xm_read_float(floatSong.song, floats.data() + 2 * done,
                                    std::min<size_t>(777, Frames - done));
    size_t beyond = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
        // Full scale is 32768, one more than an int16_t can hold, so a float of 1.0 is cut to
        // 32767 while -1.0 fits as -32768. The cut must come before the cast, as converting a
        // float outside the range of int16_t is undefined.
        const float scaled = std::clamp(floats[i] * 32768.0f, -32768.0f, 32767.0f);
        // In the default rounding mode nearbyint takes halves to the even neighbour: 0.5 becomes 0
        // and 1.5 becomes 2.
        ASSERT_EQ(static_cast<int16_t>(std::nearbyint(scaled)), pcm[i]) << "value " << i;
        beyond += std::fabs(floats[i]) > 1.0f;
    }
    // Without a value past full scale the comparison would pass without having tested the cut.
    EXPECT_GT(beyond, 0u) << "no float past full scale: the clipping case was not reached";
}

// The tool writes 2 s from 7.25 s after order 1, and the API must reach the same bytes after
// seeking there in a roundabout way.
TEST(XmApiSeek, SecondsLandWhereTheRenderToolsSeekDoes) {
    const std::string tool = QUARN_XM_PATH;
    // The process id keeps test processes that run at the same time from writing to one file.
    const std::string out =
        std::filesystem::temp_directory_path() / ("quarn_xm_seek_" + std::to_string(getpid()) + ".raw");
    const auto result = testing_support::runCommand(tool + " render '" + tunePath() + "' -o '" + out +
                                                    "' --start 1 --seek 7.25 --seconds 2");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<uint8_t> expected = readFile(out);
    std::filesystem::remove(out);
    // 2 s * 44100 frames * 4 bytes, a frame being two 16-bit values: 352 800 bytes. The memcmp
    // below takes its length from this file, so a short file has to stop the test here.
    ASSERT_EQ(expected.size(), 2u * 44100 * 4);
    Held held;
    ASSERT_EQ(quarn_xm_load_file(tunePath().c_str(), &held.song, nullptr, 0), QUARN_XM_OK);
    ASSERT_EQ(quarn_xm_set_start_order(held.song, 1), QUARN_XM_OK);
    // Moves the song off its start, so that the seeks begin from a place with notes already under
    // way.
    render(held.song, 12345);
    for (double seconds : {20.0, 7.25}) { // forward past it, then back to it
        ASSERT_EQ(quarn_xm_seek_seconds(held.song, seconds), QUARN_XM_OK);
        // A seek by seconds sets the frame count to the place it lands on, as if all before it had
        // been rendered: 7.25 s is frame 319 725.
        EXPECT_EQ(quarn_xm_frames_rendered(held.song), std::llround(seconds * 44100));
    }
    const std::vector<int16_t> got = render(held.song, 2 * 44100);
    EXPECT_EQ(std::memcmp(got.data(), expected.data(), expected.size()), 0);
    EXPECT_EQ(quarn_xm_seek_seconds(held.song, -1), QUARN_XM_INVALID_ARGUMENT);
    // NaN compares false with every number, so a test for negative values alone would let it
    // through.
    EXPECT_EQ(quarn_xm_seek_seconds(held.song, std::numeric_limits<double>::quiet_NaN()),
              QUARN_XM_INVALID_ARGUMENT);
}

TEST(XmApiSeek, OrderAndRowAndThePlaceReported) {
    const std::vector<uint8_t> bytes = factsSong();
    Held held;
    ASSERT_EQ(quarn_xm_load_memory(bytes.data(), bytes.size(), &held.song, nullptr, 0), QUARN_XM_OK);
    render(held.song, 500);
    // Row 2 of pattern 1 has no note, so what sounds after this seek was started before it.
    ASSERT_EQ(quarn_xm_seek_order(held.song, 1, 2), QUARN_XM_OK);
    render(held.song, 1); // the next frame starts the row tick there
    quarn_xm_place place{};
    ASSERT_EQ(quarn_xm_get_place(held.song, &place), QUARN_XM_OK);
    EXPECT_EQ(place.order, 1);
    EXPECT_EQ(place.pattern, 1);
    EXPECT_EQ(place.row, 2);
    EXPECT_EQ(place.speed, 6);
    EXPECT_EQ(place.bpm, 125);
    // Unlike a seek by seconds, a seek by order leaves the frame count running: the 500 frames
    // before it and the one after make 501.
    EXPECT_DOUBLE_EQ(place.seconds, 501.0 / 44100);
    // The first channel's note goes on through the seek; order 1 starts one of its own on the third.
    quarn_xm_channel_info channel{};
    ASSERT_EQ(quarn_xm_get_channel(held.song, 0, &channel), QUARN_XM_OK);
    EXPECT_EQ(channel.note, 49);
    EXPECT_EQ(channel.instrument, 1);
    EXPECT_EQ(channel.volume, 64);
    // Row 0 holds the note of pattern 1, and it takes a rendered frame for the channel to show it.
    ASSERT_EQ(quarn_xm_seek_order(held.song, 1, 0), QUARN_XM_OK);
    render(held.song, 1);
    // Channels count from 0 here, so 2 is the third.
    ASSERT_EQ(quarn_xm_get_channel(held.song, 2, &channel), QUARN_XM_OK);
    EXPECT_EQ(channel.note, 37);
    EXPECT_EQ(channel.instrument, 2);
    ASSERT_EQ(quarn_xm_get_channel(held.song, 1, &channel), QUARN_XM_OK);
    EXPECT_EQ(channel.note, 0) << "nothing ever played on the second channel";
    // Six channels and three orders: 6 and 3 are each the first index past the end.
    EXPECT_EQ(quarn_xm_get_channel(held.song, 6, &channel), QUARN_XM_INVALID_ARGUMENT);
    EXPECT_EQ(quarn_xm_seek_order(held.song, 3, 0), QUARN_XM_INVALID_ARGUMENT);
    EXPECT_EQ(quarn_xm_get_place(nullptr, &place), QUARN_XM_INVALID_ARGUMENT);
}

// Rising zero crossings of the left channel.
int risingCrossings(const std::vector<int16_t>& pcm) {
    // Left values sit at the even indexes, so the loop steps by two and compares each with the one
    // a frame earlier. A wave that touches zero counts once: in -5, 0, 5 the step to 0 counts, and
    // the step from 0 to 5 does not, as 0 is not negative.
    int count = 0;
    for (size_t i = 2; i < pcm.size(); i += 2) count += pcm[i - 2] < 0 && pcm[i] >= 0;
    return count;
}

// Counts the zero crossings in the same stretch of time at each rate. The frames differ in number,
// but a tone that keeps its pitch crosses zero about as often.
TEST(XmApiRate, AToneKeepsItsPitchAtEveryRateAndTheDefaultRateItsBytes) {
    const std::vector<uint8_t> bytes = factsSong();
    Held plain;
    ASSERT_EQ(quarn_xm_load_memory(bytes.data(), bytes.size(), &plain.song, nullptr, 0), QUARN_XM_OK);
    const std::vector<int16_t> expected = render(plain.song, 20000);
    int crossingsAt44100 = 0;
    // A silent render has no crossings at any rate, and the comparisons below would then pass for
    // nothing.
    ASSERT_GT(risingCrossings(expected), 10) << "no tone to measure";
    // 44100 must come first: the other rates are compared with the count it leaves in
    // crossingsAt44100.
    for (int rate : {44100, 48000, 96000, 8000}) {
        Held held;
        ASSERT_EQ(quarn_xm_load_memory_rate(bytes.data(), bytes.size(), rate, &held.song, nullptr, 0),
                  QUARN_XM_OK);
        EXPECT_EQ(quarn_xm_rate(held.song), rate);
        // 72 ticks of 2.5 / 125 s are 1.44 s at any rate.
        EXPECT_NEAR(quarn_xm_duration_seconds(held.song), 3 * 4 * 6 * 2.5 / 125, 0.002) << rate;
        // 0.24 s of the first note, which sounds alone for four rows (ticks follow the rate).
        const std::vector<int16_t> second = render(held.song, static_cast<size_t>(rate) * 24 / 100);
        const int crossings = risingCrossings(second);
        // The other rates may differ by 1 % or by 2 crossings, whichever is more: 2 for a count of
        // 150, 5 for a count of 500. The window can cut a wave at either end, so an exact match is
        // not asked for.
        if (rate == 44100)
            crossingsAt44100 = crossings;
        else
            EXPECT_NEAR(crossings, crossingsAt44100, std::max(2, crossingsAt44100 / 100)) << rate;
    }
    Held again;
    ASSERT_EQ(quarn_xm_load_memory_rate(bytes.data(), bytes.size(), 44100, &again.song, nullptr, 0),
              QUARN_XM_OK);
    EXPECT_TRUE(render(again.song, 20000) == expected) << "44 100 Hz chosen is the default's bytes";
    // 7999 is one below the 8000 accepted above; zero and a negative rate must be refused as well.
    for (int rate : {7999, 192001, 0, -44100}) {
        quarn_xm* song = nullptr;
        EXPECT_EQ(quarn_xm_load_memory_rate(bytes.data(), bytes.size(), rate, &song, nullptr, 0),
                  QUARN_XM_INVALID_ARGUMENT)
            << rate;
    }
}

// The state behind the stream callback. It does not own the bytes, so the vector must outlive the
// load, and at never passes its size.
struct MemoryReader {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

// Hands out what is left when asked for more, and 0 once nothing is: with 10 bytes left, a request
// for 64 gets 10 and the next gets 0.
size_t readMemory(void* user, void* buffer, size_t count) {
    auto& reader = *static_cast<MemoryReader*>(user);
    // The subtraction is unsigned and cannot wrap, because at grows only by counts limited to what
    // remained.
    const size_t n = std::min(count, reader.bytes->size() - reader.at);
    std::memcpy(buffer, reader.bytes->data() + reader.at, n);
    reader.at += n;
    return n;
}

TEST(XmApiLoad, TheCallersStreamLoadsAsMemoryAndAnEndlessSourceIsRefusedAtOnce) {
    const std::vector<uint8_t> tune = readFile(tunePath());
    Held fromMemory;
    ASSERT_EQ(quarn_xm_load_memory(tune.data(), tune.size(), &fromMemory.song, nullptr, 0), QUARN_XM_OK);
    MemoryReader reader{&tune, 0};
    // Only the read function is given; the stream's other two members stay null, and the load has
    // to manage without them.
    const quarn_xm_stream stream{readMemory, nullptr, nullptr};
    Held fromStream;
    ASSERT_EQ(quarn_xm_load_stream(&stream, &reader, QUARN_XM_RATE, &fromStream.song, nullptr, 0),
              QUARN_XM_OK);
    EXPECT_TRUE(render(fromStream.song, 30000) == render(fromMemory.song, 30000));
    EXPECT_STREQ(quarn_xm_title(fromStream.song), quarn_xm_title(fromMemory.song));
    // Compares the version the linked library reports with the one in the header this test was
    // compiled against.
    EXPECT_EQ(quarn_xm_version(), static_cast<unsigned>(QUARN_XM_VERSION));
    // /dev/zero never ends: its first bytes are not a module's, and that is where reading stops.
    quarn_xm* song = nullptr;
    char reason[QUARN_XM_REASON_SIZE] = "";
    EXPECT_EQ(quarn_xm_load_file("/dev/zero", &song, reason, sizeof reason), QUARN_XM_NOT_A_MODULE);
    EXPECT_NE(std::string(reason).find("signature"), std::string::npos) << reason;
    // Without a stream there is nothing to call, and the load must say so by its status.
    EXPECT_EQ(quarn_xm_load_stream(nullptr, nullptr, QUARN_XM_RATE, &song, nullptr, 0),
              QUARN_XM_INVALID_ARGUMENT);
}

TEST(XmApiFacts, TellTheSongsNumbersAndNames) {
    const std::vector<uint8_t> bytes = factsSong();
    Held held;
    ASSERT_EQ(quarn_xm_load_memory(bytes.data(), bytes.size(), &held.song, nullptr, 0), QUARN_XM_OK);
    quarn_xm* song = held.song;
    EXPECT_STREQ(quarn_xm_title(song), "api facts");
    EXPECT_EQ(quarn_xm_channels(song), 6);
    EXPECT_EQ(quarn_xm_orders(song), 3);
    // Stops the test on a wrong count, since the names below are looked up by index.
    ASSERT_EQ(quarn_xm_instruments(song), 2);
    EXPECT_STREQ(quarn_xm_instrument_name(song, 0), "lead");
    EXPECT_STREQ(quarn_xm_instrument_name(song, 1), "bass");
    // One past the end and one before the start: a name that does not exist is a null pointer, not
    // an empty string.
    EXPECT_EQ(quarn_xm_instrument_name(song, 2), nullptr);
    EXPECT_EQ(quarn_xm_instrument_name(song, -1), nullptr);
    ASSERT_EQ(quarn_xm_samples(song, 0), 2);
    EXPECT_EQ(quarn_xm_samples(song, 1), 1);
    // Asking for the samples of an instrument that is not there gives 0, so a loop over them
    // simply does nothing.
    EXPECT_EQ(quarn_xm_samples(song, 2), 0);
    EXPECT_STREQ(quarn_xm_sample_name(song, 0, 0), "saw");
    EXPECT_STREQ(quarn_xm_sample_name(song, 0, 1), "square");
    EXPECT_STREQ(quarn_xm_sample_name(song, 1, 0), "sine");
    EXPECT_EQ(quarn_xm_sample_name(song, 1, 1), nullptr);
    EXPECT_EQ(quarn_xm_sample_name(song, 5, 0), nullptr);
    // Three orders of 4 rows of 6 ticks, then the song wraps to order 1.
    EXPECT_EQ(quarn_xm_duration_frames(song), 3 * 4 * 6 * TickFrames);
    ASSERT_EQ(quarn_xm_set_start_order(song, 1), QUARN_XM_OK);
    // Only orders 1 and 2 remain, so 48 ticks of 882 frames: 42 336 instead of 63 504.
    EXPECT_EQ(quarn_xm_duration_frames(song), 2 * 4 * 6 * TickFrames) << "measured from the start order";
    // A null song has no facts.
    EXPECT_STREQ(quarn_xm_title(nullptr), "");
    EXPECT_EQ(quarn_xm_channels(nullptr), 0);
    EXPECT_EQ(quarn_xm_orders(nullptr), 0);
    EXPECT_EQ(quarn_xm_instruments(nullptr), 0);
    EXPECT_EQ(quarn_xm_duration_frames(nullptr), 0);
}

// Walks the statuses as consecutive numbers from QUARN_XM_OK to QUARN_XM_OUT_OF_MEMORY. A status
// added after the last one is not visited until the bound here and in the size check moves with
// it.
TEST(XmApiFacts, EveryStatusHasItsOwnText) {
    std::set<std::string> texts;
    for (int status = QUARN_XM_OK; status <= QUARN_XM_OUT_OF_MEMORY; ++status) {
        const std::string text = quarn_xm_status_text(static_cast<quarn_xm_status>(status));
        EXPECT_NE(text, "unknown status") << status;
        texts.insert(text);
    }
    // The set merges equal texts, so two statuses that share one make it smaller than the number
    // of statuses.
    EXPECT_EQ(texts.size(), static_cast<size_t>(QUARN_XM_OUT_OF_MEMORY + 1));
    EXPECT_STREQ(quarn_xm_status_text(static_cast<quarn_xm_status>(99)), "unknown status");
}

TEST(XmApiRender, ThePositionFollowsTheTicksRendered) {
    const std::vector<uint8_t> bytes = factsSong();
    Held held;
    ASSERT_EQ(quarn_xm_load_memory(bytes.data(), bytes.size(), &held.song, nullptr, 0), QUARN_XM_OK);
    // No order or row is -1, so a call that leaves these unwritten cannot look like one that
    // answered 0.
    int order = -1;
    int row = -1;
    // Before anything is rendered the position is already that of the start.
    ASSERT_EQ(quarn_xm_position(held.song, &order, &row), QUARN_XM_OK);
    EXPECT_EQ(order, 0);
    EXPECT_EQ(row, 0);
    // 30 blocks end in tick 30 of the song (frame 26 519): row 5 overall, order 1 row 1.
    render(held.song, 30 * BlockFrames);
    EXPECT_EQ(quarn_xm_frames_rendered(held.song), 30 * BlockFrames);
    ASSERT_EQ(quarn_xm_position(held.song, &order, &row), QUARN_XM_OK);
    EXPECT_EQ(order, 1);
    EXPECT_EQ(row, 1);
    ASSERT_EQ(quarn_xm_set_start_order(held.song, 2), QUARN_XM_OK);
    EXPECT_EQ(quarn_xm_frames_rendered(held.song), 0) << "a new start renders from its beginning";
    // The row pointer may be null when only the order is wanted.
    ASSERT_EQ(quarn_xm_position(held.song, &order, nullptr), QUARN_XM_OK);
    EXPECT_EQ(order, 2);
    render(held.song, 12 * BlockFrames); // tick 12: row 2 of order 2
    ASSERT_EQ(quarn_xm_position(held.song, &order, &row), QUARN_XM_OK);
    EXPECT_EQ(order, 2);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(quarn_xm_position(nullptr, &order, &row), QUARN_XM_INVALID_ARGUMENT);
}

// Tries each control with a value just outside what this song allows, then checks that the refused
// calls changed nothing and that valid masks do what they say.
TEST(XmApiRender, ControlsRefuseWhatTheSongCannotTake) {
    const std::vector<uint8_t> bytes = factsSong();
    Held held;
    ASSERT_EQ(quarn_xm_load_memory(bytes.data(), bytes.size(), &held.song, nullptr, 0), QUARN_XM_OK);
    quarn_xm* song = held.song;
    EXPECT_EQ(quarn_xm_set_start_order(song, 3), QUARN_XM_INVALID_ARGUMENT);
    EXPECT_EQ(quarn_xm_set_start_order(song, -1), QUARN_XM_INVALID_ARGUMENT);
    // Bit 0 is the first channel, so bit 6 would be a seventh.
    EXPECT_EQ(quarn_xm_set_muted(song, 1u << 6), QUARN_XM_INVALID_ARGUMENT) << "the song has 6 channels";
    EXPECT_EQ(quarn_xm_set_solo(song, 1u << 31), QUARN_XM_INVALID_ARGUMENT);
    EXPECT_EQ(quarn_xm_set_gain_db(song, 24.5), QUARN_XM_INVALID_ARGUMENT);
    EXPECT_EQ(quarn_xm_set_gain_db(song, std::numeric_limits<double>::quiet_NaN()),
              QUARN_XM_INVALID_ARGUMENT);
    EXPECT_EQ(quarn_xm_render(song, nullptr, 10), QUARN_XM_INVALID_ARGUMENT);
    // The null song is refused even though no frames are asked for.
    EXPECT_EQ(quarn_xm_render(nullptr, nullptr, 0), QUARN_XM_INVALID_ARGUMENT);
    // The refused masks above must not have been applied, not even in part.
    EXPECT_EQ(quarn_xm_muted(song), 0u);
    ASSERT_EQ(quarn_xm_set_solo(song, 0b000101), QUARN_XM_OK);
    // Solo is kept as its opposite: channels 1 and 3 stay, and the other four of the six become
    // the muted ones.
    EXPECT_EQ(quarn_xm_muted(song), 0b111010u);
    // The new mask replaces the one solo left, so channels 1 and 3 fall silent too.
    ASSERT_EQ(quarn_xm_set_muted(song, 0b111111), QUARN_XM_OK);
    const std::vector<int16_t> silent = render(song, 20000);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](int16_t v) { return v == 0; }))
        << "every channel muted, yet something sounds";
}

// The frames of the API and of "quarn-xm render" for the same options, byte for byte.
TEST(XmApiRender, EqualsTheRenderToolForEveryControl) {
    const std::string tool = QUARN_XM_PATH;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quarn_xm_api_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    constexpr int32_t Seconds = 4;
    constexpr size_t Frames = Seconds * 44100;
    // Pairs the tool's options with the API calls that should mean the same. The tool counts
    // channels from 1 and the masks from bit 0: "2,4" is bits 1 and 3, 0b1010, and "1-3,8" is bits
    // 0 to 2 and 7, 0b10000111.
    const struct Case {
        const char* name;
        std::string options;
        std::function<quarn_xm_status(quarn_xm*)> control;
    } cases[] = {
        {"plain", "", [](quarn_xm*) { return QUARN_XM_OK; }},
        {"start", "--start 5", [](quarn_xm* s) { return quarn_xm_set_start_order(s, 5); }},
        {"solo", "--solo 2,4", [](quarn_xm* s) { return quarn_xm_set_solo(s, 0b1010); }},
        {"mute", "--mute 1-3,8", [](quarn_xm* s) { return quarn_xm_set_muted(s, 0b10000111); }},
        {"gain", "--gain -7.5", [](quarn_xm* s) { return quarn_xm_set_gain_db(s, -7.5); }},
        {"loud", "--gain 9 --start 2",
         [](quarn_xm* s) {
             // Two controls in one case: the first failure is what the case reports, and the start
             // order is set only if the gain was accepted.
             const quarn_xm_status status = quarn_xm_set_gain_db(s, 9);
             return status != QUARN_XM_OK ? status : quarn_xm_set_start_order(s, 2);
         }},
    };
    for (const Case& c : cases) {
        const std::string out = (dir / (std::string(c.name) + ".raw")).string();
        const auto result =
            testing_support::runCommand(tool + " render '" + tunePath() + "' -o '" + out + "' --seconds " +
                                        std::to_string(Seconds) + " " + c.options);
        ASSERT_EQ(result.exitStatus, 0) << c.name << ": " << result.err;
        const std::vector<uint8_t> expected = readFile(out);
        // 4 s * 44100 frames * 4 bytes = 705 600 bytes.
        ASSERT_EQ(expected.size(), Frames * 4) << c.name;
        Held held;
        ASSERT_EQ(quarn_xm_load_file(tunePath().c_str(), &held.song, nullptr, 0), QUARN_XM_OK);
        // The control is applied before the first frame, as the tool's options cover the whole of
        // its output.
        ASSERT_EQ(c.control(held.song), QUARN_XM_OK) << c.name;
        // Odd pieces: the block edges inside the renderer must not show.
        std::vector<int16_t> got;
        // The last piece is whatever the first three leave, 176 400 - 4 980 = 171 420 frames, so
        // the pieces always add up to Frames.
        for (size_t piece : {size_t{1}, size_t{883}, size_t{4096}, Frames - 1 - 883 - 4096}) {
            const std::vector<int16_t> part = render(held.song, piece);
            got.insert(got.end(), part.begin(), part.end());
        }
        // Makes sure that memcmp, which reads expected.size() bytes from both sides, stays inside
        // got.
        ASSERT_EQ(got.size() * sizeof(int16_t), expected.size());
        EXPECT_EQ(std::memcmp(got.data(), expected.data(), expected.size()), 0) << c.name << " differs";
    }
    std::filesystem::remove_all(dir);
}

} // namespace
