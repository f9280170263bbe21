#include <gtest/gtest.h>

#include <algorithm>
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
    void SetUp() override {
        xmb::Module m;
        m.name = "Quarn info song";
        m.trackerName = "Builder 1.0";
        m.channels = 8;
        m.orders = {0, 1, 1, 4};
        m.restartPosition = 2;
        m.flags = 0;
        m.speed = 5;
        m.bpm = 140;
        m.patterns.resize(2);
        m.instruments.push_back(xmb::instrumentWith(
            {xmb::Sample{.frames = {1, 2, 3}}, xmb::Sample{.frames = {4, 5}, .sixteenBit = true}}));
        m.instruments.emplace_back();
        good = file("good.xm");
        ASSERT_TRUE(xmb::writeFile(good, xmb::build(m)));
        std::vector<uint8_t> damaged = xmb::build(m);
        damaged[3] = 'x';
        bad = file("damaged.xm");
        ASSERT_TRUE(xmb::writeFile(bad, damaged));
    }
    void TearDown() override {
        std::remove(good.c_str());
        std::remove(bad.c_str());
    }
    static std::string file(const std::string& name) {
        return ::testing::TempDir() + "quarn_xm_" + std::to_string(getpid()) + "_" + name;
    }
    static testing_support::CommandResult xm(const std::string& args) {
        return runCommand(std::string(QUARN_XM_PATH) + " " + args);
    }
    static int lines(const std::string& text) {
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    std::string good, bad;
};

TEST_F(QuarnXmInfo, TextNamesEveryFact) {
    const auto r = xm("info " + good);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* expected :
         {"Title:            Quarn info song\n", "Tracker:          Builder 1.0\n", "Channels:         8\n",
          "Song length:      4\n", "Restart position: 2\n", "Patterns:         2 in the file, 5 slots\n",
          "Instruments:      2\n", "Samples:          2 (5 frames)\n", "Frequency table:  amiga\n",
          "Default speed:    5\n", "Default BPM:      140\n",
          // four orders of 64 rows at speed 5, 787 frames a tick, then the wrap to order 2
          "Duration:         0:22.842\n"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "in:\n" << r.out;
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
    EXPECT_EQ(info["durationFrames"], 4 * 64 * 5 * 787);
}

TEST_F(QuarnXmInfo, SongThatCannotPlayHasNoDuration) {
    xmb::Module m;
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

TEST_F(QuarnXmInfo, FailuresSayOneClearLineAndExitWithTheirStatus) {
    struct Case {
        std::string args;
        int status;
        std::string mentions;
    };
    const Case cases[] = {
        {"info " + bad, 1, "damaged.xm"},
        {"info /nonexistent/quarn/missing.xm", 1, "No such file"},
        {"info /tmp", 1, "cannot read"},
        {"info --bogus " + good, 2, "--bogus"},
        {"info", 2, "FILE"},
        {"", 2, "subcommand"},
        {"frobnicate", 2, "frobnicate"},
    };
    for (const Case& c : cases) {
        const auto r = xm(c.args);
        EXPECT_EQ(r.exitStatus, c.status) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(lines(r.err), 1) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.args << ": " << r.err;
    }
}

TEST_F(QuarnXmInfo, HelpAndVersion) {
    const auto version = xm("--version");
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out.rfind("quarn-xm 1.0.0 (mixer: ", 0), 0u)
        << version.out; // which path: quarn_xm_mixer_tests
    const auto help = xm("--help");
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("info"), std::string::npos);
    const auto infoHelp = xm("info --help");
    EXPECT_EQ(infoHelp.exitStatus, 0);
    EXPECT_NE(infoHelp.out.find("--json"), std::string::npos);
}

} // namespace
