// The real quarn binary, run headless and ended from outside.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"
#include "display/bmp_image.h"
#include "intro/frame_report.h"
#include "intro/music.h"
#include "tests/support/frame_report_pipe.h"
#include "tests/support/run_command.h"
#include "tests/support/spawned_child.h"

namespace {

using testing_support::Clock;
using testing_support::Environment;
using testing_support::FrameReportPipe;
using testing_support::RunningChild;
using testing_support::spawn;

// Enough for several characters to have scrolled in, and for the smoke to have risen.
constexpr int64_t FramesBeforePoke = 300;
// Enough for the window to be up and the first frames shown.
constexpr int64_t FramesBeforeScreenshot = 100;

std::string buildDir() {
    const char* dir = std::getenv("QUARN_BUILD_DIR");
    return dir != nullptr ? dir : ".";
}

std::string scratchFile(const std::string& name) {
    return testing::TempDir() + "quarn_e2e_" + std::to_string(getpid()) + "_" + name;
}

int runToEnd(const std::vector<std::string>& argv, const Environment& environment) {
    return RunningChild{spawn(argv, environment, "/dev/null")}.waitForExit();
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

// Starts Xvfb with one screen of the given size (as "WxHxD") and names its display in displayName; no window
// manager runs on it. Xvfb picks a free display number itself and reports it once it accepts clients, so
// parallel test runs cannot race for a number and a loaded machine only makes the wait longer.
pid_t startXvfb(const std::string& screen) {
    constexpr auto StartTimeout = std::chrono::seconds(30);
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t server = fork();
    if (server == 0) {
        close(ready[0]);
        if (freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
        const std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    const auto deadline = Clock::now() + StartTimeout;
    while (server > 0 && Clock::now() < deadline && number.find('\n') == std::string::npos) {
        pollfd wait{ready[0], POLLIN, 0};
        if (poll(&wait, 1, 100) <= 0) continue;
        char chunk[16];
        const ssize_t got = read(ready[0], chunk, sizeof chunk);
        if (got <= 0) break;
        number.append(chunk, static_cast<size_t>(got));
    }
    close(ready[0]);
    if (number.find('\n') == std::string::npos) {
        if (server > 0) {
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
        }
        return -1;
    }
    displayName = ":" + number.substr(0, number.find('\n'));
    return server;
}

// Sends Escape once the intro has drawn enough, and again at each further report: a key that arrives
// before the window has the keyboard is lost. The exit status of the intro.
int pressEscapeUntilItEnds(RunningChild& intro, FrameReportPipe& report, int64_t afterFrames) {
    if (!report.waitForFrames(afterFrames)) return intro.waitForExit(std::chrono::milliseconds(0));
    do {
        pressEscape();
    } while (report.next());
    return intro.waitForExit();
}

// Ends the X server started by startXvfb when the test ends.
struct XServer {
    pid_t pid;
    ~XServer() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

// Starts the intro on the X server startXvfb started, reporting its frames, dumping its last frame.
pid_t startIntroOnXvfb(FrameReportPipe& report, const std::string& dump, const std::string& errors) {
    const pid_t intro = spawn({buildDir() + "/intro/quarn"},
                              {{"DISPLAY", displayName},
                               {"SDL_VIDEODRIVER", "x11"},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"QUARN_DUMP_LAST_FRAME", dump},
                               report.variable()},
                              errors);
    report.closeWriteEnd();
    return intro;
}

TEST(EndToEnd, EscapeKeyUnderXvfbEndsWithExitZeroShowingTheWholeScene) {
    if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
    const XServer server{startXvfb("800x600x24")};
    ASSERT_GT(server.pid, 0) << "Xvfb did not start";

    const std::string dump = scratchFile("xvfb.bmp");
    const std::string errors = scratchFile("xvfb.err");
    FrameReportPipe report;
    RunningChild intro{startIntroOnXvfb(report, dump, errors)};
    EXPECT_EQ(pressEscapeUntilItEnds(intro, report, FramesBeforePoke), 0) << readFile(errors);
    EXPECT_GE(report.frames, FramesBeforePoke);
    expectWholeScene(dump);
    std::remove(dump.c_str());
    std::remove(errors.c_str());
}

// The X server going away mid-run ends the intro through its normal shutdown (the last frame is still
// dumped), as a failure, with one line that names the display.
TEST(EndToEnd, ALostXServerEndsThroughTheNormalShutdownWithExitOne) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb missing";
    XServer server{startXvfb("800x600x24")};
    ASSERT_GT(server.pid, 0) << "Xvfb did not start";

    const std::string dump = scratchFile("lost.bmp");
    const std::string errors = scratchFile("lost.err");
    FrameReportPipe report;
    RunningChild intro{startIntroOnXvfb(report, dump, errors)};
    ASSERT_TRUE(report.waitForFrames(FramesBeforePoke)) << readFile(errors);
    kill(server.pid, SIGKILL);
    waitpid(server.pid, nullptr, 0);
    server.pid = -1;
    EXPECT_EQ(intro.waitForExit(), 1);
    EXPECT_EQ(readFile(errors), "quarn: lost the connection to the X display " + displayName + "\n");
    expectWholeScene(dump);
    std::remove(dump.c_str());
    std::remove(errors.c_str());
}

// A screenshot of the X root window as xwd writes it: 32-bit pixels with their colour masks.
struct Screenshot {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> rgb; // 0xRRGGBB, top row first
};

uint32_t bigEndian32(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 |
           static_cast<uint8_t>(bytes[at + 3]);
}

// The component under mask, scaled to 8 bits.
uint32_t component(uint32_t pixel, uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = __builtin_ctz(mask);
    const uint32_t top = mask >> shift;
    return ((pixel & mask) >> shift) * 255 / top;
}

// Reads an XWD file of a 24-bit colour screen (a ZPixmap of three or four bytes per pixel).
bool readXwd(const std::string& bytes, Screenshot& shot) {
    constexpr size_t HeaderFields = 25;
    if (bytes.size() < HeaderFields * 4) return false;
    const auto field = [&](size_t i) { return bigEndian32(bytes, 4 * i); };
    const uint32_t headerSize = field(0), format = field(2), width = field(4), height = field(5);
    const uint32_t byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
    const uint32_t redMask = field(14), greenMask = field(15), blueMask = field(16), colours = field(19);
    constexpr uint32_t ZPixmap = 2;
    if (format != ZPixmap || (bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0 || height == 0)
        return false;
    // xwd may call a screen 24 bits per pixel and still store four bytes for each.
    const uint32_t bytesPerPixel = bytesPerLine / width;
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return false;
    const size_t start = size_t{headerSize} + size_t{colours} * 12;
    if (bytes.size() < start + size_t{bytesPerLine} * height) return false;
    shot.width = static_cast<int32_t>(width);
    shot.height = static_cast<int32_t>(height);
    shot.rgb.resize(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = start + size_t{y} * bytesPerLine + bytesPerPixel * size_t{x};
            uint32_t p = 0;
            for (uint32_t b = 0; b < bytesPerPixel; ++b) {
                const uint32_t byte = static_cast<uint8_t>(bytes[at + b]);
                p |= byteOrder == 0 ? byte << (8 * b) : byte << (8 * (bytesPerPixel - 1 - b));
            }
            shot.rgb[size_t{y} * width + x] =
                component(p, redMask) << 16 | component(p, greenMask) << 8 | component(p, blueMask);
        }
    }
    return true;
}

// The top five bits of each component, so that any widening of RGB565 to 8 bits compares equal.
uint32_t topBits(uint32_t rgb) {
    return rgb & 0xF8F8F8;
}
uint32_t topBitsOf565(uint16_t p) {
    return topBits(static_cast<uint32_t>(p >> 11) << 19 | static_cast<uint32_t>(p >> 5 & 0x3F) << 10 |
                   static_cast<uint32_t>(p & 0x1F) << 3);
}

// Why a screenshot could not be taken; empty when it was.
std::string takeScreenshot(Screenshot& shot) {
    const std::string file = scratchFile("root.xwd");
    const int status = runToEnd({"sh", "-c", "xwd -root -silent -display " + displayName + " > " + file}, {});
    const std::string bytes = readFile(file);
    std::remove(file.c_str());
    if (status != 0) return "xwd exited with " + std::to_string(status);
    if (!readXwd(bytes, shot)) return "xwd wrote " + std::to_string(bytes.size()) + " bytes that do not read";
    return "";
}

// On screens of another shape, with no window manager to size the window, the whole frame is shown as large
// as fits at 4:3, centred between black bars: the title picture at the top, the smoke along the bottom.
TEST(EndToEnd, TheWholeFrameFillsScreensOfOtherSizesBetweenBlackBars) {
    if (!onPath("Xvfb") || !onPath("xdotool") || !onPath("xwd"))
        GTEST_SKIP() << "Xvfb, xdotool or xwd missing";
    Rgb565Image title{};
    const EmbeddedBytes titleBytes = titlePictureBmp();
    ASSERT_TRUE(decodeBmp(titleBytes.data, titleBytes.size, title));
    const struct Screen {
        const char* size;
        int32_t x, y, width, height; // where the frame must be
    } screens[] = {
        {"1280x1024x24", 0, 32, 1280, 960},
        {"1920x1080x24", 240, 0, 1440, 1080},
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.size);
        const XServer server{startXvfb(screen.size)};
        ASSERT_GT(server.pid, 0) << "Xvfb did not start";
        const std::string errors = scratchFile("scaled.err");
        FrameReportPipe report;
        RunningChild intro{spawn({buildDir() + "/intro/quarn"},
                                 {{"DISPLAY", displayName},
                                  {"SDL_VIDEODRIVER", "x11"},
                                  {"SDL_AUDIODRIVER", "dummy"},
                                  report.variable()},
                                 errors)};
        report.closeWriteEnd();
        ASSERT_TRUE(report.waitForFrames(FramesBeforeScreenshot)) << readFile(errors);
        Screenshot shot;
        const std::string failure = takeScreenshot(shot);
        EXPECT_EQ(pressEscapeUntilItEnds(intro, report, 0), 0) << readFile(errors);
        std::remove(errors.c_str());
        ASSERT_EQ(failure, "") << "no screenshot";
        ASSERT_GE(shot.width, screen.x + screen.width);
        ASSERT_GE(shot.height, screen.y + screen.height);
        const auto at = [&](int32_t x, int32_t y) {
            return shot.rgb[static_cast<size_t>(y) * shot.width + x];
        };

        // The bars are black.
        int32_t litInBars = 0;
        for (int32_t y = 0; y < shot.height; ++y)
            for (int32_t x = 0; x < shot.width; ++x) {
                const bool inFrame = x >= screen.x && x < screen.x + screen.width && y >= screen.y &&
                                     y < screen.y + screen.height;
                litInBars += !inFrame && at(x, y) != 0;
            }
        EXPECT_EQ(litInBars, 0);

        // The title picture, scaled: the screen pixel at each sampled frame pixel's centre shows it (or a
        // neighbour of it, where the scaler rounds the other way).
        int32_t sampled = 0;
        int32_t matched = 0;
        for (int32_t fy = 1; fy < title.height - 1; fy += 4) {
            for (int32_t fx = 1; fx < title.width - 1; fx += 4) {
                const int32_t sx = screen.x + (2 * fx + 1) * screen.width / (2 * 640);
                const int32_t sy = screen.y + (2 * fy + 1) * screen.height / (2 * 480);
                const uint32_t shown = topBits(at(sx, sy));
                bool match = false;
                for (int32_t dy = -1; dy <= 1 && !match; ++dy)
                    for (int32_t dx = -1; dx <= 1 && !match; ++dx)
                        match =
                            shown ==
                            topBitsOf565(title.pixels[static_cast<size_t>(fy + dy) * title.width + fx + dx]);
                ++sampled;
                matched += match;
            }
        }
        EXPECT_GT(matched, sampled * 95 / 100) << matched << " of " << sampled << " title samples";

        // The smoke lights the bottom sixth of the frame.
        int32_t smoke = 0;
        const int32_t smokeTop = screen.y + screen.height * 400 / 480;
        for (int32_t y = smokeTop; y < screen.y + screen.height; ++y)
            for (int32_t x = screen.x; x < screen.x + screen.width; ++x) smoke += at(x, y) != 0;
        EXPECT_GT(smoke, screen.width * (screen.y + screen.height - smokeTop) / 4) << "smoke";
    }
}

TEST(EndToEnd, TerminationSignalEndsThroughTheNormalShutdown) {
    const std::string dump = scratchFile("term.bmp");
    FrameReportPipe report;
    RunningChild intro{spawn({buildDir() + "/intro/quarn"},
                             {{"DISPLAY", ""},
                              {"SDL_VIDEODRIVER", "offscreen"},
                              {"SDL_AUDIODRIVER", "dummy"},
                              {"QUARN_DUMP_LAST_FRAME", dump},
                              report.variable()},
                             "/dev/null")};
    report.closeWriteEnd();
    ASSERT_TRUE(report.waitForFrames(FramesBeforePoke));
    kill(intro.pid, SIGTERM);
    EXPECT_EQ(intro.waitForExit(), 0);
    expectWholeScene(dump); // written at shutdown, so the normal shutdown ran
    std::remove(dump.c_str());
}

TEST(EndToEnd, MissingVideoShowsTheFirstErrorAndExitsOne) {
    const std::string errors = scratchFile("novideo.err");
    RunningChild intro{
        spawn({buildDir() + "/intro/quarn", "--ignored", "arguments"},
              {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", "no-such-driver"}}, errors)};
    EXPECT_EQ(intro.waitForExit(), 1);
    const std::string text = readFile(errors);
    EXPECT_NE(text.find("Error; Can't open DirectX 7 or later"), std::string::npos) << text;
    EXPECT_EQ(text.find("640 * 480"), std::string::npos) << text;
    std::remove(errors.c_str());
}

TEST(EndToEnd, HelpAndVersionAnswerWithoutStartingTheIntro) {
    const struct {
        const char* argument;
        const char* begins;
    } cases[] = {{"--help", "Usage: quarn [-h | --help | -V | --version]\n"},
                 {"-h", "Usage: quarn [-h | --help | -V | --version]\n"},
                 {"--version", "quarn 1."},
                 {"-V", "quarn 1."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        // Without a display the intro itself would say it cannot open one.
        const auto result =
            testing_support::runCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + buildDir() +
                                        "/intro/quarn " + c.argument);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out.rfind(c.begins, 0), 0u) << result.out;
        EXPECT_EQ(result.err, "");
    }
}

// With no sound device the intro says so in its own one line, runs on silent and ends as ever; what the
// audio library says about the devices it tried is kept back.
TEST(EndToEnd, NoSoundDeviceIsOneLineOfItsOwnAndTheIntroRunsSilent) {
    const std::string errors = scratchFile("nosound.err");
    FrameReportPipe report;
    RunningChild intro{spawn({buildDir() + "/intro/quarn"},
                             {{"DISPLAY", ""},
                              {"SDL_VIDEODRIVER", "offscreen"},
                              {"SDL_AUDIODRIVER", "alsa"},
                              {"AUDIODEV", "quarn-no-such-device"},
                              report.variable()},
                             errors)};
    report.closeWriteEnd();
    ASSERT_TRUE(report.waitForFrames(FramesPerReport)) << readFile(errors);
    kill(intro.pid, SIGTERM);
    EXPECT_EQ(intro.waitForExit(), 0);
    EXPECT_EQ(readFile(errors), NoSoundDeviceLine);
    std::remove(errors.c_str());
}

// A display that cannot be reached is no screen, even though SDL would fall back to drawing unseen.
TEST(EndToEnd, AnUnreachableDisplayIsTheScreenError) {
    const std::string errors = scratchFile("nodisplay.err");
    RunningChild intro{spawn({buildDir() + "/intro/quarn"},
                             {{"DISPLAY", ":77"}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}}, errors)};
    EXPECT_EQ(intro.waitForExit(), 1);
    EXPECT_EQ(readFile(errors), "Quarn: Error: Can't open a 640 * 480 screen !\n");
    std::remove(errors.c_str());
}

} // namespace
