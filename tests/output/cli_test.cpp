/*
 * Runs the built quarn-xm program through a shell and judges it from outside: exit status,
 * standard output, standard error and the files it leaves. Render results are read back as WAV
 * bytes and compared with computed sizes or with other renders. Play is run on SDL's dummy driver,
 * on its disk driver when the sound itself matters, or inside a pseudo-terminal when keys and the
 * status line matter. The fixtures write the input songs before each test and delete them
 * afterwards. Interactive tests wait for text or files to appear before sending the next key or
 * signal, so they do not depend on fixed delays.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/output/test_song.h"
#include "tests/support/run_command.h"

namespace {

using testing_support::runCommand;
using testing_support::untilShell;

// Gives each test a valid song, a text file that is no module, and a path for the rendered WAV,
// which does not exist at the start.
struct QuarnXmOutput : ::testing::Test {
    // CTest runs the cases side by side: every one has files of its own.
    std::string stem = ::testing::TempDir() + "quarn_output_cli_" + std::to_string(getpid());
    // Built from stem, which therefore has to be declared before these members.
    std::string song = stem + ".xm";
    std::string wav = stem + ".wav";
    std::string notModule = stem + ".txt";
    void SetUp() override {
        ASSERT_TRUE(xmb::writeFile(song, testSongBytes()));
        ASSERT_TRUE(xmb::writeFile(notModule, {'n', 'o', ' ', 'X', 'M'}));
    }
    // Removing a WAV that was not written just fails, and that result is ignored.
    void TearDown() override {
        std::remove(song.c_str());
        std::remove(notModule.c_str());
        std::remove(wav.c_str());
    }
    // Ends in a space, so that arguments can be appended directly.
    static std::string tool() { return std::string(QUARN_XM_PATH) + " "; }
    std::vector<uint8_t> wavBytes() const { return wavBytesOf(wav); }
    // A file that cannot be opened gives an empty vector, so callers check the size before they
    // index into it.
    static std::vector<uint8_t> wavBytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// Reads four bytes, lowest first, and needs at + 3 to be inside the vector: 98 09 04 00 gives
// 264,600. The top byte is made unsigned before the shift so that it cannot run into an int's sign
// bit.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST_F(QuarnXmOutput, RenderWritesExactlyTheAskedLength) {
    const struct {
        const char* seconds;
        // Seconds times 44,100, so 1.5 s is 66,150 frames and 0.01 s is 441.
        uint32_t frames;
    } cases[] = {{"1.5", 66150}, {"0.01", 441}, {"2", 88200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const auto result = runCommand(tool() + "render " + song + " -o " + wav + " --seconds " + c.seconds);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "") << "no progress bar off a terminal";
        const std::vector<uint8_t> bytes = wavBytes();
        // 44 bytes is the WAV header; without them the reads below would leave the vector.
        ASSERT_GE(bytes.size(), 44u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
        EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
        // At four bytes a frame, 1.5 s is 264,600 bytes of data. The size at offset 4 leaves out
        // the first eight bytes of the file, so it is 36 more, and the whole file is 44 more.
        EXPECT_EQ(le32(bytes, 40), c.frames * 4);
        EXPECT_EQ(le32(bytes, 4), 36 + c.frames * 4);
        EXPECT_EQ(bytes.size(), 44u + c.frames * 4);
        size_t nonZero = 0;
        // The header is skipped here so that it does not count as sound.
        for (size_t i = 44; i < bytes.size(); ++i) nonZero += bytes[i] != 0;
        EXPECT_GT(nonZero, bytes.size() / 4) << "the song is heard";
    }
}

TEST_F(QuarnXmOutput, RenderWithoutALengthWritesAWholeFile) {
    const auto result = runCommand(tool() + "render " + song + " -o " + wav);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<uint8_t> bytes = wavBytes();
    ASSERT_GT(bytes.size(), 44u);
    // The length is not known in advance, so the header's data size is checked against what really
    // follows it.
    EXPECT_EQ(le32(bytes, 40), bytes.size() - 44);
}

// Status 1 is for work that failed, such as a file that cannot be opened, and 2 for a command line
// that makes no sense.
TEST_F(QuarnXmOutput, BadInputGetsOneClearLine) {
    const struct {
        const char* name;
        std::string arguments;
        int status;
        const char* says;
    } cases[] = {
        {"missing module", "render /nonexistent/song.xm -o " + wav, 1, "cannot open"},
        {"not a module", "render " + notModule + " -o " + wav, 1, "not a module"},
        {"unwritable output", "render " + song + " -o /nonexistent/dir/out.wav --seconds 1", 1,
         "cannot create"},
        {"no output named", "render " + song, 2, "--output"},
        {"negative length", "render " + song + " -o " + wav + " --seconds -3", 2, "--seconds"},
        {"play a missing module", "play /nonexistent/song.xm", 1, "cannot open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = runCommand(tool() + c.arguments + " < /dev/null");
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        // Exactly one line break: the message is neither missing nor followed by further
        // complaints.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    std::ifstream written(wav);
    EXPECT_FALSE(written.good()) << "no file is left behind by a failed render";
}

// Standard error must be the announcement and nothing else. Without a length limit that shows the
// song's own length: 32 rows of 6 ticks of 882 frames at 44,100 Hz are 3.84 s.
TEST_F(QuarnXmOutput, PlayEndsCleanlyOnTheDummyDevice) {
    // Without a terminal no key is read: neither a line nor the end of the input stops the song.
    const std::string announce = "Playing " + song + " \"builder song\", ";
    const struct {
        const char* name;
        std::string command;
        std::string err;
    } cases[] = {
        {"a length limit", "SDL_AUDIODRIVER=dummy " + tool() + "play " + song + " --seconds 0.5 < /dev/null",
         announce + "0:00.500\n"},
        {"a line on the input", "echo | SDL_AUDIODRIVER=dummy " + tool() + "play " + song + " --seconds 0.5",
         announce + "0:00.500\n"},
        {"the end of the input", "SDL_AUDIODRIVER=dummy " + tool() + "play " + song + " < /dev/null",
         announce + "0:03.840\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = runCommand(c.command);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "") << "no status line off a terminal";
    }
}

// The text a terminal showed, each carriage return starting a new line as the status line redraws.
std::vector<std::string> screenLines(const std::string& out) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : out) {
        if (c == '\r' || c == '\n') {
            // Empty lines are dropped, so a carriage return followed by a line feed ends one line
            // and does not add a blank one.
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // The last line may have been cut off without a line end; it still counts.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Shell code that goes on once what play has shown so far ("$shown") holds pattern (a basic regular
// expression, without quotes) at least times times; it may run inside play's terminal too.
std::string untilShown(const std::string& pattern, int times = 1) {
    // grep -o puts each match on a line of its own, so wc counts matches. Counting matching lines
    // would fall short, as the status line redraws itself without line feeds.
    return untilShell("[ $(grep -o -- \"" + pattern + "\" \"$shown\" | wc -l) -ge " + std::to_string(times) +
                      " ]");
}

// Runs play on a pseudo-terminal of the given width, with keys sent on its input by the shell code keys,
// which may wait for what play shows (untilShown). Play ends on its own, or by a key.
testing_support::CommandResult playOnTerminal(const std::string& arguments, const std::string& keys,
                                              int columns = 120, const std::string& afterStart = "") {
    // Together with the process id this gives each run its own file, also when one test runs play
    // twice.
    static int runs = 0;
    const std::string shown =
        ::testing::TempDir() + "quarn_play_shown_" + std::to_string(getpid()) + "_" + std::to_string(runs++);
    // The width is set before play starts. With afterStart, play goes to the background of the
    // same terminal, the extra code runs beside it, and wait holds the terminal open until play is
    // done.
    const std::string inner = "stty cols " + std::to_string(columns) + "; " + std::string(QUARN_XM_PATH) +
                              " play " + arguments +
                              (afterStart.empty() ? "" : " & " + afterStart + "; wait");
    // The file is created first because the keys' shell reads it at once. script supplies the
    // pseudo-terminal, flushes after each write so the keys can see progress, and passes on play's
    // exit status. That status is saved before cat and rm replace it.
    return runCommand("shown=" + shown + "; export shown; : > $shown; (" + keys +
                      ") | SDL_AUDIODRIVER=dummy script -qfec '" + inner +
                      "' /dev/null > $shown; status=$?; cat $shown; rm -f $shown; exit $status");
}

TEST_F(QuarnXmOutput, PlayShowsTheHeardPosition) {
    // The command true sends nothing, so no key takes part in this run.
    const auto result = playOnTerminal(song, "true"); // the song once through, then play ends
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // 16 rows at speed 6 and 125 BPM last 1.92 s: the second order is heard after that.
    EXPECT_NE(result.out.find("order   0/2  row   0  speed  6  bpm 125"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("order   1/2"), std::string::npos) << result.out;
    // Beside the elapsed time: the song once through, 32 rows of 6 ticks of 882 frames.
    EXPECT_NE(result.out.find(" /   0:03.8  order"), std::string::npos) << result.out;
}

TEST_F(QuarnXmOutput, PlayStatusLineNeverWrapsANarrowTerminal) {
    const auto result = playOnTerminal(song + " --seconds 1", "true", 30);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    int statusLines = 0;
    for (const std::string& line : screenLines(result.out)) {
        if (line.find(" / ") == std::string::npos) continue;
        ++statusLines;
        // The text is taken up to the escape sequence that clears the rest of the line, since that
        // takes up no columns.
        const std::string shown = line.substr(0, line.find("\033[K"));
        // One column less than the terminal's 30, because filling the last column could make the
        // line wrap.
        EXPECT_LE(shown.size(), 29u) << shown;
    }
    // Without this the test would pass if no status line had been drawn at all.
    EXPECT_GT(statusLines, 2);
}

TEST_F(QuarnXmOutput, PlayStatusLineFollowsAResizedTerminal) {
    // Narrowed while playing, once a line has been shown at the full width: the terminal tells play
    // (SIGWINCH), and the next lines fit the new width.
    const auto result =
        playOnTerminal(song + " --seconds 1.5", "true", 120, untilShown(" / ") + "; stty cols 30");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    std::vector<size_t> widths;
    for (const std::string& line : screenLines(result.out))
        if (line.find(" / ") != std::string::npos)
            widths.push_back(line.substr(0, line.find("\033[K")).size());
    // Also makes sure that the subtraction of 3 below cannot wrap around.
    ASSERT_GT(widths.size(), 4u) << result.out;
    EXPECT_GT(widths.front(), 29u) << "the wide terminal showed the whole line";
    // Lines drawn before the resize are rightly wide, so only the last three are held to the new
    // width.
    for (size_t i = widths.size() - 3; i < widths.size(); ++i) EXPECT_LE(widths[i], 29u) << result.out;
}

TEST_F(QuarnXmOutput, PlayKeysJumpOrdersPauseAndStop) {
    // Right arrow at once: order 1 is heard long before its time (1.92 s) would come.
    const auto jumped = playOnTerminal(song, untilShown(" / ") + "; printf '\\033[C'; " +
                                                 untilShown("order   1/2") + "; printf q");
    ASSERT_EQ(jumped.exitStatus, 0) << jumped.err;
    bool earlyOrder1 = false;
    // rfind with position 0 tests whether the line starts with that clock. One line that pairs
    // such an early clock with order 1 is enough.
    for (const std::string& line : screenLines(jumped.out))
        earlyOrder1 |= (line.rfind("  0:00.", 0) == 0 || line.rfind("  0:01.", 0) == 0) &&
                       line.find("order   1/2") != std::string::npos;
    EXPECT_TRUE(earlyOrder1) << jumped.out;
    EXPECT_EQ(jumped.out.find("  0:02."), std::string::npos) << "q stopped it:\n" << jumped.out;

    // Space holds the heard position until pressed again.
    const auto paused =
        playOnTerminal(song, untilShown(" / ") + "; printf ' '; " + untilShown("(paused)", 4) + "; printf q");
    ASSERT_EQ(paused.exitStatus, 0) << paused.err;
    std::string heldAt;
    int heldLines = 0;
    for (const std::string& line : screenLines(paused.out)) {
        if (line.find("(paused)") == std::string::npos) continue;
        const std::string clock = line.substr(0, line.find(" / "));
        // The first paused clock is the reference, and later ones must equal it.
        if (heldAt.empty()) heldAt = clock;
        EXPECT_EQ(clock, heldAt);
        ++heldLines;
    }
    EXPECT_GT(heldLines, 3) << paused.out;
}

// Plays through the disk driver into file and gives the shell's view: the exit status of play, after
// running then (shell code that may use $pid).
std::string diskPlay(const std::string& arguments, const std::string& file, const std::string& then) {
    // Play runs in the background so that the shell code can signal it through $pid. wait then
    // yields its exit status, which echo turns into text; a test therefore compares standard
    // output with, for instance, "0\n".
    return "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + file + " " + std::string(QUARN_XM_PATH) + " play " +
           arguments + " < /dev/null 2>/dev/null & pid=$!; " + then + "; wait $pid; echo $?";
}

// Opening at the end makes the read position the file size. A missing file gives -1, which fails
// the size comparisons.
long fileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<long>(in.tellg()) : -1;
}

TEST_F(QuarnXmOutput, PlayEndsAtTheSongsEndUnlessToldToLoop) {
    const std::string disk = stem + ".disk";
    // 169,344 frames of four bytes, 677,376 bytes.
    constexpr long SongBytes = 32 * 6 * 882 * 4; // once through, 3.84 s
    const auto once = runCommand(diskPlay(song, disk, "true"));
    EXPECT_EQ(once.out, "0\n");
    EXPECT_GE(fileSize(disk), SongBytes) << "the song was heard to its end";
    // The allowance of three seconds covers the device's own silence and whatever it plays after
    // the song's end.
    EXPECT_LT(fileSize(disk), SongBytes + 3 * 44100 * 4) << "and not much after";

    // --loop goes on past the end until stopped; SIGTERM stops it through the normal end.
    const std::string waitPastEnd = untilShell("[ $(stat -c %s " + disk + " 2>/dev/null || echo 0) -gt " +
                                               std::to_string(SongBytes * 3 / 2) + " ]") +
                                    "; kill -TERM $pid";
    // The same file is used again; the wait ends at one and a half times the song, 1,016,064
    // bytes, which a single pass does not reach.
    const auto looped = runCommand(diskPlay(song + " --loop", disk, waitPastEnd));
    // 128 plus 15, the number of SIGTERM.
    EXPECT_EQ(looped.out, "143\n");
    EXPECT_GT(fileSize(disk), SongBytes * 3 / 2);
    std::remove(disk.c_str());
}

TEST_F(QuarnXmOutput, StopSignalsEndPlayThroughItsNormalEnd) {
    const struct {
        // For play an interrupt is an ordinary way to stop and gives 0. TERM and HUP give 128 plus
        // their number, 143 and 129.
        const char* signal;
        const char* status;
    } cases[] = {{"INT", "0\n"}, {"TERM", "143\n"}, {"HUP", "129\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        const std::string disk = stem + ".disk";
        // Sent once the device plays; an ending other than play's own would give the shell's 128 + N for
        // INT too.
        const auto result = runCommand(diskPlay(
            song + " --loop", disk, untilShell("[ -s " + disk + " ]") + "; kill -" + c.signal + " $pid"));
        EXPECT_EQ(result.out, c.status);
        // Removed in each round, otherwise the next wait would find the old file and send its
        // signal before play is ready.
        std::remove(disk.c_str());
    }
}

TEST_F(QuarnXmOutput, AChosenLengthIsAnnouncedExactlyEvenPastTheScansCap) {
    // An hour asked for is an hour: the note about the scan's 30-minute cap belongs to found lengths only.
    const std::string disk = stem + ".disk";
    const std::string errors = stem + ".err";
    // Standard error goes to a file because the shell has to see the announcement before it stops
    // play. cat then brings it back, so the comparison below covers all that was said.
    const auto result =
        runCommand("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + disk + " " + tool() + "play " + song +
                   " --seconds 3600 < /dev/null 2>" + errors + " & pid=$!; " +
                   untilShell("[ -s " + errors + " ]") + "; kill -INT $pid; wait $pid; cat " + errors);
    EXPECT_EQ(result.out, "Playing " + song + " \"builder song\", 60:00.000\n");
    std::remove(disk.c_str());
    std::remove(errors.c_str());
}

// Asks first for a driver that does not exist, then for a real one that may or may not find a
// sound card on the machine.
TEST_F(QuarnXmOutput, PlayWithoutADeviceFailsWithOneLine) {
    const auto result =
        runCommand("SDL_AUDIODRIVER=no-such-driver " + tool() + "play " + song + " < /dev/null");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "quarn-xm: no audio output device could be opened\n");

    // The audio library's own complaints about missing cards stay back unless asked for.
    const auto quiet =
        runCommand("SDL_AUDIODRIVER=alsa " + tool() + "play " + song + " --seconds 0.1 < /dev/null");
    // Both outcomes are right, depending on the machine, and in both there has to be exactly one
    // line.
    if (quiet.exitStatus == 0) {
        EXPECT_EQ(quiet.err.rfind("Playing ", 0), 0u) << quiet.err; // a machine with a sound card
        EXPECT_EQ(std::count(quiet.err.begin(), quiet.err.end(), '\n'), 1) << quiet.err;
    } else {
        EXPECT_EQ(quiet.exitStatus, 1);
        EXPECT_EQ(quiet.err, "quarn-xm: no audio output device could be opened\n");
    }
    const auto verbose = runCommand("SDL_AUDIODRIVER=alsa " + tool() + "play " + song +
                                    " --seconds 0.1 --verbose < /dev/null");
    // The extra option may add messages but must not change how the run ends, so it is compared
    // with the quiet run and not with a fixed status.
    EXPECT_EQ(verbose.exitStatus, quiet.exitStatus);
    EXPECT_GE(verbose.err.size(), quiet.err.size());
}

// Two channels, each with an instrument of its own, in two different patterns; channelCells picks which
// channels keep their notes, orders the order list.
std::vector<uint8_t> twoChannelSong(std::vector<int> channelCells, std::vector<uint8_t> orders) {
    xmb::Module description;
    // Two patterns of 8 rows at 5292 frames a row make 84,672 frames, 1.92 s, when the order list
    // names both once.
    description.channels = 2;
    description.orders = orders;
    for (int p = 0; p < 2; ++p) {
        xmb::Pattern pattern;
        pattern.rows = 8;
        // Notes fall on rows 0, 2, 4 and 6. The second pattern is an octave higher and the second
        // channel five semitones higher, so a wrong order or channel changes the sound: pattern 1,
        // channel 1, row 6 is note 40 + 12 + 5 + 6 = 63.
        for (int channel : channelCells)
            for (int row = 0; row < 8; row += 2)
                xmb::setCell(pattern, 2, row, channel,
                             {static_cast<uint8_t>(40 + 12 * p + 5 * channel + row),
                              static_cast<uint8_t>(channel + 1), 0, 0, 0});
        description.patterns.push_back(pattern);
    }
    std::vector<int16_t> saw(200), square(150);
    // Rises from -15,000 to 14,850. For the first hundred frames the unsigned subtraction wraps,
    // and the cast to 16 bits brings back the negative value.
    for (size_t i = 0; i < saw.size(); ++i) saw[i] = static_cast<int16_t>(i * 150 - 15000);
    for (size_t i = 0; i < square.size(); ++i) square[i] = static_cast<int16_t>(i < 75 ? 9000 : -9000);
    description.instruments.push_back(xmb::instrumentWith(
        {xmb::Sample{.frames = saw, .sixteenBit = true, .loopType = 1, .loopLength = 200}}));
    description.instruments.push_back(xmb::instrumentWith(
        {xmb::Sample{.frames = square, .sixteenBit = true, .loopType = 1, .loopLength = 150}}));
    return xmb::build(description);
}

// Adds songs built for a single test and renders read back as bytes, so that tests can state that
// two command lines give the same file.
struct QuarnXmRenderForms : QuarnXmOutput {
    // Paths written by songFile, which TearDown deletes.
    std::vector<std::string> made;
    std::string songFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = stem + "_" + name + ".xm";
        // A non-fatal check, because fatal ones cannot be used in a function that returns a value.
        EXPECT_TRUE(xmb::writeFile(path, bytes));
        made.push_back(path);
        return path;
    }
    // The WAV bytes render writes for arguments, through a file.
    std::vector<uint8_t> rendered(const std::string& arguments) {
        // A path apart from wav, removed again before returning, so that one call cannot read the
        // result of another.
        const std::string out = stem + "_render.wav";
        const auto result = runCommand(tool() + "render " + arguments + " -o " + out);
        EXPECT_EQ(result.exitStatus, 0) << arguments << ": " << result.err;
        std::ifstream in(out, std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::remove(out.c_str());
        return bytes;
    }
    void TearDown() override {
        for (const std::string& path : made) std::remove(path.c_str());
        // The override hides the base version, which still has to remove the files made in its
        // SetUp.
        QuarnXmOutput::TearDown();
    }
};

// Skips the 44-byte header and joins byte pairs, low byte first. Left and right alternate, so a
// frame is two values. Input shorter than a header gives an empty result, and an odd last byte is
// ignored.
std::vector<int16_t> samplesOf(const std::vector<uint8_t>& wav) {
    std::vector<int16_t> values;
    for (size_t i = 44; i + 1 < wav.size(); i += 2)
        values.push_back(static_cast<int16_t>(wav[i] | wav[i + 1] << 8));
    return values;
}

// Compares each option with a song that was written the way the option should make it sound, whole
// file against whole file.
TEST_F(QuarnXmRenderForms, MuteSoloAndStartGiveWhatTheSmallerSongsGive) {
    const std::string both = songFile("both", twoChannelSong({0, 1}, {0, 1}));
    const std::string first = songFile("first", twoChannelSong({0}, {0, 1}));
    const std::string second = songFile("second", twoChannelSong({1}, {0, 1}));
    // Starting at order 1 of the list 0, 1 and going round plays patterns 1 and 0, which is this
    // list written out.
    const std::string fromOrder1 = songFile("from1", twoChannelSong({0, 1}, {1, 0}));
    const struct {
        std::string arguments;
        std::string same;
    } cases[] = {
        {both + " --mute 2", first},
        {both + " --solo 1", first},
        {both + " --mute 1", second},
        {both + " --solo 2", second},
        {both + " --mute 1-2", first + " --mute 1"}, // all muted: silence of the same length
        {both + " --start 1", fromOrder1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::vector<uint8_t> asked = rendered(c.arguments);
        // Two failed renders would both be empty and so equal; requiring some length rules that
        // out.
        ASSERT_GT(asked.size(), 44u + 4000);
        EXPECT_TRUE(asked == rendered(c.same));
    }
    const std::vector<uint8_t> full = rendered(both);
    // If the second channel added nothing, the mute and solo cases above would pass without any
    // muting.
    EXPECT_FALSE(full == rendered(first)) << "the second channel is heard when not muted";
    size_t loud = 0;
    // The list form 1,2 has to silence the same channels as the range 1-2 above, down to the last
    // sample.
    for (int16_t value : samplesOf(rendered(both + " --mute 1,2"))) loud += value != 0;
    EXPECT_EQ(loud, 0u);
}

// Checks the gain in both directions: lowered, sample by sample, and raised until it clips,
// through the advice that render prints.
TEST_F(QuarnXmRenderForms, GainScalesEverySampleAndTheSummaryCountsClips) {
    const std::vector<int16_t> plain = samplesOf(rendered(song));
    const std::vector<int16_t> halved = samplesOf(rendered(song + " --gain -6"));
    ASSERT_EQ(plain.size(), halved.size());
    const double factor = std::pow(10.0, -6.0 / 20.0); // 0.501, the -6 dB people take for a half
    size_t heard = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        // A difference of one step is allowed because both renders are rounded to whole 16-bit
        // values.
        ASSERT_LE(std::abs(halved[i] - plain[i] * factor), 1.0) << "sample " << i;
        heard += plain[i] != 0;
    }
    // Silence would satisfy the scaling trivially, so at least a quarter of the values must sound.
    EXPECT_GT(heard, plain.size() / 4);

    const std::string out = stem + "_loud.wav";
    // 24 dB is about sixteen times the amplitude, enough to make this song clip.
    const auto loud = runCommand(tool() + "render " + song + " --gain 24 -o " + out);
    ASSERT_EQ(loud.exitStatus, 0) << loud.err;
    const std::string advice = " dB would avoid clipping)\n";
    ASSERT_NE(loud.out.find(advice), std::string::npos) << loud.out;
    EXPECT_EQ(loud.out.rfind(out + ": 0:03.840, ", 0), 0u) << loud.out;
    // "a gain of " is ten characters long, so this is where the number starts. The fixed advice
    // text ends the output, and what lies between the two is the number.
    const size_t gainAt = loud.out.rfind("a gain of ") + 10;
    const std::string advised = loud.out.substr(gainAt, loud.out.size() - advice.size() - gainAt);
    // The printed number goes back in as the gain, so it must be in a form the option accepts and
    // must really be low enough.
    const auto quiet = runCommand(tool() + "render " + song + " --gain " + advised + " -o " + out);
    EXPECT_EQ(quiet.out, out + ": 0:03.840, no clipped samples\n") << "the advised gain " << advised;
    std::remove(out.c_str());
}

TEST_F(QuarnXmRenderForms, StandardOutputAndRawFilesCarryTheSameFrames) {
    const std::vector<uint8_t> file = rendered(song + " --repeat 1");
    // Passing through cat makes the output a pipe, which cannot be rewound, so the right sizes
    // have to be in the header before the first frame is written. The status below is cat's; the
    // byte comparison is what shows that render succeeded.
    const auto piped = runCommand("(" + tool() + "render " + song + " --repeat 1 -o - | cat)");
    ASSERT_EQ(piped.exitStatus, 0) << piped.err;
    EXPECT_TRUE(std::vector<uint8_t>(piped.out.begin(), piped.out.end()) == file)
        << "a WAV with its sizes on a pipe";
    // 1,354,752 bytes, twice the 677,376 of a single pass.
    EXPECT_EQ(le32(file, 40), 2u * 32 * 6 * 882 * 4) << "--repeat 1: twice through";
    // The summary moves to standard error, since standard output carries the audio.
    EXPECT_NE(piped.err.find("standard output: 0:07.680"), std::string::npos) << piped.err;

    const std::string raw = stem + ".raw";
    ASSERT_EQ(runCommand(tool() + "render " + song + " --repeat 1 -o " + raw).exitStatus, 0);
    std::ifstream in(raw, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A raw file is the WAV without its first 44 bytes.
    EXPECT_TRUE(bytes == std::vector<uint8_t>(file.begin() + 44, file.end())) << "headerless, little-endian";
    std::remove(raw.c_str());
}

// The fade lies inside the song and does not lengthen it, so the faded and plain renders can be
// compared value by value.
TEST_F(QuarnXmRenderForms, FadeEndsInSilenceAndSecondsWin) {
    const std::vector<int16_t> faded = samplesOf(rendered(song + " --fade 1"));
    const std::vector<int16_t> plain = samplesOf(rendered(song));
    ASSERT_EQ(faded.size(), plain.size());
    // One second before the end, counted in values of which a frame has two. The 3.84 s song is
    // long enough for the subtraction.
    const size_t fadeStart = plain.size() - 2 * 44100;
    // Before the fade begins the samples must be untouched, not merely close.
    for (size_t i = 0; i < fadeStart; ++i) ASSERT_EQ(faded[i], plain[i]) << i;
    // In the last tenth of a second a one-second linear fade is down to a tenth or less; the extra
    // 1 below allows for rounding.
    const size_t lastTenth = plain.size() - 2 * 4410;
    for (size_t i = lastTenth; i < plain.size(); ++i)
        ASSERT_LE(std::abs(faded[i]), std::abs(plain[i]) / 10 + 1) << i;
    // Four passes would last over 15 s, but the length asked for decides: 44,100 frames.
    EXPECT_EQ(samplesOf(rendered(song + " --repeat 3 --seconds 1")).size(), 2u * 44100);
}

// Goes through outputs that would overwrite the input, cannot be written or break off midway. Each
// must give one line, and neither the input nor the target's folder may show traces.
TEST_F(QuarnXmRenderForms, OutputsThatWouldLoseDataAreRefusedOrLeftAlone) {
    const std::string link = stem + "_link.wav";
    ASSERT_EQ(symlink(song.c_str(), link.c_str()), 0);
    const std::vector<uint8_t> original = xmb::build(xmb::Module{});
    // A folder of its own, empty at the start, so that whatever is in it at the end was left by
    // render.
    const std::string folder = stem + "_out";
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    // ulimit caps the file size at 40 blocks, far below the 677,420 bytes of the whole WAV, so
    // writing fails partway. /dev/full accepts being opened and then refuses data.
    const struct {
        const char* name;
        std::string command;
        int status;
        std::string says;
    } cases[] = {
        {"the input itself", tool() + "render " + song + " -o " + song, 2, "is the input file"},
        {"the input through a symlink", tool() + "render " + song + " -o " + link, 2, "is the input file"},
        {"an unknown extension", tool() + "render " + song + " -o " + folder + "/x.aiff", 2, "FILE.raw"},
        {"a full device", tool() + "render " + song + " -o /dev/full", 1,
         "cannot write /dev/full: No space left on device"},
        {"a write cut short", "ulimit -f 40; " + tool() + "render " + song + " -o " + folder + "/cut.wav", 1,
         "cannot write " + folder + "/cut.wav: File too large"},
        {"a closed pipe", "(" + tool() + "render " + song + " -o - | true)", 0,
         "cannot write standard output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = runCommand(c.command);
        if (std::string(c.name) != "a closed pipe") { // a pipeline's status is its last command's
            EXPECT_EQ(result.exitStatus, c.status);
        }
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    // With -A the listing includes names that start with a dot, where a temporary file might hide.
    const auto left = runCommand("ls -A " + folder);
    EXPECT_EQ(left.out, "") << "no file, temporary or cut off, is left behind";
    struct stat info {};
    // Had the output been put in place by renaming a file over it, the device would now be a
    // regular file.
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    // lstat looks at the link itself and not at the song it points to, so a link replaced by a
    // file would show.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_TRUE(wavBytesOf(song) == testSongBytes()) << "the input is untouched";
    std::remove(link.c_str());
    rmdir(folder.c_str());
}

// Two commands, five options and five values make fifty runs. The value 1e999 is written as an
// ordinary number but is too large for a double.
TEST_F(QuarnXmRenderForms, EveryNumericOptionRefusesWhatIsNotAFiniteNumber) {
    const char* options[] = {"--seconds", "--fade", "--gain", "--start", "--repeat"};
    for (const char* command : {"render", "play"}) {
        for (const char* option : options) {
            for (const char* value : {"nan", "inf", "-inf", "NaN", "1e999"}) {
                // render needs an output to get as far as checking the value; play takes none.
                const std::string arguments = std::string(command) + " " + song + " " + option + " " + value +
                                              (std::string(command) == "render" ? " -o " + wav : "");
                SCOPED_TRACE(arguments);
                const auto result = runCommand(tool() + arguments + " < /dev/null");
                EXPECT_EQ(result.exitStatus, 2);
                EXPECT_NE(result.err.find(std::string(option) + ": '" + value + "' is not a number from"),
                          std::string::npos)
                    << result.err;
                EXPECT_NE(result.err.find("(see quarn-xm " + std::string(command) + " --help)"),
                          std::string::npos)
                    << result.err;
            }
        }
    }
    // None of the refused renders may have created the output.
    std::ifstream written(wav);
    EXPECT_FALSE(written.good());
}

// Each message has to name the option and, where the song sets the limit, the range that the song
// allows. A seek to 3.84 s is refused because it equals the song's length, which leaves nothing to
// play.
TEST_F(QuarnXmRenderForms, OptionsOutsideTheSongAreUsageErrorsNamingIt) {
    const struct {
        std::string arguments;
        std::string says;
    } cases[] = {
        {" --start 2", "--start: the song has 2 orders, 0 to 1"},
        {" --mute 3", "--mute: the song has channels 1 to 2"},
        {" --solo 1,40", "--solo: '40' in '1,40' is not a channel 1 to 32"},
        {" --mute 1 --solo 2", "--mute excludes --solo"},
        {" --seconds 0.0001", "--seconds: '0.0001' is not a number from 0.001 to 21600"},
        {" --seek 3.84", "--seek: the song lasts 0:03.840"},
        {" --seek 1:75", "--seek: '1:75' is not a time from 0 to 6:00:00 (seconds, or m:ss.sss)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto result = runCommand(tool() + "render " + song + c.arguments + " -o " + wav);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
}

// Stops a render midway with three signals and looks for leftovers.
TEST_F(QuarnXmRenderForms, AStoppedRenderLeavesNothingBehind) {
    const std::string folder = stem + "_stopped";
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    const struct {
        const char* signal;
        // Here an interrupt gives 128 + 2 = 130, unlike play, where it counts as a normal end: a
        // render cut short has not done its work.
        const char* status;
    } cases[] = {{"INT", "130\n"}, {"TERM", "143\n"}, {"HUP", "129\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        // Six hours take far longer to render than the wait for the temporary file.
        const auto result =
            runCommand(tool() + "render " + song + " --seconds 21600 -o " + folder +
                       "/long.wav 2>/dev/null & pid=$!; " + untilShell("[ -n \"$(ls -A " + folder + ")\" ]") +
                       "; kill -" + c.signal + " $pid; wait $pid; echo $?");
        EXPECT_EQ(result.out, c.status);
        EXPECT_EQ(runCommand("ls -A " + folder).out, "");
    }
    rmdir(folder.c_str());
}

// Checks that seeking gives the sound of a full render from that frame on, with notes and effects
// in the state they would have reached.
TEST_F(QuarnXmRenderForms, ASeekRenderIsTheTailOfTheWholeRender) {
    const std::vector<uint8_t> whole = rendered(song);
    ASSERT_GT(whole.size(), 44u);
    const struct {
        const char* seek;
        // Seconds times 44,100, rounded down: 1.234 s is 54,419.4 and starts at frame 54,419. That
        // is 61 ticks of 882 frames and a part of the next.
        int64_t frame;
        int64_t frames; // -1: to the song's end
    } cases[] = {
        {"1.234", 54419, -1},   // inside a tick
        {"0:02.5", 110250, -1}, // minutes and seconds
        {"0.02", 882, -1},      // a tick's edge, inside the first block
        {"1 --seconds 0.5", 44100, 22050},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seek);
        // The seek text may carry a further option, as the last case does with --seconds.
        const std::vector<uint8_t> tail = rendered(song + " --seek " + c.seek);
        ASSERT_GT(tail.size(), 44u);
        // Frames become bytes behind the header: frame 54,419 starts at byte 44 + 217,676 =
        // 217,720.
        const size_t from = 44 + 4 * static_cast<size_t>(c.frame);
        const size_t to = c.frames < 0 ? whole.size() : from + 4 * static_cast<size_t>(c.frames);
        EXPECT_EQ(le32(tail, 40), to - from);
        // The headers differ in their sizes, so only the audio is compared. Both ranges have an
        // end, so a difference in length fails as well.
        EXPECT_TRUE(std::equal(tail.begin() + 44, tail.end(), whole.begin() + static_cast<long>(from),
                               whole.begin() + static_cast<long>(to)))
            << "bit for bit";
    }
}

TEST_F(QuarnXmRenderForms, EverySubcommandNamesAnUnknownOption) {
    for (const char* command : {"info", "render", "play", ""}) {
        SCOPED_TRACE(command);
        // With no subcommand the files are played, so the message must speak of quarn-xm play.
        const std::string name = *command ? std::string("quarn-xm ") + command : "quarn-xm play";
        const auto result = runCommand(tool() + command + " " + song + " -t 5 < /dev/null");
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.err, name + ": unknown option -t (see " + name + " --help)\n");
    }
}

// The names of the files play announced on standard error, in order, and the reasons it gave.
std::vector<std::string> announcedFiles(const std::string& err) {
    std::vector<std::string> said;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Playing ", 0) == 0)
            said.push_back(line.substr(8, line.find(' ', 8) - 8));
        else
            said.push_back("failed: " + line);
    }
    return said;
}

// The broken file stands between two good ones, so the order of the announcements shows that play
// went on after it.
TEST_F(QuarnXmRenderForms, PlayGoesThroughItsFilesAndPassesOverOneThatFails) {
    const std::string other = songFile("other", twoChannelSong({0, 1}, {0, 1}));
    const std::string reason =
        "failed: quarn-xm: '" + notModule +
        "' is not a module this player accepts: not an XM module (no \"Extended Module: \" "
        "signature)";
    // No subcommand is given here, so this also covers the bare form with several files.
    const auto listed = runCommand("SDL_AUDIODRIVER=dummy " + tool() + song + " " + notModule + " " + other +
                                   " --seconds 0.1 < /dev/null");
    EXPECT_EQ(listed.exitStatus, 1) << "one file failed";
    EXPECT_EQ(announcedFiles(listed.err), (std::vector<std::string>{song, reason, other})) << listed.err;
    // The failed file keeps its place in the numbering: the last one is 3 of 3, not 2 of 2.
    EXPECT_NE(listed.err.find("0:00.100 (file 3 of 3)\n"), std::string::npos) << listed.err;

    const auto one = runCommand("SDL_AUDIODRIVER=dummy " + tool() + other + " --seconds 0.1 < /dev/null");
    EXPECT_EQ(one.exitStatus, 0);
    EXPECT_EQ(one.err, "Playing " + other + " \"builder song\", 0:00.100\n") << "no list for one file";

    // Shuffled: each file once, in some order.
    const std::string third = songFile("third", twoChannelSong({1}, {1}));
    const auto shuffled = runCommand("SDL_AUDIODRIVER=dummy " + tool() + "play --shuffle " + song + " " +
                                     other + " " + third + " --seconds 0.05 < /dev/null");
    EXPECT_EQ(shuffled.exitStatus, 0) << shuffled.err;
    std::vector<std::string> played = announcedFiles(shuffled.err);
    // The shuffled order is not known, so both lists are sorted. Equality then means that no file
    // was missed or played twice.
    std::sort(played.begin(), played.end());
    std::vector<std::string> given{song, other, third};
    std::sort(given.begin(), given.end());
    EXPECT_EQ(played, given) << shuffled.err;
}

// Shell code that counts how often log shows text so far.
std::string timesShown(const std::string& log, const std::string& text) {
    // Written as a command substitution, so it can stand inside a shell test or an assignment. The
    // text is matched literally, so dots and brackets need no escaping, but it must not contain a
    // single quote.
    return "$(grep -o -F -- '" + text + "' " + log + " | wc -l)";
}

// Shell code that waits until log shows text at least count times.
std::string waitForScreen(const std::string& log, const std::string& text, int count = 1) {
    // Ends in a semicolon and a space so that the next key command can follow directly.
    return untilShell("[ " + timesShown(log, text) + " -ge " + std::to_string(count) + " ]") + "; ";
}

// Runs play on a pseudo-terminal whose screen also goes to log, so that the keys can wait for what it shows.
testing_support::CommandResult playWatched(const std::string& arguments, const std::string& log,
                                           const std::string& keys, int columns = 120, int rows = 40) {
    const std::string inner = "stty cols " + std::to_string(columns) + " rows " + std::to_string(rows) +
                              "; " + std::string(QUARN_XM_PATH) + " play " + arguments;
    // script copies the terminal to its own output, which becomes the result, and to the log,
    // which the keys read while play is running.
    auto result = runCommand("(" + keys + ") | SDL_AUDIODRIVER=dummy script -qfec '" + inner + "' " + log);
    std::remove(log.c_str());
    return result;
}

TEST_F(QuarnXmRenderForms, PlaylistKeysGoToTheNextAndPreviousFile) {
    const std::string other = songFile("other", twoChannelSong({0, 1}, {0, 1}));
    const std::string log = stem + "_screen.log";
    // n from file 1 meets the broken file 2 and must end up at file 3, and p must pass over it
    // again. File 1 has been announced before, so the last wait asks for a second announcement.
    const std::string keys = waitForScreen(log, "(file 1 of 3)") + "printf n; " +
                             waitForScreen(log, "(file 3 of 3)") + "printf p; " +
                             waitForScreen(log, "(file 1 of 3)", 2) + "printf q";
    // --loop keeps a song from ending by itself, so a change of file can only come from a key.
    const auto result = playWatched(song + " " + notModule + " " + other + " --loop --no-meters", log, keys);
    EXPECT_EQ(result.exitStatus, 1) << "one file failed:\n" << result.out;
    const size_t first = result.out.find("Playing " + song + " \"builder song\" (file 1 of 3)");
    const size_t failure = result.out.find("quarn-xm: '" + notModule + "' is not a module");
    const size_t third = result.out.find("Playing " + other + " \"builder song\" (file 3 of 3)");
    // Searched from the third file's announcement on, so the first one is not found again.
    const size_t again = result.out.find("Playing " + song + " \"builder song\" (file 1 of 3)", third);
    ASSERT_NE(first, std::string::npos) << result.out;
    EXPECT_LT(first, failure);
    EXPECT_LT(failure, third);
    ASSERT_NE(third, std::string::npos) << result.out;
    EXPECT_NE(again, std::string::npos) << "p went back past the file that failed:\n" << result.out;
    // The second search begins one character after the first match; finding nothing means that the
    // reason was printed once.
    EXPECT_EQ(result.out.find("is not a module", result.out.find("is not a module") + 1), std::string::npos)
        << "its reason is said once";
    EXPECT_NE(result.out.find("file 3 of 3    0:0"), std::string::npos) << "the status line names the place";
}

// The clock times the status lines showed, in order.
std::vector<double> statusClocks(const std::string& out) {
    std::vector<double> clocks;
    for (const std::string& line : screenLines(out)) {
        const size_t slash = line.find(" / ");
        // Both marks are required, which leaves out other lines that happen to contain a slash.
        if (slash == std::string::npos || line.find("order") == std::string::npos) continue;
        const std::string clock = line.substr(0, slash);
        const size_t colon = clock.find(':');
        // Minutes times 60 plus seconds, so "  0:11.4" becomes 11.4; stod skips the leading
        // spaces.
        clocks.push_back(std::stod(clock.substr(0, colon)) * 60 + std::stod(clock.substr(colon + 1)));
    }
    return clocks;
}

TEST_F(QuarnXmRenderForms, PlaySeeksAndJumpsTenSecondsBothWays) {
    const std::string log = stem + "_seek.log";
    // The clock has already shown 0:01 at the start, so its count is stored before the jump back,
    // and the last wait asks for more than that.
    const std::string before = "n=" + timesShown(log, "  0:01.") + "; ";
    const std::string keys = waitForScreen(log, "  0:01.") + "printf .; " + waitForScreen(log, "  0:11.") +
                             before + "printf ,; " +
                             untilShell("[ " + timesShown(log, "  0:01.") + " -gt $n ]") + "; printf q";
    // The song lasts 3.84 s; without --loop there would be no position ten seconds further on.
    const auto result = playWatched(song + " --loop --seek 1.5 --no-meters", log, keys);
    ASSERT_EQ(result.exitStatus, 0) << result.out;
    const std::vector<double> clocks = statusClocks(result.out);
    ASSERT_FALSE(clocks.empty()) << result.out;
    // At the seek or up to one 20 ms block before it, as the clock shows tenths.
    EXPECT_GE(clocks.front(), 1.4) << "it starts at the seek";
    EXPECT_LT(clocks.front(), 2.5);
    // Starting from 1.5 s the jump leads to about 11.5 s. The lower bound allows for one block and
    // the rounding to tenths, the upper one for time that passes before the next redraw.
    const auto forward = std::find_if(clocks.begin(), clocks.end(), [](double t) { return t >= 11.4; });
    ASSERT_NE(forward, clocks.end()) << result.out;
    EXPECT_LT(*forward, 13.0) << "ten seconds on";
    // Searched from the jump forward, so clocks from before it cannot be taken for the way back.
    const auto back = std::find_if(forward, clocks.end(), [](double t) { return t < 10.0; });
    ASSERT_NE(back, clocks.end()) << result.out;
    EXPECT_GE(*back, 1.4) << "ten seconds back";
    EXPECT_LT(*back, 3.0);
}

// Meters need both width and height, and can be turned off. Each case removes one of these
// conditions.
TEST_F(QuarnXmRenderForms, MetersShowUnderTheStatusLineWhereThereIsRoom) {
    const struct {
        const char* name;
        std::string options;
        int columns, rows;
        bool meters;
    } cases[] = {
        {"room", "", 60, 30, true},
        {"asked not to", " --no-meters", 60, 30, false},
        {"too few rows", "", 60, 4, false},
        {"too narrow", "", 20, 30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = stem + "_meters.log";
        const auto result = playWatched(song + " --seconds 1" + c.options, log, "true", c.columns, c.rows);
        ASSERT_EQ(result.exitStatus, 0) << result.out;
        int meterLines = 0, sounding = 0;
        for (const std::string& line : screenLines(result.out)) {
            // A meter line starts with its channel number, right-aligned, and a bar; the song has
            // two channels.
            for (const char* label : {"  1 |", "  2 |"}) {
                if (line.rfind(label, 0) != 0) continue;
                ++meterLines;
                sounding += line.find('#') != std::string::npos;
                // Measured up to the first escape sequence, and it must stay below the full width
                // so that the line does not wrap.
                EXPECT_LT(line.substr(0, line.find("\033[")).size(), static_cast<size_t>(c.columns)) << line;
            }
        }
        EXPECT_EQ(meterLines > 0, c.meters) << result.out;
        if (c.meters) {
            // Lines with empty bars would not show that levels reach the display.
            EXPECT_GT(sounding, 0) << "the song is heard in them:\n" << result.out;
        }
    }
}

TEST_F(QuarnXmRenderForms, PlayFromASeekSoundsAsTheRenderFromThere) {
    // play starts on the block the seek falls in (20 ms blocks from the song's start: 49 blocks of 884
    // frames before 1 s), so that every block is mixed as from the start; the render from there is the same.
    const std::string disk = stem + "_seek.disk";
    // One second of seek and 0.8 s of play end at 1.8 s, before the song comes round.
    const std::string song2 = songFile("seek", twoChannelSong({0, 1}, {0, 1})); // 1.92 s, no repeat inside
    const auto played = runCommand("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + disk + " " + tool() + "play " +
                                   song2 + " --seek 1 --seconds 0.8 < /dev/null");
    ASSERT_EQ(played.exitStatus, 0) << played.err;
    // The disk driver's file is bare audio without a header, so positions in it count from byte 0.
    const std::vector<uint8_t> heard = wavBytesOf(disk);
    std::remove(disk.c_str());
    const std::vector<uint8_t> whole = rendered(song2);
    // 49 * 884 is frame 43,316; the next block would start at 44,200, after the 44,100 that was
    // asked for.
    constexpr size_t GridFrame = 49 * 884;
    constexpr size_t Compared = 35280; // 0.8 s: the device may stop anywhere after the end it was asked for
    ASSERT_GE(whole.size(), 44 + 4 * (GridFrame + Compared));
    const std::vector<uint8_t> expected(whole.begin() + 44 + 4 * GridFrame,
                                        whole.begin() + 44 + 4 * (GridFrame + Compared));
    // The disk driver writes some silence of its own before the first frames.
    constexpr long LeadLimit = 65536;
    ASSERT_GT(heard.size(), static_cast<size_t>(LeadLimit));
    // Looks for the first 256 bytes, 64 frames, of the expected audio within the part where the
    // driver's silence may lie. If they are not found, search returns the end of that part.
    const auto start =
        std::search(heard.begin(), heard.begin() + LeadLimit, expected.begin(), expected.begin() + 256);
    ASSERT_NE(start, heard.begin() + LeadLimit) << "what was played starts with the render's frames";
    // A match that does not fall on a whole frame would mean shifted channels or bytes.
    ASSERT_EQ((start - heard.begin()) % 4, 0);
    // The comparison below reads as many bytes as expected holds, so that much must remain after
    // the match.
    ASSERT_GE(heard.end() - start, static_cast<long>(expected.size()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), start)) << "bit for bit";
}

TEST_F(QuarnXmRenderForms, PlayAtAnotherRateSoundsAsTheRenderAtThatRate) {
    // The device opens at the rate asked for and hears what render writes at it, from the first frame.
    const std::string disk = stem + "_rate.disk";
    const std::string song2 = songFile("rate", twoChannelSong({0, 1}, {0, 1}));
    const auto played = runCommand("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + disk + " " + tool() + "play " +
                                   song2 + " --rate 48000 --seconds 0.8 < /dev/null");
    ASSERT_EQ(played.exitStatus, 0) << played.err;
    const std::vector<uint8_t> heard = wavBytesOf(disk);
    std::remove(disk.c_str());
    const std::vector<uint8_t> whole = rendered(song2 + " --rate 48000");
    // 0.8 s at this rate is 38,400 frames of four bytes.
    constexpr size_t Compared = 4 * 38400; // 0.8 s at 48 000 Hz
    ASSERT_GE(whole.size(), 44 + Compared);
    const std::vector<uint8_t> expected(whole.begin() + 44, whole.begin() + 44 + Compared);
    constexpr long LeadLimit = 65536; // the disk driver's own silence before the first frames
    ASSERT_GT(heard.size(), static_cast<size_t>(LeadLimit));
    // The song starts with a note: its first sounding bytes mark where it begins.
    const auto firstSound = std::find_if(expected.begin(), expected.end(), [](uint8_t b) { return b != 0; });
    ASSERT_NE(firstSound, expected.end());
    // Rounded down to the start of its frame: byte 6 gives 4.
    const size_t lead = static_cast<size_t>(firstSound - expected.begin()) / 4 * 4;
    const auto start = std::search(heard.begin(), heard.begin() + LeadLimit, expected.begin() + lead,
                                   expected.begin() + lead + 256);
    ASSERT_NE(start, heard.begin() + LeadLimit) << "what was played holds the render's frames";
    // The compared stretch is shorter by the zeros that were skipped.
    ASSERT_GE(heard.end() - start, static_cast<long>(expected.size() - lead));
    EXPECT_TRUE(std::equal(expected.begin() + lead, expected.end(), start)) << "bit for bit";
}

} // namespace

namespace {

// The habits listeners bring from other players: each a command, its status and what it says.
TEST_F(QuarnXmOutput, HabitsOfOtherPlayersAreKept) {
    const std::string dummy = "SDL_AUDIODRIVER=dummy ";
    const struct {
        const char* name;
        std::string command;
        int status;
        // The two are checked differently: standard output may hold more than the part given,
        // while standard error must match to the last character.
        std::string out; // a part of standard output ("" for none at all)
        std::string err; // all of standard error
    } cases[] = {
        {"a misspelt render", tool() + "rendr " + song + " -o " + wav, 2, "",
         "quarn-xm: 'rendr' is not a subcommand; the nearest is 'render' (see quarn-xm --help)\n"},
        {"a misspelt info", tool() + "inof " + song, 2, "",
         "quarn-xm: 'inof' is not a subcommand; the nearest is 'info' (see quarn-xm --help)\n"},
        {"a misspelt play after -q", tool() + "-q paly " + song, 2, "",
         "quarn-xm: 'paly' is not a subcommand; the nearest is 'play' (see quarn-xm --help)\n"},
        {"a file plays", dummy + tool() + song + " --seconds 0.05", 0, "",
         "Playing " + song + " \"builder song\", 0:00.050\n"},
        {"quiet play", dummy + tool() + "-q " + song + " --seconds 0.05", 0, "", ""},
        {"quiet after play", dummy + tool() + "play " + song + " --seconds 0.05 --quiet", 0, "", ""},
        {"quiet render", tool() + "render -q " + song + " -o " + wav, 0, "", ""},
        {"-V", tool() + "-V", 0, "quarn-xm 1.", ""},
        {"-h of info", tool() + "info -h", 0, "Usage: quarn-xm info", ""},
        {"-h of render", tool() + "render -h", 0, "Usage: quarn-xm render", ""},
        {"the bare form", tool() + "--help", 0, "   or: quarn-xm FILE...", ""},
        {"the exit statuses", tool() + "-h", 0, "Exit status:\n  0         done\n", ""},
        {"play's keys", tool() + "play --help", 0, "  1 ... 9, 0         mute or unmute channel", ""},
        {"the dummy device listed", dummy + tool() + "play --list-devices", 0, "System audio output device\n",
         ""},
        {"a device by name",
         dummy + tool() + "play --device 'System audio output device' -q " + song + " --seconds 0.05", 0, "",
         ""},
        {"no such device", dummy + tool() + "play --device nowhere " + song, 1, "",
         "quarn-xm: no audio output device is named 'nowhere' (see quarn-xm play --list-devices)\n"},
        {"play without a file", tool() + "play", 2, "",
         "quarn-xm play: FILE is required (see quarn-xm play --help)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With no input behind it, a command that wrongly waited for keys would meet the end of
        // the input at once.
        const auto result = runCommand(c.command + " < /dev/null");
        EXPECT_EQ(result.exitStatus, c.status) << result.err;
        if (c.out.empty()) {
            EXPECT_EQ(result.out, "");
        } else {
            EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
        }
        EXPECT_EQ(result.err, c.err);
    }
    // The misspelt command names the same output but stops with a usage error, so a file here
    // comes from the quiet render.
    std::ifstream written(wav);
    EXPECT_TRUE(written.good()) << "the quiet render wrote its file";
}

TEST_F(QuarnXmOutput, LoopListPlaysTheListAgain) {
    // Off a terminal each file is announced once per round: the first one's second announcement is the
    // list come round again.
    const std::string errors = stem + ".list";
    const std::string other = stem + "_other.xm";
    ASSERT_TRUE(xmb::writeFile(other, testSongBytes()));
    // The wait ends at the second announcement of file 1. The status is echoed before the lines
    // are shown, and head limits them to three because play may have gone further before the
    // signal arrived.
    const auto result = runCommand("SDL_AUDIODRIVER=dummy " + tool() + "play --loop-list " + song + " " +
                                   other + " --seconds 0.05 < /dev/null 2>" + errors + " & pid=$!; " +
                                   untilShell("[ $(grep -c 'file 1 of 2' " + errors + ") -ge 2 ]") +
                                   "; kill -INT $pid; wait $pid; echo $?; head -3 " + errors);
    std::remove(errors.c_str());
    std::remove(other.c_str());
    EXPECT_EQ(result.out, "0\nPlaying " + song + " \"builder song\", 0:00.050 (file 1 of 2)\nPlaying " +
                              other + " \"builder song\", 0:00.050 (file 2 of 2)\nPlaying " + song +
                              " \"builder song\", 0:00.050 (file 1 of 2)\n");
}

TEST_F(QuarnXmOutput, PlayKeysShowTheKeysMuteChannelsAndStepOneSecond) {
    // h shows the keys; 2 mutes channel 2 (the status line says so) and 2 again brings it back. Paused, the
    // clock holds, so Shift+Right's step shows as the held clock one second on.
    const std::string pausedLines = "$(grep -o -- '(paused)' \"$shown\" | wc -l)";
    // The key string "2 " unmutes and then pauses. The count is stored just before the step, and
    // more than three further paused redraws are awaited, so that the new clock is certain to be
    // on the screen.
    const std::string keys = untilShown(" / ") + "; printf h; " + untilShown("Keys (on a terminal):") +
                             "; printf 2; " + untilShown("muted 2") + "; printf '2 '; " +
                             untilShown("(paused)", 3) + "; n=" + pausedLines + "; printf '\033[1;2C'; " +
                             untilShell("[ " + pausedLines + " -gt $((n + 3)) ]") + "; printf q";
    const auto result = playOnTerminal(song + " --loop --no-meters", keys);
    ASSERT_EQ(result.exitStatus, 0) << result.out;
    EXPECT_NE(result.out.find("  q, Enter           stop"), std::string::npos) << result.out;
    const std::vector<std::string> lines = screenLines(result.out);
    const auto muted = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("muted 2") != std::string::npos;
    });
    ASSERT_NE(muted, lines.end()) << result.out;
    std::vector<double> held;
    // Starts at the muted line, so the paused lines that follow belong to the time after the
    // second 2.
    for (auto line = muted; line != lines.end(); ++line) {
        if (line->find("(paused)") == std::string::npos) continue;
        EXPECT_EQ(line->find("muted"), std::string::npos) << "the second 2 unmuted it: " << *line;
        const double clock = statusClocks(*line).at(0);
        // Redraws with the same clock are folded into one entry, which leaves one for each
        // position held.
        if (held.empty() || held.back() != clock) held.push_back(clock);
    }
    ASSERT_EQ(held.size(), 2u) << "one held clock before the step, one after:\n" << result.out;
    // The clock shows tenths, so the step can look slightly shorter or longer than a second.
    EXPECT_NEAR(held[1] - held[0], 1.0, 0.15) << result.out;
}

} // namespace
