#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/output/test_song.h"
#include "tests/support/run_command.h"

namespace {

using testing_support::runCommand;

struct QuarnXmOutput : ::testing::Test {
    // CTest runs the cases side by side: every one has files of its own.
    std::string stem = ::testing::TempDir() + "quarn_output_cli_" + std::to_string(getpid());
    std::string song = stem + ".xm";
    std::string wav = stem + ".wav";
    std::string notModule = stem + ".txt";
    void SetUp() override {
        ASSERT_TRUE(xmb::writeFile(song, testSongBytes()));
        ASSERT_TRUE(xmb::writeFile(notModule, {'n', 'o', ' ', 'X', 'M'}));
    }
    void TearDown() override {
        std::remove(song.c_str());
        std::remove(notModule.c_str());
        std::remove(wav.c_str());
    }
    static std::string tool() { return std::string(QUARN_XM_PATH) + " "; }
    std::vector<uint8_t> wavBytes() const {
        std::ifstream in(wav, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST_F(QuarnXmOutput, RenderWritesExactlyTheAskedLength) {
    const struct {
        const char* seconds;
        uint32_t frames;
    } cases[] = {{"1.5", 66150}, {"0.01", 441}, {"2", 88200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const auto result = runCommand(tool() + "render " + song + " -o " + wav + " --seconds " + c.seconds);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "") << "no progress bar off a terminal";
        const std::vector<uint8_t> bytes = wavBytes();
        ASSERT_GE(bytes.size(), 44u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
        EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
        EXPECT_EQ(le32(bytes, 40), c.frames * 4);
        EXPECT_EQ(le32(bytes, 4), 36 + c.frames * 4);
        EXPECT_EQ(bytes.size(), 44u + c.frames * 4);
        size_t nonZero = 0;
        for (size_t i = 44; i < bytes.size(); ++i) nonZero += bytes[i] != 0;
        EXPECT_GT(nonZero, bytes.size() / 4) << "the song is heard";
    }
}

TEST_F(QuarnXmOutput, RenderWithoutALengthWritesAWholeFile) {
    const auto result = runCommand(tool() + "render " + song + " -o " + wav);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<uint8_t> bytes = wavBytes();
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(le32(bytes, 40), bytes.size() - 44);
}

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
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    std::ifstream written(wav);
    EXPECT_FALSE(written.good()) << "no file is left behind by a failed render";
}

TEST_F(QuarnXmOutput, PlayEndsCleanlyOnTheDummyDevice) {
    const struct {
        const char* name;
        std::string command;
    } cases[] = {
        {"a length limit", "SDL_AUDIODRIVER=dummy " + tool() + "play " + song + " --seconds 0.5 < /dev/null"},
        {"Enter", "echo | SDL_AUDIODRIVER=dummy " + tool() + "play " + song},
        {"q", "echo q | SDL_AUDIODRIVER=dummy " + tool() + "play " + song},
        {"the end of the input", "SDL_AUDIODRIVER=dummy " + tool() + "play " + song + " < /dev/null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = runCommand(c.command);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(QuarnXmOutput, PlayShowsTheHeardPosition) {
    const auto result =
        runCommand("SDL_AUDIODRIVER=dummy " + tool() + "play " + song + " --seconds 3 < /dev/null");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // 16 rows at speed 6 and 125 BPM last 1.92 s: the second order is heard after that.
    EXPECT_NE(result.out.find("order   0/2  row   0  speed  6  bpm 125"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("order   1/2"), std::string::npos) << result.out;
    // Beside the elapsed time: the song once through, 32 rows of 6 ticks of 882 frames.
    EXPECT_NE(result.out.find(" /   0:03.8  order"), std::string::npos) << result.out;
}

TEST_F(QuarnXmOutput, PlayWithoutADeviceFailsWithOneLine) {
    const auto result =
        runCommand("SDL_AUDIODRIVER=no-such-driver " + tool() + "play " + song + " < /dev/null");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "quarn-xm: no audio output device could be opened\n");
}

} // namespace
