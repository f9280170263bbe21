// The real quarn binary, run headless and ended from outside.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "display/bmp_image.h"

namespace {

using Clock = std::chrono::steady_clock;
using Environment = std::vector<std::pair<std::string, std::string>>;

constexpr auto ExitTimeout = std::chrono::seconds(30);
// Late enough for several characters to have scrolled in, even in a slow sanitizer build.
constexpr auto FirstPoke = std::chrono::seconds(3);

std::string buildDir() {
    const char* dir = std::getenv("QUARN_BUILD_DIR");
    return dir != nullptr ? dir : ".";
}

std::string scratchFile(const std::string& name) {
    return testing::TempDir() + "quarn_e2e_" + std::to_string(getpid()) + "_" + name;
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Starts program with the environment changed as given (an empty value unsets), stderr to errorFile.
pid_t spawn(const std::vector<std::string>& argv, const Environment& environment,
            const std::string& errorFile) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    for (const auto& [name, value] : environment) {
        if (value.empty()) {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    if (!errorFile.empty() && freopen(errorFile.c_str(), "w", stderr) == nullptr) _exit(127);
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// The exit status of pid, or -1 when it is still running after timeout (it is then killed).
int waitForExit(pid_t pid, std::chrono::milliseconds timeout, void (*poke)() = nullptr) {
    const auto deadline = Clock::now() + timeout;
    auto nextPoke = Clock::now() + FirstPoke;
    while (Clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        if (poke != nullptr && Clock::now() >= nextPoke) {
            poke();
            nextPoke = Clock::now() + std::chrono::seconds(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

int runToEnd(const std::vector<std::string>& argv, const Environment& environment) {
    return waitForExit(spawn(argv, environment, "/dev/null"), std::chrono::seconds(10));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool onPath(const std::string& program) {
    return runToEnd({"sh", "-c", "command -v " + program + " >/dev/null"}, {}) == 0;
}

// Checks the dumped last frame shows the title, glyphs in the scroller band and smoke along the bottom.
void expectWholeScene(const std::string& dumpFile) {
    const std::string bytes = readFile(dumpFile);
    Rgb565Image frame{};
    ASSERT_TRUE(decodeBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), frame)) << dumpFile;
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    const auto litIn = [&](int32_t y0, int32_t y1) {
        int32_t lit = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = 0; x < 640; ++x) lit += frame.pixels[y * 640 + x] != 0;
        return lit;
    };
    EXPECT_GT(litIn(0, 169), 640 * 169 / 10) << "title";
    EXPECT_GT(litIn(200, 322), 300) << "scroller glyphs";
    EXPECT_GT(litIn(400, 480), 640 * 80 / 4) << "smoke";
}

std::string displayName;

void pressEscape() {
    runToEnd({"xdotool", "key", "Escape"}, {{"DISPLAY", displayName}});
}

TEST(EndToEnd, EscapeKeyUnderXvfbEndsWithExitZeroShowingTheWholeScene) {
    if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
    // A private display number, away from any a desktop or another test run uses.
    int32_t number = 200 + getpid() % 700;
    while (fileExists("/tmp/.X" + std::to_string(number) + "-lock")) ++number;
    displayName = ":" + std::to_string(number);
    const pid_t server =
        spawn({"Xvfb", displayName, "-nolisten", "tcp", "-screen", "0", "800x600x24"}, {}, "/dev/null");
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    for (int i = 0; i < 250 && !fileExists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fileExists(socket)) << "Xvfb did not start";

    const std::string dump = scratchFile("xvfb.bmp");
    const std::string errors = scratchFile("xvfb.err");
    const pid_t intro = spawn({buildDir() + "/intro/quarn"},
                              {{"DISPLAY", displayName},
                               {"SDL_VIDEODRIVER", "x11"},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"QUARN_DUMP_LAST_FRAME", dump}},
                              errors);
    const int status = waitForExit(intro, ExitTimeout, pressEscape);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    EXPECT_EQ(status, 0) << readFile(errors);
    expectWholeScene(dump);
    std::remove(dump.c_str());
    std::remove(errors.c_str());
}

TEST(EndToEnd, TerminationSignalEndsThroughTheNormalShutdown) {
    const std::string dump = scratchFile("term.bmp");
    const pid_t intro = spawn({buildDir() + "/intro/quarn"},
                              {{"DISPLAY", ""},
                               {"SDL_VIDEODRIVER", "offscreen"},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"QUARN_DUMP_LAST_FRAME", dump}},
                              "/dev/null");
    std::this_thread::sleep_for(FirstPoke);
    kill(intro, SIGTERM);
    EXPECT_EQ(waitForExit(intro, ExitTimeout), 0);
    expectWholeScene(dump); // written at shutdown, so the normal shutdown ran
    std::remove(dump.c_str());
}

TEST(EndToEnd, MissingVideoShowsTheFirstErrorAndExitsZero) {
    const std::string errors = scratchFile("novideo.err");
    const pid_t intro =
        spawn({buildDir() + "/intro/quarn", "--ignored", "arguments"},
              {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", "no-such-driver"}}, errors);
    EXPECT_EQ(waitForExit(intro, ExitTimeout), 0);
    const std::string text = readFile(errors);
    EXPECT_NE(text.find("Error; Can't open DirectX 7 or later"), std::string::npos) << text;
    EXPECT_EQ(text.find("640 * 480"), std::string::npos) << text;
    std::remove(errors.c_str());
}

} // namespace
