// The tools' own pieces, called directly: status line width, channel lists, number checks, keys, names
// and the sound output's files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "player/loading/cp437_text.h"
#include "player/replay/song_duration.h"
#include "tests/support/module_loading.h"
#include "tests/support/wait_until.h"
#include "tests/support/xm_builder.h"
#include "tools/common/channel_list.h"
#include "tools/common/channel_meters.h"
#include "tools/common/number_options.h"
#include "tools/common/sound_output.h"
#include "tools/common/status_line.h"
#include "tools/common/tool_main.h"
#include "tools/quarn-xm/duration_job.h"
#include "tools/quarn-xm/module_opening.h"
#include "tools/quarn-xm/play_keys.h"
#include "tools/quarn-xm/song_time.h"
#include "tools/quarn-xm/subcommand_guess.h"

namespace {

// Exercises the helpers behind the command line tools in-process, largely by running a table of
// inputs and comparing the answers. The parsing and text tests are independent of one another. The
// sound output tests share a fixture that gives each of them an empty scratch folder; they take a
// SoundOutput through open, write, and then finish or abandon, and look at the returned status,
// the error text and what is left on disk. The last tests run a small command line app through
// runTool and compare a background duration scan with the direct calculation.
TEST(StatusLine, IsCutToOneCellLessThanTheTerminalWidth) {
    const std::string line = "  0:01.0 /   0:03.8  order   0/2  row   4";
    const struct {
        // The usable width is columns - 1, so the last cell stays free. A width of 0 has to give
        // an empty string too, not a negative length.
        int columns;
        std::string shown;
    } cases[] = {
        {80, line},               // fits: whole
        {42, line},               // 41 characters in 41 usable cells
        {41, line.substr(0, 40)}, // one cell short
        {10, "  0:01.0 "},        // nine cells
        {2, " "},                 // the smallest terminal that shows anything
        {1, ""},                  // nothing fits without wrapping
        {0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        EXPECT_EQ(fitStatusLine(line, c.columns), c.shown);
    }
}

TEST(StatusLine, CountsCharactersNotBytesAndNeverSplitsOne) {
    // Seven characters in eleven bytes. Four columns leave three cells, which hold the first three
    // characters, seven bytes in all; a cut at three bytes would land inside the second character.
    // Nine columns leave eight cells, enough for the whole line although it has more bytes than
    // that.
    const std::string line = "Ä░ö end"; // three two- and three-byte characters
    EXPECT_EQ(fitStatusLine(line, 4), "Ä░ö");
    EXPECT_EQ(fitStatusLine(line, 3), "Ä░");
    EXPECT_EQ(fitStatusLine(line, 9), line);
}

TEST(ChannelList, NumbersAndRangesBecomeBits) {
    const struct {
        const char* list;
        // Channel n sets bit n - 1. "1-4,7" sets bits 0 to 3 (0x0F) and bit 6 (0x40), together
        // 0x4F. Repeated or overlapping entries set the same bit again, so "3,3,2-3" is just bits
        // 1 and 2. "1-32" has to fill the whole word, where a mask built by shifting a 32-bit one
        // by 32 would be undefined.
        uint32_t channels;
    } good[] = {{"1", 0x1}, {"1-4,7", 0x4F}, {"32", 0x80000000u}, {"3,3,2-3", 0x6}, {"1-32", 0xFFFFFFFFu}};
    for (const auto& c : good) {
        SCOPED_TRACE(c.list);
        uint32_t channels = 0;
        std::string error;
        EXPECT_TRUE(parseChannelList(c.list, channels, error)) << error;
        EXPECT_EQ(channels, c.channels);
    }
    // The whole text has to be well formed: empty items, open or reversed ranges, signs, fractions
    // and a trailing space are refused, not skipped or repaired.
    for (const char* bad : {"", "0", "33", "4-2", "1,,2", "1-", "-3", "x", "1.5", "2 ", "100"}) {
        SCOPED_TRACE(bad);
        uint32_t channels = 0;
        std::string error;
        EXPECT_FALSE(parseChannelList(bad, channels, error));
        // The message has to name the permitted range whatever the mistake was, so this text is
        // part of what callers can rely on.
        EXPECT_NE(error.find("1 to 32"), std::string::npos) << error;
    }
}

// A CLI11 validator answers with an empty string when it accepts the value and with the error text
// otherwise. The value is taken by copy because a validator may rewrite the string it is given.
std::string check(const CLI::Validator& validator, std::string value) {
    return validator(value);
}

TEST(NumberOptions, FiniteNumbersInRangeOnly) {
    const CLI::Validator seconds = numberRange(0.001, 21600);
    for (const char* value : {"0.001", "1", "21600", "1e2", "3.5"})
        EXPECT_EQ(check(seconds, value), "") << value;
    // The C library's number parsing accepts nan, inf and hexadecimal, so these need refusing on
    // purpose. A NaN compares false with both bounds, which means a test for "below the minimum or
    // above the maximum" alone would let it through; 0x10 would read as 16, well inside the range.
    for (const char* value :
         {"nan", "NaN", "-nan", "inf", "-inf", "Infinity", "0", "21600.01", "", "1x", "0x10"}) {
        SCOPED_TRACE(value);
        const std::string error = check(seconds, value);
        EXPECT_NE(error.find("0.001 to 21600"), std::string::npos) << error;
    }
    // Bounds that are whole numbers appear in the message without a decimal part, and a negative
    // one keeps its sign.
    EXPECT_NE(check(numberRange(-24, 24), "25").find("-24 to 24"), std::string::npos);
}

TEST(NumberOptions, WholeNumbersNeitherWrapNorSaturate) {
    const CLI::Validator fps = wholeNumberRange(1, 240);
    // A leading plus sign is accepted here, unlike in the 64-bit check further down.
    for (const char* value : {"1", "240", "+60"}) EXPECT_EQ(check(fps, value), "") << value;
    // The twenty-digit value does not fit in 64 bits, so it must be refused for overflowing and
    // not be cut down to something in range. The last entry ends in the letter O, not a zero.
    for (const char* value : {"0", "241", "1.5", "nan", "inf", "99999999999999999999", "-1", "", "6O"})
        EXPECT_NE(check(fps, value), "") << value;
    const CLI::Validator seed = unsigned64Number();
    // The upper value is 2^64 - 1, the largest that fits; the first one refused below is exactly
    // one more.
    for (const char* value : {"0", "18446744073709551615"}) EXPECT_EQ(check(seed, value), "") << value;
    // A conversion such as strtoull would take "-1" and wrap it to the largest value, so signs
    // have to be turned away before converting.
    for (const char* value : {"18446744073709551616", "99999999999999999999999", "-1", "+1", "nan", "1e3"})
        EXPECT_NE(check(seed, value), "") << value;
}

TEST(NumberOptions, HumanNumbersAreWrittenAsPeopleWriteThem) {
    // Simple values come out without padding zeros or an exponent, while 1/44100 keeps all 17
    // significant digits, enough for the text to read back as the same double.
    const struct {
        double value;
        const char* text;
    } cases[] = {{0.001, "0.001"},
                 {21600, "21600"},
                 {-24, "-24"},
                 {0.5, "0.5"},
                 {1.0 / 44100, "2.2675736961451248e-05"}};
    for (const auto& c : cases) EXPECT_EQ(humanNumber(c.value), c.text);
}

TEST(PlayKeys, ArrowsSpaceAndStopKeys) {
    const struct {
        std::string bytes;
        // One entry per input byte, because the decoder answers after each byte. A sequence yields
        // None until its final byte, which carries the key: ESC, [, C gives None, None, NextOrder.
        std::vector<PlayKey> keys;
    } cases[] = {
        {"q", {PlayKey::Stop}},
        {"\n", {PlayKey::Stop}},
        {" ", {PlayKey::Pause}},
        {"\033[C", {PlayKey::None, PlayKey::None, PlayKey::NextOrder}},
        {"\033[D", {PlayKey::None, PlayKey::None, PlayKey::PreviousOrder}},
        {"\033OC", {PlayKey::None, PlayKey::None, PlayKey::NextOrder}}, // application cursor mode
        // a modified arrow carries parameters; an unknown sequence ends without a key, and its letters
        // are not taken for keys of their own
        {"\033[1;5Cq",
         {PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::NextOrder,
          PlayKey::Stop}},
        {"\033[Aq", {PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::Stop}},
        {"x", {PlayKey::None}},
        {"np", {PlayKey::NextFile, PlayKey::PreviousFile}},
        {",.", {PlayKey::SeekBack, PlayKey::SeekForward}},
        {"\033[5~", {PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::SeekBack}},
        {"\033[6~", {PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::SeekForward}},
        // other keys of the same form: Delete, a modified Page Up, and a number that only ends in 5
        {"\033[3~\033[5;5~\033[15~",
         {PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::None,
          PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::None,
          PlayKey::None, PlayKey::None, PlayKey::None}},
        // a sequence's number does not carry over into the next one
        {"\033[1C\033[~",
         {PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::NextOrder, PlayKey::None, PlayKey::None,
          PlayKey::None}},
        // Shift+arrows (xterm, rxvt) and [ ] step one second; other modifiers leave the order keys as they
        // are
        {"\033[1;2C",
         {PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::StepForward}},
        {"\033[1;2D",
         {PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::StepBack}},
        {"\033[c\033[d",
         {PlayKey::None, PlayKey::None, PlayKey::StepForward, PlayKey::None, PlayKey::None,
          PlayKey::StepBack}},
        {"[]", {PlayKey::StepBack, PlayKey::StepForward}},
        {"\033[1;3D",
         {PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::PreviousOrder}},
        {"\033[5;2~",
         {PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::None}},
        {"h?H", {PlayKey::ShowKeys, PlayKey::ShowKeys, PlayKey::ShowKeys}},
        // digits inside a sequence are its parameters, not channel keys
        {"\033[2~", {PlayKey::None, PlayKey::None, PlayKey::None, PlayKey::None}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // The decoder remembers between bytes whether it is inside an escape sequence, so each
        // case starts with a fresh one. That memory is why "[" alone is StepBack but gives None
        // right after ESC.
        KeyDecoder decoder{};
        std::vector<PlayKey> keys;
        // Bytes go in one at a time, as they may arrive from a terminal, and no answer may depend
        // on seeing the rest of the sequence.
        for (char byte : c.bytes) keys.push_back(decodeKey(decoder, byte));
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(PlayKeys, DigitsToggleChannelsOneToTenAsTrackersNumberThem) {
    const struct {
        char key;
        // Zero-based channel index: digit d gives d - 1, and '0' stands for the tenth channel,
        // index 9.
        int32_t channel;
    } cases[] = {{'1', 0}, {'5', 4}, {'9', 8}, {'0', 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        KeyDecoder decoder{};
        EXPECT_EQ(decodeKey(decoder, c.key), PlayKey::ToggleChannel);
        // The key value says only that a channel is toggled; which one is left in the decoder, so
        // it has to be read before the next byte is decoded.
        EXPECT_EQ(decoder.channel, c.channel);
    }
}

TEST(SubcommandGuess, AMisspellingNamesTheNearestAndAFileStaysAFile) {
    // The comparison is case-sensitive: "INFO" differs from "info" in all four letters and so is
    // too far away to be a misspelling.
    const std::vector<std::string> names{"info", "render", "play"};
    const struct {
        const char* word;
        const char* meant; // "" for a file to play
    } cases[] = {
        {"rendr", "render"}, {"inof", "info"}, {"paly", "play"}, {"rneder", "render"},
        {"ply", "play"},     {"INFO", ""},     {"song", ""},     {"song.xm", ""},
        {"dir/info", ""},    {"-", ""},        {"playlist", ""}, {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(misspeltSubcommand(c.word, names), c.meant);
    }
    // A file of that name is played, whatever it looks like.
    const std::string existing = ::testing::TempDir() + "plya";
    // The temporary stream is destroyed at the end of this statement, which closes the file, so it
    // exists on disk before the lookup below.
    std::ofstream(existing).put('x');
    // Changing directory affects the whole process, so the old one is kept for going back. With a
    // null buffer getcwd allocates the string itself, and it has to be released with free.
    char* before = getcwd(nullptr, 0);
    // The bare word is looked up relative to the current directory, so the test has to stand in
    // the folder that holds the file.
    ASSERT_EQ(chdir(::testing::TempDir().c_str()), 0);
    EXPECT_EQ(misspeltSubcommand("plya", names), "");
    std::remove(existing.c_str());
    // The same word with the file gone is now taken for a misspelling, which shows that it was the
    // file alone that suppressed the guess.
    EXPECT_EQ(misspeltSubcommand("plya", names), "play");
    EXPECT_EQ(chdir(before), 0);
    free(before);
    // Two replacements (k to s, e to i) and one added g.
    EXPECT_EQ(wordDistance("kitten", "sitting"), 3);
    // Swapping two neighbouring letters costs one step; plain insert, delete and replace counting
    // would give 2. This keeps slips like "paly" and "inof" close to their names.
    EXPECT_EQ(wordDistance("ab", "ba"), 1);
    EXPECT_EQ(wordDistance("", "abc"), 3);
}

TEST(SongTime, SecondsOrMinutesAndSeconds) {
    // Fields add up in base 60: "1:02:03" is 3600 + 120 + 3 = 3723 and "12:59.999" is 720 +
    // 59.999. A lone number of seconds may exceed 59, but after a colon 60 is refused. Only the
    // last field may have a fraction, there are at most three fields, and signs and exponents are
    // not accepted.
    const struct {
        const char* text;
        bool accepted;
        double seconds;
    } cases[] = {
        {"75", true, 75.0},     {"75.25", true, 75.25},    {"1:15.5", true, 75.5},
        {"0:00", true, 0.0},    {"1:02:03", true, 3723.0}, {"12:59.999", true, 779.999},
        {".5", true, 0.5},      {"1:60", false, 0},        {"1:5:", false, 0},
        {"-3", false, 0},       {"1.5:00", false, 0},      {"", false, 0},
        {"1:2:3:4", false, 0},  {"nan", false, 0},         {"1e3", false, 0},
        {"1:00.5.5", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects a negative time, so a parser that reports success without storing a
        // result is caught by this starting value.
        double seconds = -1.0;
        EXPECT_EQ(parseSongTime(c.text, seconds), c.accepted);
        // The value is compared only after success; what a refused text leaves in seconds is not
        // fixed here.
        if (c.accepted) {
            EXPECT_DOUBLE_EQ(seconds, c.seconds);
        }
    }
}

TEST(ChannelMeters, OneBarPerChannelOnlyWhereTheTerminalHasRoom) {
    const uint8_t levels[4] = {0, 1, 128, 255};
    const struct {
        int columns, rows;
        // For four channels the meters need 7 rows, three more than the bars themselves, and 24
        // columns. Below either limit there are no lines at all, not a shortened set.
        size_t lines;
    } cases[] = {{80, 24, 4}, {80, 7, 4}, {80, 6, 0}, {24, 24, 4}, {23, 24, 0}, {0, 0, 0}, {300, 40, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
        const std::vector<std::string> lines = meterLines(levels, 4, c.columns, c.rows);
        // Fatal on purpose: the checks below index lines[3] and must not run on a list of another
        // length.
        ASSERT_EQ(lines.size(), c.lines);
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LT(static_cast<int>(lines[i].size()), c.columns) << "never reaches the last cell";
            // The label takes five characters, for example "  1 |".
            EXPECT_EQ(lines[i].substr(0, 5), "  " + std::to_string(i + 1) + " |");
            EXPECT_EQ(lines[i].back(), '|');
        }
        if (lines.empty()) continue;
        const auto filled = [&](size_t i) { return std::count(lines[i].begin(), lines[i].end(), '#'); };
        // Six characters are not part of the bar: the five of the label and the closing '|'.
        const long cells = static_cast<long>(lines[3].size()) - 6;
        EXPECT_EQ(filled(0), 0) << "silence is an empty bar";
        // In a bar of fewer than 255 cells, 1 * cells / 255 rounds down to 0, so the quietest
        // non-zero level needs a minimum of one cell.
        EXPECT_EQ(filled(1), 1) << "any sound shows";
        // Integer division rounds down: a bar of 17 cells would show 128 * 17 / 255 = 8 of them.
        EXPECT_EQ(filled(2), 128 * cells / 255);
        EXPECT_EQ(filled(3), cells) << "full scale fills the bar";
        EXPECT_EQ(lines[0].size(), lines[3].size()) << "bars line up";
    }
}

TEST(Cp437Text, DecodesEveryByteAndStopsAtZero) {
    const uint8_t bytes[] = {'O', 'k', 0x01, 0x7F, 0x80, 0xE1, 0xFE, ' ', ' ', 0, 'x'};
    // Decoding ends at the zero, so the 'x' behind it is lost, and the two blanks before the zero
    // are trimmed from the end.
    EXPECT_EQ(cp437Text(bytes, sizeof bytes), "Ok☺⌂Çß■");
    const uint8_t escape[] = {0x1B, '[', '2', 'J'}; // never reaches a terminal as a control code
    EXPECT_EQ(cp437Text(escape, sizeof escape), "←[2J");
    // There is no zero within the first two bytes, so here the length alone ends the text; nothing
    // beyond it may be read.
    EXPECT_EQ(cp437Text(bytes, 2), "Ok");
}

// Gives each sound output test an empty folder of its own, so that names() can state exactly which
// files a run left behind.
struct SoundOutputFiles : ::testing::Test {
    std::string folder;
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders. Within one process the name repeats from test to test.
        folder = ::testing::TempDir() + "quarn_sound_output_" + std::to_string(getpid());
        // mkdir fails if the folder already exists, so a test does not start among old files. A
        // fatal failure in SetUp makes GoogleTest skip the test body.
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    }
    // The folder has to be gone before the next test in this process, whose mkdir uses the same
    // name.
    void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0); }
    // Lists the folder through ls -A, which includes names starting with a dot but not "." and
    // "..", so a hidden leftover shows up too. The order is that of ls. Each line's newline is
    // dropped by taking one character less.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        FILE* list = popen(("ls -A '" + folder + "'").c_str(), "r");
        char name[256];
        while (list && std::fgets(name, sizeof name, list)) found.emplace_back(name, std::strlen(name) - 1);
        if (list) pclose(list);
        return found;
    }
    // Reads the raw stream buffer, so no byte is skipped as white space. A file that cannot be
    // opened gives an empty vector.
    static std::vector<uint8_t> bytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(SoundOutputFiles, FramesReachTheFileAsTheyAreWrittenAndTheNameOnlyAtTheEnd) {
    const std::string path = folder + "/out.wav";
    SoundOutput output{};
    std::string error;
    // Enough chunks to pass through the writer's buffers several times over.
    constexpr int Chunks = 16;
    // 768,000 stereo frames of four bytes each, a little over 3 MB.
    const int64_t frames = Chunks * 48000;
    ASSERT_TRUE(openSoundOutput(output, path, frames, error)) << error;
    // The two bytes of the sample differ, so the check on the finished file also shows their
    // order.
    std::vector<int16_t> chunk(2 * 48000, 0x1234);
    struct stat before {
    }, after{};
    for (int i = 0; i < Chunks; ++i) {
        ASSERT_TRUE(writeSoundFrames(output, chunk.data(), 48000));
        // Until the output is finished its data is in a temporary file, so that is the one whose
        // size has to grow.
        ASSERT_EQ(stat(output.replacement.temporaryPath.c_str(), &after), 0);
        // No more than the writer's two buffers are held back: the file keeps up with what was written.
        EXPECT_GE(after.st_size, 44 + int64_t{i + 1} * 48000 * 4 - int64_t{BackgroundWriterHeldBytes})
            << "chunk " << i;
        before = after;
        // Anyone watching the folder sees the requested name either absent or complete.
        EXPECT_EQ(access(path.c_str(), F_OK), -1) << "nothing under the asked name while writing";
    }
    ASSERT_TRUE(finishSoundOutput(output, error)) << error;
    const std::vector<uint8_t> bytes = bytesOf(path);
    ASSERT_EQ(bytes.size(), 44u + frames * 4);
    EXPECT_EQ(bytes[44], 0x34);
    EXPECT_EQ(bytes[45], 0x12);
    EXPECT_EQ(names(), std::vector<std::string>{"out.wav"}) << "the temporary file became the output";
}

// Reads four bytes, least significant first; at + 3 has to be inside the vector. The top byte is
// made unsigned before the shift, since shifting a value of 0x80 or more by 24 would overflow a
// signed int.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

TEST_F(SoundOutputFiles, AWavHasAStandardHeaderAndTheFramesLittleEndian) {
    const std::string path = folder + "/header.wav";
    SoundOutput output{};
    std::string error;
    ASSERT_TRUE(openSoundOutput(output, path, 3, error)) << error;
    // Three interleaved frames that include both ends of the 16-bit range and negative values,
    // where a wrong byte order or a lost sign would show.
    const int16_t frames[] = {1, -2, 0x1234, -32768, 32767, 0};
    ASSERT_TRUE(writeSoundFrames(output, frames, 2));
    // The first call took two frames, which are four values, so the third frame starts at frames +
    // 4.
    ASSERT_TRUE(writeSoundFrames(output, frames + 4, 1));
    ASSERT_TRUE(finishSoundOutput(output, error)) << error;
    const std::vector<uint8_t> b = bytesOf(path);
    ASSERT_EQ(b.size(), 44u + 12u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // The RIFF size leaves out the first eight bytes of the file: 56 - 8 = 48.
    EXPECT_EQ(le32(b, 4), 36u + 12u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1); // PCM
    EXPECT_EQ(le16(b, 22), 2); // stereo
    EXPECT_EQ(le32(b, 24), 44100u);
    // Bytes per second: 44100 frames of two 16-bit samples, 176,400.
    EXPECT_EQ(le32(b, 28), 44100u * 4);
    EXPECT_EQ(le16(b, 32), 4);
    EXPECT_EQ(le16(b, 34), 16);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le32(b, 40), 12u);
    const std::vector<uint8_t> data(b.begin() + 44, b.end());
    // Negative samples are in two's complement, low byte first: -2 is 0xFFFE and becomes FE FF,
    // -32768 becomes 00 80.
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 0, 0xFE, 0xFF, 0x34, 0x12, 0, 0x80, 0xFF, 0x7F, 0, 0}));
}

// Frame i of the test signal, whose left and right values differ and cover every 16-bit value in turn.
int16_t signalValue(int64_t i, int side) {
    // The cast to uint16_t wraps modulo 65536. As 7 is odd, the values repeat only after 65536
    // frames, so a lost, doubled or swapped block shows as a mismatch. Frame 10000 has 70000 -
    // 65536 = 4464 on the left.
    return static_cast<int16_t>(static_cast<uint16_t>(i * 7 + side * 30001));
}

// Several megabytes in uneven pieces, fewer than promised: every frame arrives in order, through all of
// the writer's buffers, and the header is put right.
TEST_F(SoundOutputFiles, LongFilesArriveWholeAndInOrder) {
    const std::string path = folder + "/long.wav";
    constexpr int64_t Total = 1234567; // about 4.9 MB of frames
    SoundOutput output{};
    std::string error;
    // The frame count given at opening is 1000 too high, so the sizes in the header have to be
    // rewritten when the output is finished.
    ASSERT_TRUE(openSoundOutput(output, path, Total + 1000, error)) << error;
    std::vector<int16_t> pcm;
    int64_t done = 0;
    // Piece sizes run 1, 4, 13, 40 and so on, staying between 1 and 65521. They are never zero, so
    // the loop always advances, and the product with 3 fits in 32 bits.
    for (int32_t piece = 1; done < Total; piece = piece * 3 % 65521 + 1) {
        // The last piece is shortened so that exactly Total frames are written.
        const auto n = static_cast<int32_t>(std::min<int64_t>(piece, Total - done));
        pcm.resize(2 * static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            // The signal depends on the frame's position in the whole file, not in the piece, so
            // an error at a piece boundary cannot hide.
            pcm[2 * i] = signalValue(done + i, 0);
            pcm[2 * i + 1] = signalValue(done + i, 1);
        }
        ASSERT_TRUE(writeSoundFrames(output, pcm.data(), n));
        done += n;
    }
    ASSERT_TRUE(finishSoundOutput(output, error)) << error;
    const std::vector<uint8_t> b = bytesOf(path);
    ASSERT_EQ(b.size(), 44u + 4u * Total);
    // Taken from the frames really written; the count promised at opening would make both sizes
    // 4000 bytes larger.
    EXPECT_EQ(le32(b, 4), 36u + 4u * Total);
    EXPECT_EQ(le32(b, 40), 4u * Total);
    for (int64_t i = 0; i < Total; ++i) {
        // Assertions stop at the first bad frame, which avoids a million messages after a single
        // slip.
        ASSERT_EQ(static_cast<int16_t>(le16(b, 44 + 4 * i)), signalValue(i, 0)) << "frame " << i;
        ASSERT_EQ(static_cast<int16_t>(le16(b, 46 + 4 * i)), signalValue(i, 1)) << "frame " << i;
    }
}

TEST_F(SoundOutputFiles, AFileThatCannotBeCreatedIsReportedAndNothingIsWritten) {
    SoundOutput output{};
    std::string error;
    EXPECT_FALSE(openSoundOutput(output, "/nonexistent-directory/out.flac", 10, error));
    // The message carries the requested path and the system's reason, not the name of a temporary
    // file.
    EXPECT_EQ(error, "cannot create /nonexistent-directory/out.flac: No such file or directory");
    const int16_t frame[2] = {1, 2};
    // After a failed open, writing and finishing may still be called and simply report failure.
    EXPECT_FALSE(writeSoundFrames(output, frame, 1));
    EXPECT_FALSE(finishSoundOutput(output, error));
}

TEST_F(SoundOutputFiles, AGivenUpOutputLeavesNothingAndKeepsAnOldFile) {
    const std::string path = folder + "/keep.raw";
    // The temporary stream closes within this statement, so the old contents are on disk before
    // the output is opened.
    ASSERT_TRUE(std::ofstream(path) << "old");
    SoundOutput output{};
    std::string error;
    ASSERT_TRUE(openSoundOutput(output, path, 10, error)) << error;
    const int16_t frame[2] = {1, 2};
    ASSERT_TRUE(writeSoundFrames(output, frame, 1));
    // Given up instead of finished: the temporary file is removed and the old one has not been
    // touched, because replacing it is left to finishSoundOutput.
    abandonSoundOutput(output);
    EXPECT_EQ(names(), std::vector<std::string>{"keep.raw"});
    EXPECT_EQ(bytesOf(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST_F(SoundOutputFiles, ASymlinkStaysALinkAndItsTargetIsWritten) {
    const std::string target = folder + "/target.wav";
    const std::string link = folder + "/link.wav";
    // The target does not exist yet, so the link dangles when the output is opened. Renaming a
    // finished file over the link's own name would replace the link.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    SoundOutput output{};
    std::string error;
    ASSERT_TRUE(openSoundOutput(output, link, 1, error)) << error;
    const int16_t frame[2] = {7, 8};
    ASSERT_TRUE(writeSoundFrames(output, frame, 1));
    ASSERT_TRUE(finishSoundOutput(output, error)) << error;
    struct stat info {};
    // lstat describes the link itself, where stat would follow it to the target.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    // 44 bytes of header and one frame of four bytes.
    EXPECT_EQ(bytesOf(target).size(), 48u);
}

TEST_F(SoundOutputFiles, APipeIsWrittenInPlaceAndNeverRemoved) {
    const std::string fifo = folder + "/pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    // The reader has to be started first, since opening a pipe for writing normally blocks until
    // someone opens it for reading.
    FILE* reader = popen(("cat '" + fifo + "' | wc -c").c_str(), "r");
    ASSERT_NE(reader, nullptr);
    SoundOutput output{};
    std::string error;
    ASSERT_TRUE(openSoundOutput(output, fifo, 2, error)) << error;
    // An empty temporary path marks an output written in place; renaming a file over the pipe
    // would replace it and leave the reader without data.
    EXPECT_TRUE(output.replacement.temporaryPath.empty());
    const int16_t frames[4] = {1, 2, 3, 4};
    ASSERT_TRUE(writeSoundFrames(output, frames, 2));
    // Finishing has to come before the count is read: wc prints only after the writing end is
    // closed and cat reaches the end.
    ASSERT_TRUE(finishSoundOutput(output, error)) << error;
    char count[32] = {};
    ASSERT_NE(std::fgets(count, sizeof count, reader), nullptr);
    pclose(reader);
    EXPECT_EQ(std::stoi(count), 44 + 8);
    struct stat info {};
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(SoundOutputFiles, AFailedWriteSaysWhyAndLeavesADeviceAlone) {
    SoundOutput output{};
    std::string error;
    // /dev/full opens normally and then refuses data with "no space left", so opening has to
    // succeed here.
    ASSERT_TRUE(openSoundOutput(output, "/dev/full", 100000, error)) << error;
    // The failure shows in a later write, within the writer's two buffers, and stays.
    const std::vector<int16_t> chunk(2 * 4096, 100);
    // The number of the first refused call, or -1 if none was refused. The loop is bounded at 2000
    // calls so that a lost error fails the test and does not hang it.
    int refusedAt = -1;
    for (int call = 0; call < 2000 && refusedAt < 0; ++call)
        if (!writeSoundFrames(output, chunk.data(), 4096)) refusedAt = call;
    EXPECT_GE(refusedAt, 0) << "8 000 000 frames went into a full device without a word";
    EXPECT_FALSE(writeSoundFrames(output, chunk.data(), 1)) << "once failed, it stays failed";
    EXPECT_FALSE(finishSoundOutput(output, error));
    // Finishing reports the reason of the earlier write failure, so a caller that stops at a
    // refused write still gets the message from here.
    EXPECT_EQ(error, "cannot write /dev/full: No space left on device");
    struct stat info {};
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST(SoundOutputFormats, ExtensionsChooseTheFormat) {
    SoundFormat format{};
    // A lone dash has no extension and means WAV.
    EXPECT_TRUE(soundFormatOf("-", format) && format == SoundFormat::Wav);
    EXPECT_TRUE(soundFormatOf("a/b.wav", format) && format == SoundFormat::Wav);
    EXPECT_TRUE(soundFormatOf("b.raw", format) && format == SoundFormat::Raw);
    const struct {
        const char* path;
        SoundFormat format;
    } encoded[] = {{"a.flac", SoundFormat::Flac},    {"a.FLAC", SoundFormat::Flac},
                   {"x/a.ogg", SoundFormat::Vorbis}, {"a.Opus", SoundFormat::Opus},
                   {"a.mp3", SoundFormat::Mp3},      {"a.b.WAV", SoundFormat::Wav}};
    // Case does not matter and the last dot decides, so "a.b.WAV" is WAV.
    for (const auto& c : encoded) {
        EXPECT_TRUE(soundFormatOf(c.path, format)) << c.path;
        EXPECT_EQ(format, c.format) << c.path;
    }
    // A name that consists only of an extension, such as ".wav" or "dir/.flac", counts as having
    // none, and the text after the last dot must be a known format.
    for (const char* path : {"x.aiff", "wav", ".wav", "dir/.flac", "x.wav.txt", "x.", ""})
        EXPECT_FALSE(soundFormatOf(path, format)) << path;
}

TEST(ModuleOpening, AStreamIsReadToItsEndButNeverPastTheLimitNorPastAWrongStart) {
    const std::vector<uint8_t> sent = {'X', 'M', 1, 2, 3, 4, 5};
    const struct {
        // The limit is inclusive: seven bytes pass with a limit of 7, and telling that apart from
        // a longer stream takes an attempt to read one more. In the last case the seventh byte is
        // the wrong one and lies past the limit of 6, yet the wrong start is what gets reported.
        int64_t limit;
        std::string_view start;
        BoundedRead result;
    } cases[] = {
        {7, "", BoundedRead::Whole},
        {1000, "", BoundedRead::Whole},
        {6, "", BoundedRead::TooLong},
        {1000, "XM", BoundedRead::Whole},
        {1000, "XM\x01\x02\x03\x04\x05 and more", BoundedRead::Whole}, // ends before it could differ
        {1000, "XY", BoundedRead::WrongStart},
        {6, "XM\x01\x02\x03\x04\x06", BoundedRead::WrongStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " " + std::string(c.start));
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // Seven bytes fit in the pipe's buffer, so this write does not wait for a reader.
        ASSERT_EQ(write(ends[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
        // Without closing the writing end the reader would never see the end of the stream and
        // would block.
        close(ends[1]);
        std::vector<uint8_t> bytes;
        EXPECT_EQ(readBounded(ends[0], c.limit, bytes, c.start), c.result);
        // A stream that is too long leaves the vector empty, while a wrong start keeps the bytes
        // read so far for the caller to look at.
        EXPECT_EQ(bytes, c.result == BoundedRead::TooLong ? std::vector<uint8_t>{} : sent);
        close(ends[0]);
    }
    // A stream without an end is given up at the limit, not read first.
    const int zero = open("/dev/zero", O_RDONLY);
    ASSERT_GE(zero, 0);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(readBounded(zero, int64_t{1} << 20, bytes), BoundedRead::TooLong);
    // Nor read on once its first bytes are not what it must start with.
    EXPECT_EQ(readBounded(zero, MaxModuleBytes, bytes, "Extended Module: "), BoundedRead::WrongStart);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], 0);
    close(zero);
    // A directory can be opened for reading, but reading from it fails, which gives a read error
    // without special hardware.
    const int folder = open("/", O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(readBounded(folder, 100, bytes), BoundedRead::Failed);
    // The reason has to survive in errno until readBounded returns, so its own cleanup must not
    // overwrite it.
    EXPECT_EQ(errno, EISDIR);
    close(folder);
}

// runTool with a subcommand "go" whose work is body; what it printed on standard error comes back in err.
int runWithBody(const std::function<void()>& body, std::vector<std::string> words, std::string& err) {
    CLI::App app{"test tool", "tool"};
    CLI::App* go = app.add_subcommand("go", "does the work");
    go->callback(body);
    // Argument 0 is the program name, as in main.
    words.insert(words.begin(), "tool");
    std::vector<char*> argv;
    // The pointers refer to the strings in words, so they are taken only after the insertion
    // above, which may move them, and words must not change until runTool returns.
    for (std::string& word : words) argv.push_back(word.data());
    ::testing::internal::CaptureStderr();
    const int status = runTool("tool", app, static_cast<int>(argv.size()), argv.data(), {});
    err = ::testing::internal::GetCapturedStderr();
    return status;
}

TEST(ToolMain, EveryWayOutIsOneLineAndItsStatus) {
    const struct {
        const char* name;
        std::function<void()> body;
        std::vector<std::string> words;
        // 0 for success, 1 for a failure during the work, 2 for wrong usage; CommandStopped brings
        // its own status.
        int status;
        // Usage errors name the subcommand and point to its help, other failures carry the tool's
        // name alone, and success and a stop print nothing. An unknown option is reported ahead of
        // stray words and without its "=3" value, and "-3" counts as a stray word, not as an
        // option.
        std::string err;
    } cases[] = {
        {"done", [] {}, {"go"}, 0, ""},
        {"out of memory", [] { throw std::bad_alloc(); }, {"go"}, 1, "tool: out of memory\n"},
        {"a failure",
         [] { throw CommandFailure("cannot open x: No such file"); },
         {"go"},
         1,
         "tool: cannot open x: No such file\n"},
        {"a usage error found late",
         [] { throw UsageFailure("--start: the song has 2 orders"); },
         {"go"},
         2,
         "tool go: --start: the song has 2 orders (see tool go --help)\n"},
        {"a parse error in the subcommand",
         [] {},
         {"go", "--bogus"},
         2,
         "tool go: unknown option --bogus (see tool go --help)\n"},
        {"an unknown option before its value",
         [] {},
         {"go", "-t", "5"},
         2,
         "tool go: unknown option -t (see tool go --help)\n"},
        {"an unknown option after strays",
         [] {},
         {"go", "a", "--x=3"},
         2,
         "tool go: unknown option --x (see tool go --help)\n"},
        {"stray words in their order",
         [] {},
         {"go", "b.xm", "a.xm", "-3"},
         2,
         "tool go: unexpected arguments b.xm a.xm -3 (see tool go --help)\n"},
        {"stopped", [] { throw CommandStopped{143}; }, {"go"}, 143, ""},
        {"anything else",
         [] { throw std::runtime_error("odd"); },
         {"go"},
         1,
         "tool: unexpected failure: odd\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string err;
        EXPECT_EQ(runWithBody(c.body, c.words, err), c.status);
        EXPECT_EQ(err, c.err);
    }
}

TEST(DurationJob, AnswersWhatTheScanAnswersBesideThePlayingSong) {
    xmb::Module description;
    // Order 1 plays the short pattern and the other two the long one, so a scan that starts at the
    // wrong order gives a different length.
    description.orders = {0, 1, 0};
    description.patterns.resize(2);
    description.patterns[1].rows = 16;
    const std::vector<uint8_t> bytes = xmb::build(description);
    testing_support::ModulePtr song = testing_support::loadModuleFromBytes(bytes);
    ASSERT_TRUE(song);
    // The length is that of one round until the starting order comes up again. From order 1 that
    // is 144 rows, 144 * 6 * 882 = 762,048 frames.
    for (int32_t start : {0, 1, 2}) {
        SCOPED_TRACE(start);
        // The song has only three orders, so 77 is a value that no scan would leave there by
        // chance.
        song->currentOrder = 77; // the playing song's own position, which the scan must leave alone
        DurationJob job;
        startDurationJob(job, *song, start);
        // The answer arrives some time after the start, so the job is polled until it says it is
        // done; known and frames are read only after that.
        ASSERT_TRUE(testing_support::waitUntil([&] { return pollDurationJob(job); }));
        ASSERT_TRUE(job.known);
        EXPECT_EQ(song->currentOrder, 77);
        EXPECT_EQ(job.frames, songDurationFrames(*song, start));
        stopDurationJob(job);
    }
    // From order 1: 16 rows, then order 2 (64 rows), the wrap to order 0 (64 rows) and back to order 1.
    EXPECT_EQ(songDurationFrames(*song, 1), (16 + 64 + 64) * 6 * 882);
    DurationJob stopped;
    startDurationJob(stopped, *song, 0);
    // Stopped straight after the start, without a single poll, so the result below can only come
    // from stopping having waited for the scan.
    stopDurationJob(stopped);
    EXPECT_TRUE(stopped.known) << "stopping waits for the bounded scan and keeps its answer";
    EXPECT_EQ(stopped.frames, songDurationFrames(*song, 0));
}

} // namespace
