// The commands that only read and write files load no audio or display library: the dynamic loader's own
// account (LD_DEBUG=libs) of every library it starts in the process, counted while the command runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_command.h"

namespace {

using testing_support::runCommand;

constexpr size_t MaxLibraries = 8;

std::string sourceFile(const std::string& path) {
    const char* source = std::getenv("QUARN_SOURCE_DIR");
    return std::string(source ? source : ".") + "/" + path;
}

std::string temporary(const std::string& name) {
    return ::testing::TempDir() + "quarn_libs_" + std::to_string(getpid()) + "_" + name;
}

// The libraries the loader started, as it names them; a sanitizer's runtime is the build's, not the tool's.
std::vector<std::string> librariesStarted(const std::string& loaderLog) {
    std::vector<std::string> libraries;
    std::istringstream lines(loaderLog);
    const std::string marker = "calling init: ";
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(marker);
        if (at == std::string::npos) continue;
        const std::string path = line.substr(at + marker.size());
        const bool sanitizer = path.find("/libasan") != std::string::npos ||
                               path.find("/libubsan") != std::string::npos ||
                               path.find("/libtsan") != std::string::npos;
        if (!sanitizer) libraries.push_back(path);
    }
    return libraries;
}

bool startedOneOf(const std::vector<std::string>& libraries, const std::vector<std::string>& names) {
    for (const std::string& library : libraries)
        for (const std::string& name : names)
            if (library.find(name) != std::string::npos) return true;
    return false;
}

const std::vector<std::string> DeviceLibraries = {"libSDL2", "libasound",  "libpulse", "libX11",
                                                  "libxcb",  "libwayland", "libdecor", "quarn-audio"};

std::string listed(const std::vector<std::string>& libraries) {
    std::string text;
    for (const std::string& library : libraries) text += library + "\n";
    return text;
}

struct FileCommand {
    const char* name;
    std::string command; // a shell command line, run with the loader's account on
};

TEST(SharedLibraries, InfoRenderAndCaptureStartNoDeviceLibraryAndFewLibrariesInAll) {
    const std::string song = sourceFile("assets/music/quarn.xm");
    const std::string wav = temporary("render.wav");
    const std::string capture = temporary("capture.wav");
    const std::vector<FileCommand> commands = {
        {"info", std::string(QUARN_XM_PATH) + " info " + song},
        {"render", std::string(QUARN_XM_PATH) + " render " + song + " -o " + wav + " --seconds 0.001"},
        {"capture", std::string(QUARN_CAPTURE_PATH) + " --frames 1 --wav " + capture},
    };
    for (const FileCommand& command : commands) {
        SCOPED_TRACE(command.name);
        const auto result = runCommand("LD_DEBUG=libs " + command.command + " > /dev/null");
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        const std::vector<std::string> libraries = librariesStarted(result.err);
        // The C library and the loader at the least: an empty account means no account was given.
        EXPECT_TRUE(startedOneOf(libraries, {"/libc.so"})) << result.err;
        EXPECT_LE(libraries.size(), MaxLibraries) << listed(libraries);
        EXPECT_FALSE(startedOneOf(libraries, DeviceLibraries)) << listed(libraries);
    }
    std::remove(wav.c_str());
    std::remove(capture.c_str());
}

TEST(SharedLibraries, PlayOpensTheAudioBackEndOnlyWhenItStarts) {
    if (!QUARN_DEVICE_PLAYS) GTEST_SKIP() << "this build's audio back end does not play by itself";
    const auto result = runCommand("LD_DEBUG=libs " + std::string(QUARN_XM_PATH) + " play " +
                                   sourceFile("assets/music/quarn.xm") + " --seconds 0.01 < /dev/null");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::string> libraries = librariesStarted(result.err);
    EXPECT_TRUE(startedOneOf(libraries, {"/quarn-audio.so"})) << listed(libraries);
}

TEST(SharedLibraries, PlayWithoutItsAudioBackEndSaysSoInOneLine) {
    // The program alone in a folder of its own, its module left behind.
    const std::string folder = temporary("alone");
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "' && cp '" QUARN_XM_PATH "' '" + folder + "/'").c_str()),
              0);
    const auto result = runCommand(folder + "/quarn-xm play " + sourceFile("assets/music/quarn.xm") +
                                   " --seconds 0.01 < /dev/null");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err.rfind("quarn-xm: cannot load the audio back end: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("quarn-audio.so"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    // Commands without a device do not need it.
    const auto info = runCommand(folder + "/quarn-xm info " + sourceFile("assets/music/quarn.xm"));
    EXPECT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}

} // namespace
