/*
 * Runs the quarn-xm program on small XM modules built in memory and checks what its info
 * subcommand prints, as text and as JSON, together with exit statuses, error lines and the length
 * of one rendered song. The fixture writes one valid module and one with a spoilt header before
 * each test and deletes both afterwards. Tests that need another song build it, write it under a
 * path from the same helper and remove it themselves. Many expected numbers follow from the
 * settings of the fixture's song, so changing that song means working out the expectations of
 * several tests again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/run_command.h"
#include "tests/support/xm_builder.h"

namespace {

using testing_support::runCommand;

class QuarnXmInfo : public ::testing::Test {
  protected:
    // A failed ASSERT here makes GoogleTest skip the test body but still call TearDown. A path
    // that is still empty or was never written then only makes std::remove fail, and that result
    // is ignored.
    void SetUp() override {
        xmb::Module m;
        m.name = "Quarn info song";
        m.trackerName = "Builder 1.0";
        m.channels = 8;
        // Order 4 names a pattern beyond the two stored ones, so the file holds 2 patterns while
        // the order list needs slots 0 to 4, which makes 5. The repeated 1 keeps the song length
        // of 4 orders apart from the 3 distinct patterns it names.
        m.orders = {0, 1, 1, 4};
        m.restartPosition = 2;
        m.flags = 0;
        m.speed = 5;
        m.bpm = 140;
        m.patterns.resize(2);
        // The two samples differ in width, loop, volume and pitch so that swapped or shared fields
        // show up. The kick's loop starts at frame 1 and runs 2 frames, ending exactly at the
        // sample's 3 frames. The escaped bytes in the names are code page 437 characters outside
        // plain ASCII text, which info has to print as UTF-8.
        m.instruments.push_back(
            xmb::instrumentWith({xmb::Sample{.frames = {1, 2, 3},
                                             .loopType = 1,
                                             .loopStart = 1,
                                             .loopLength = 2,
                                             .volume = 40,
                                             .finetune = -16,
                                             .relativeNote = 12,
                                             .name = "kick \x84\x94"},
                                 xmb::Sample{.frames = {4, 5}, .sixteenBit = true, .name = "bass\x01"}}));
        m.instruments.back().name = "Greets to \x8e\x99 and \xb0";
        // An instrument with a name but no samples: it counts as an instrument, adds nothing to
        // the sample totals and gives an empty sample list in JSON.
        m.instruments.emplace_back();
        m.instruments.back().name = "second";
        good = file("good.xm");
        ASSERT_TRUE(xmb::writeFile(good, xmb::build(m)));
        std::vector<uint8_t> damaged = xmb::build(m);
        // An XM file opens with a fixed signature text, and byte 3 lies inside it. The rest of the
        // module stays intact, so the signature alone is the reason for refusing the file.
        damaged[3] = 'x';
        bad = file("damaged.xm");
        ASSERT_TRUE(xmb::writeFile(bad, damaged));
    }
    void TearDown() override {
        std::remove(good.c_str());
        std::remove(bad.c_str());
    }
    // The process id keeps test processes that run side by side from overwriting or deleting each
    // other's files. Within one process the same name gives the same path again, so a test must
    // pick a name other than the fixture's two.
    static std::string file(const std::string& name) {
        return ::testing::TempDir() + "quarn_xm_" + std::to_string(getpid()) + "_" + name;
    }
    static testing_support::CommandResult xm(const std::string& args) {
        return runCommand(std::string(QUARN_XM_PATH) + " " + args);
    }
    // Counts newline characters, not pieces of text: a message without a final newline counts as
    // 0, so an expected count of 1 also demands that the line is ended.
    static int lines(const std::string& text) {
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    std::string good, bad;
};

TEST_F(QuarnXmInfo, TextNamesEveryFact) {
    const auto r = xm("info " + good);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The duration is 4 x 64 x 5 x 787 = 1007360 frames, or 22.8426 seconds at 44100 frames a
    // second; the expected .842 shows that milliseconds are cut off, not rounded. The 787 comes
    // from 44100 x 2.5 / 140 = 787.5 with its fraction dropped. Each expected string runs to its
    // newline, so extra text at the end of a line fails too.
    for (const char* expected :
         {"Title:            Quarn info song\n", "Tracker:          Builder 1.0 (format 1.04)\n",
          "Channels:         8\n", "Song length:      4 orders\n", "Restart position: 2\n",
          "Orders:           0 1 1 4\n",
          "Patterns:         2 in the file, 5 slots (the file's and those the order list names)\n",
          "Instruments:      2\n", "Samples:          2 (5 frames)\n", "Frequency table:  amiga\n",
          "Default speed:    5\n", "Default BPM:      140\n",
          // four orders of 64 rows at speed 5, 787 frames a tick, then the wrap to order 2
          "Duration:         0:22.842\n",
          // instrument names, 1-based as trackers number them, bytes decoded as code page 437
          "  1  Greets to ÄÖ and ░\n", "  2  second\n"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "in:\n" << r.out;
    EXPECT_EQ(r.out.find("kick"), std::string::npos) << "sample lines only with --samples:\n" << r.out;
}

TEST_F(QuarnXmInfo, SamplesListingGivesEverySampleItsFacts) {
    // Both spellings of the option must give the same listing.
    for (const char* flag : {"--samples", "-v"}) {
        const auto r = xm(std::string("info ") + flag + " " + good);
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        // The positions serve to compare order. If this heading is missing, find gives npos, the
        // largest size_t, and the comparison with the kick's position fails.
        const size_t first = r.out.find("  1  Greets");
        const size_t kick =
            r.out.find("      3 frames   8-bit  loop forward  1+2  vol 40  fine  -16  rel  12  kick äö\n");
        // The bass sets no loop, volume or pitch in the fixture, so this line shows the values a
        // sample gets when the builder is left to its defaults.
        const size_t bass =
            r.out.find("      2 frames  16-bit  loop none     vol 64  fine    0  rel   0  bass☺\n");
        const size_t second = r.out.find("  2  second\n");
        EXPECT_NE(kick, std::string::npos) << r.out;
        EXPECT_NE(bass, std::string::npos) << r.out;
        // Each sample under its own instrument.
        EXPECT_LT(first, kick);
        EXPECT_LT(kick, bass);
        EXPECT_LT(bass, second);
    }
}

TEST_F(QuarnXmInfo, BlankInstrumentsAtTheEndAreLeftOutOfTheText) {
    // Six names among 80 instruments, as a tracker saves them: a blank one between names stays, those
    // after the last name go; with --samples an unnamed instrument that holds frames still counts.
    xmb::Module m;
    m.patterns.resize(1);
    for (int i = 0; i < 80; ++i) m.instruments.emplace_back().name = "";
    // The indexes count from 0 and the printed numbers from 1: index 3 is left blank and prints as
    // number 4 between names, while index 6 is the last named one and prints as 7.
    for (int i : {0, 1, 2, 4, 5, 6})
        m.instruments[static_cast<size_t>(i)].name = "line " + std::to_string(i + 1);
    // Index 9 prints as number 10. It has frames but no name, so it moves the end of the list from
    // 7 to 10 only when samples are listed.
    m.instruments[9] = xmb::instrumentWith({xmb::Sample{.frames = {1, 2, 3, 4}, .name = ""}});
    m.instruments[9].name = "";
    const std::string path = file("blank.xm");
    ASSERT_TRUE(xmb::writeFile(path, xmb::build(m)));
    const struct {
        const char* flags;
        int lastShown;
    } cases[] = {{"", 7}, {"--samples ", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        const auto r = xm(std::string("info ") + c.flags + path);
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_NE(r.out.find("Instruments:      80\n"), std::string::npos) << "the count stays:\n" << r.out;
        EXPECT_NE(r.out.find("\n  4  \n"), std::string::npos) << "a blank between names stays:\n" << r.out;
        char last[16], next[16];
        // Builds the start of a list line with the number padded to three places, such as a
        // newline and "  7  " or " 10  ". The leading newline ties the match to the start of a
        // line, so the same digits elsewhere in the output do not count.
        std::snprintf(last, sizeof last, "\n%3d  ", c.lastShown);
        std::snprintf(next, sizeof next, "\n%3d  ", c.lastShown + 1);
        EXPECT_NE(r.out.find(last), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(next), std::string::npos) << r.out;
    }
    const auto json = xm("info --json " + path);
    std::remove(path.c_str());
    EXPECT_EQ(nlohmann::json::parse(json.out)["instrumentList"].size(), 80u) << "JSON keeps every instrument";
}

TEST_F(QuarnXmInfo, JsonCarriesNamesOrdersAndSamples) {
    const auto r = xm("info --json " + good);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const nlohmann::json info = nlohmann::json::parse(r.out);
    EXPECT_EQ(info["formatVersion"], "1.04");
    EXPECT_EQ(info["orders"], nlohmann::json::parse("[0, 1, 1, 4]"));
    const nlohmann::json& instruments = info["instrumentList"];
    ASSERT_EQ(instruments.size(), 2u);
    EXPECT_EQ(instruments[0]["number"], 1);
    EXPECT_EQ(instruments[0]["name"], "Greets to ÄÖ and ░");
    EXPECT_EQ(instruments[1]["name"], "second");
    // An instrument without samples still carries the list, with nothing in it.
    EXPECT_EQ(instruments[1]["samples"].size(), 0u);
    ASSERT_EQ(instruments[0]["samples"].size(), 2u);
    const nlohmann::json& kick = instruments[0]["samples"][0];
    EXPECT_EQ(kick["name"], "kick äö");
    EXPECT_EQ(kick["length"], 3);
    EXPECT_EQ(kick["loop"], "forward");
    EXPECT_EQ(kick["loopStart"], 1);
    EXPECT_EQ(kick["loopLength"], 2);
    EXPECT_EQ(kick["volume"], 40);
    EXPECT_EQ(kick["finetune"], -16);
    EXPECT_EQ(kick["relativeNote"], 12);
    EXPECT_EQ(kick["bits"], 8);
    const nlohmann::json& bass = instruments[0]["samples"][1];
    EXPECT_EQ(bass["name"], "bass☺");
    EXPECT_EQ(bass["bits"], 16);
    EXPECT_EQ(bass["loop"], "none");
}

TEST_F(QuarnXmInfo, NamesOfALaterInstrumentAreFoundPastEarlierSampleData) {
    // Packed pattern cells and sample data of both widths lie between the names: a walk that measured
    // any of them wrongly would read the second instrument's name from the wrong bytes.
    xmb::Module m;
    m.patterns.resize(1);
    // The two cells leave different fields at zero, and XM packing can omit such fields, so the
    // cells need not take the same number of bytes. A reader has to go by the stored sizes to get
    // past the pattern.
    xmb::setCell(m.patterns[0], m.channels, 3, 1, {49, 1, 0, 0x0F, 3});
    xmb::setCell(m.patterns[0], m.channels, 9, 2, {50, 2, 32, 0, 0});
    // The data of these samples takes 37 bytes at 8 bits and 3 x 2 = 6 bytes at 16 bits, 43 in
    // all. A walk that counted frames instead of bytes would move 40 and land 3 bytes short of the
    // next instrument.
    m.instruments.push_back(xmb::instrumentWith({xmb::Sample{.frames = std::vector<int16_t>(37, 5)},
                                                 xmb::Sample{.frames = {1, 2, 3}, .sixteenBit = true}}));
    m.instruments.back().name = "first";
    m.instruments.push_back(xmb::instrumentWith({xmb::Sample{.frames = {9}, .name = "last sample"}}));
    m.instruments.back().name = "after the data";
    const std::string path = file("walk.xm");
    ASSERT_TRUE(xmb::writeFile(path, xmb::build(m)));
    const auto r = xm("info --json " + path);
    std::remove(path.c_str());
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const nlohmann::json info = nlohmann::json::parse(r.out);
    EXPECT_EQ(info["instrumentList"][1]["name"], "after the data");
    EXPECT_EQ(info["instrumentList"][1]["samples"][0]["name"], "last sample");
}

TEST_F(QuarnXmInfo, JsonIsOneObjectWithTheSameFacts) {
    const auto r = xm("info --json " + good);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const nlohmann::json info = nlohmann::json::parse(r.out);
    EXPECT_EQ(info["title"], "Quarn info song");
    EXPECT_EQ(info["tracker"], "Builder 1.0");
    EXPECT_EQ(info["channels"], 8);
    EXPECT_EQ(info["songLength"], 4);
    EXPECT_EQ(info["restartPosition"], 2);
    EXPECT_EQ(info["patternsInFile"], 2);
    EXPECT_EQ(info["patternSlots"], 5);
    EXPECT_EQ(info["instruments"], 2);
    EXPECT_EQ(info["samples"], 2);
    EXPECT_EQ(info["sampleFrames"], 5);
    EXPECT_EQ(info["frequencyTable"], "amiga");
    EXPECT_EQ(info["defaultSpeed"], 5);
    EXPECT_EQ(info["defaultBpm"], 140);
    EXPECT_EQ(info["playable"], true);
    // Kept as a product of orders, rows, ticks and frames a tick, so that a changed speed or tempo
    // in the fixture shows which factor to change.
    EXPECT_EQ(info["durationFrames"], 4 * 64 * 5 * 787);
}

// Two E6y in one channel share its loop count, so rows 0 to 2 go round for ever: the song's length is the
// part before its state of play repeats (rows 0, 1, 0, 1, 2 at speed 6, 882 frames a tick), and render
// ends there as it ends at any song's end.
TEST_F(QuarnXmInfo, ASongThatLoopsForeverIsToldAndEndsWhereItRepeats) {
    xmb::Module m;
    m.channels = 2;
    m.patterns.push_back(xmb::Pattern{.rows = 4, .cells = {}});
    // With the loop start at row 0, row 1 sets the count to 1 and jumps back; on the second pass
    // it drops to 0 and play reaches row 2, which sets it to 1 and jumps back again. Row 0 with
    // count 1 has occurred before, so the state repeats after 5 rows and row 3 is never played.
    xmb::setCell(m.patterns[0], m.channels, 1, 0, {0, 0, 0, 0xE, 0x61});
    xmb::setCell(m.patterns[0], m.channels, 2, 0, {0, 0, 0, 0xE, 0x61});
    const std::string endless = file("endless.xm");
    const std::string raw = file("endless.raw");
    ASSERT_TRUE(xmb::writeFile(endless, xmb::build(m)));
    const auto text = xm("info " + endless);
    const auto json = xm("info --json " + endless);
    const auto rendered = xm("render " + endless + " -o " + raw);
    // Opening at the end makes tellg give the file's size. If render wrote no file, tellg gives
    // -1, which cannot equal the expected size.
    std::ifstream in(raw, std::ios::binary | std::ios::ate);
    const auto rawBytes = static_cast<long>(in.tellg());
    // Removed before the first check on the results, because a failed ASSERT leaves the test at
    // once and would leave the files behind.
    std::remove(endless.c_str());
    std::remove(raw.c_str());
    // 5 rows x 6 ticks x 882 frames = 26460, which is 0.600 seconds at 44100 frames a second. The
    // raw output takes 4 bytes a frame, so the rendered file must hold 105840 bytes.
    constexpr int64_t Frames = 5 * 6 * 882;
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find("Duration:         0:00.600, then it loops forever\n"), std::string::npos)
        << text.out;
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    const nlohmann::json info = nlohmann::json::parse(json.out);
    EXPECT_EQ(info["durationFrames"], Frames);
    EXPECT_EQ(info["loopsForever"], true);
    ASSERT_EQ(rendered.exitStatus, 0) << rendered.err;
    EXPECT_EQ(rawBytes, Frames * 4);

    // The fixture's song restarts at order 2 after its last order. Such a wrap counts as the end,
    // unlike a loop inside the song that never lets play reach it.
    const auto restarting = xm("info --json " + good);
    ASSERT_EQ(restarting.exitStatus, 0) << restarting.err;
    EXPECT_EQ(nlohmann::json::parse(restarting.out)["loopsForever"], false) << "a song that wraps ends";
}

TEST_F(QuarnXmInfo, SongThatCannotPlayHasNoDuration) {
    xmb::Module m;
    // A tempo of 0 gives a tick no length, so no duration can be worked out. Info still succeeds
    // with status 0, since the file itself can be read.
    m.bpm = 0;
    m.patterns.resize(1);
    const std::string still = file("still.xm");
    ASSERT_TRUE(xmb::writeFile(still, xmb::build(m)));
    const auto text = xm("info " + still);
    const auto json = xm("info --json " + still);
    std::remove(still.c_str());
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find("Duration:         none: the song cannot play"), std::string::npos) << text.out;
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    const nlohmann::json info = nlohmann::json::parse(json.out);
    EXPECT_EQ(info["playable"], false);
    EXPECT_EQ(info["durationFrames"], 0);
}

// A file cut inside its sample data loads with what is there, and info says what is missing.
TEST_F(QuarnXmInfo, AModuleCutInItsSampleDataIsToldCutShort) {
    xmb::Module m;
    m.patterns.resize(1);
    m.instruments.push_back(
        xmb::instrumentWith({xmb::Sample{.frames = std::vector<int16_t>(100, 7), .sixteenBit = true}}));
    const std::vector<uint8_t> whole = xmb::build(m);
    const std::string cut = file("cut.xm");
    // The sample holds 100 frames of 2 bytes, and its data closes the file. Cutting 50 of those
    // 200 bytes leaves 150, which is 75 whole frames.
    ASSERT_TRUE(xmb::writeFile(cut, std::vector<uint8_t>(whole.begin(), whole.end() - 50)));
    const auto text = xm("info " + cut);
    const auto json = xm("info --json " + cut);
    const auto wholeText = xm("info " + good);
    std::remove(cut.c_str());
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find("Samples:          1 (75 frames); cut short: 50 bytes of sample data missing"),
              std::string::npos)
        << text.out;
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out)["missingSampleBytes"], 50);
    EXPECT_EQ(wholeText.out.find("cut short"), std::string::npos) << wholeText.out;
}

TEST_F(QuarnXmInfo, FailuresSayOneClearLineAndExitWithTheirStatus) {
    struct Case {
        std::string args;
        int status;
        std::string mentions;
    };
    // Status 1 stands for a file that cannot be opened, read or accepted, and status 2 for a wrong
    // command line. The bogus option appears twice because its single error line must both name
    // the option and point to the help.
    const Case cases[] = {
        {"info " + bad, 1, "damaged.xm"},
        {"info /nonexistent/quarn/missing.xm", 1, "No such file"},
        {"info /tmp", 1, "cannot read"},
        {"info --bogus " + good, 2, "--bogus"},
        {"info", 2, "FILE"},
        {"info -dash.xm", 2, "'--'"},
        {"info --bogus " + good, 2, "quarn-xm info --help"},
        {"", 2, "subcommand"},
        {"frobnicate", 1, "cannot open frobnicate"}, // a word that names no subcommand is a file to play
    };
    for (const Case& c : cases) {
        const auto r = xm(c.args);
        EXPECT_EQ(r.exitStatus, c.status) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(lines(r.err), 1) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.args << ": " << r.err;
    }
}

TEST_F(QuarnXmInfo, SeveralFilesComeInTheirOrderAndAFailureDoesNotStopTheRest) {
    // A second song that differs from the first, so that the order shows.
    xmb::Module other;
    other.name = "Other song";
    other.channels = 2;
    const std::string second = file("second.xm");
    ASSERT_TRUE(xmb::writeFile(second, xmb::build(other)));
    // The damaged file stands between the two good ones, so output for the last one proves that
    // the run went on after the failure.
    const auto text = xm("info " + second + " " + bad + " " + good);
    const auto json = xm("info --json " + second + " " + bad + " " + good);
    std::remove(second.c_str());

    EXPECT_EQ(text.exitStatus, 1) << "one file failed";
    EXPECT_EQ(lines(text.err), 1) << text.err;
    EXPECT_NE(text.err.find("damaged.xm"), std::string::npos) << text.err;
    const size_t secondHeading = text.out.find("==> " + second + " <==\nTitle:            Other song\n");
    // The two newlines in front require a blank line between one file's text and the next heading.
    const size_t goodHeading = text.out.find("\n\n==> " + good + " <==\nTitle:            Quarn info song\n");
    ASSERT_NE(secondHeading, std::string::npos) << text.out;
    ASSERT_NE(goodHeading, std::string::npos) << text.out;
    EXPECT_EQ(secondHeading, 0u) << "the first heading opens the output";
    EXPECT_LT(secondHeading, goodHeading);
    EXPECT_EQ(text.out.find("damaged.xm"), std::string::npos) << "no heading for a file that failed";

    EXPECT_EQ(json.exitStatus, 1);
    EXPECT_EQ(lines(json.err), 1) << json.err;
    // This has to hold before the output is split: without a newline, find would give npos and the
    // second substr would start in the wrong place.
    ASSERT_EQ(lines(json.out), 2) << "one object a line:\n" << json.out;
    const std::string firstLine = json.out.substr(0, json.out.find('\n'));
    const std::string secondLine = json.out.substr(firstLine.size() + 1);
    const nlohmann::json a = nlohmann::json::parse(firstLine);
    const nlohmann::json b = nlohmann::json::parse(secondLine);
    EXPECT_EQ(a["file"], second);
    EXPECT_EQ(a["title"], "Other song");
    EXPECT_EQ(b["file"], good);
    EXPECT_EQ(b["channels"], 8);

    const auto one = xm("info --json " + good);
    ASSERT_EQ(one.exitStatus, 0);
    EXPECT_GT(lines(one.out), 1) << "one file keeps the indented form";
    // Both forms must hold the same object, the file name included; only the layout depends on how
    // many files are given.
    EXPECT_EQ(nlohmann::json::parse(one.out), b);
}

TEST_F(QuarnXmInfo, AFileNameThatIsNotUtf8StillGivesJson) {
    const std::string latin1 = file("caf\xe9.xm"); // as an old DOS or Latin-1 file system names it
    ASSERT_EQ(std::rename(good.c_str(), latin1.c_str()), 0);
    // The same file is named twice to get one object a line. With a single file the JSON is
    // indented, and its first line alone could not be parsed.
    const auto json = xm("info --json '" + latin1 + "' '" + latin1 + "'");
    // Renamed back before any check can leave the test, so that TearDown finds the file under its
    // usual name.
    std::rename(latin1.c_str(), good.c_str());
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    const nlohmann::json info = nlohmann::json::parse(json.out.substr(0, json.out.find('\n')));
    const std::string named = info["file"];
    // Dropping 4 bytes removes the stray byte and ".xm"; the replacement character, three bytes in
    // UTF-8, and the extension are then put back.
    EXPECT_EQ(named, latin1.substr(0, latin1.size() - 4) + "\xEF\xBF\xBD.xm") << "U+FFFD for the stray byte";
}

TEST_F(QuarnXmInfo, HelpAndVersion) {
    const auto version = xm("--version");
    EXPECT_EQ(version.exitStatus, 0);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the output and leaves the mixer's name open.
    EXPECT_EQ(version.out.rfind("quarn-xm 1.1.0 (mixer: ", 0), 0u)
        << version.out; // which path: quarn_xm_mixer_tests
    const auto help = xm("--help");
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("info"), std::string::npos);
    const auto infoHelp = xm("info --help");
    EXPECT_EQ(infoHelp.exitStatus, 0);
    EXPECT_NE(infoHelp.out.find("--json"), std::string::npos);
}

} // namespace
