// The capture tool against itself, against the intro's own frame loop, and at its edges.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/present_hook.h"
#include "display/random.h"
#include "display/video.h"
#include "intro/run_intro.h"
#include "tests/support/child_wait.h"

namespace fs = std::filesystem;

namespace {

// The exit status of a finished command, or -1 if it did not end by exiting, with the text it
// wrote to standard error.
struct CommandResult {
    int status;
    std::string errorOutput;
};

// Runs the capture through the shell and waits for it. The arguments are not quoted, so the shell
// splits them at spaces. The environment text, such as PATH=/nonexistent, stands before the
// command as an assignment and so holds for that one command, not for the test process.
CommandResult runCapture(const std::string& arguments, const std::string& environment = "") {
    const fs::path errors = fs::temp_directory_path() / ("capture-stderr-" + std::to_string(getpid()));
    const std::string command =
        environment + " " + QUARN_CAPTURE_BINARY + " " + arguments + " 2>" + errors.string() + " </dev/null";
    const int raw = std::system(command.c_str());
    // The command has ended by now, so the file holds its whole error output and can be removed
    // once it is read.
    std::ifstream in(errors);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(errors);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text};
}

std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The RGB8 pixels of a PNG the capture wrote.
std::vector<uint8_t> decodePng(const fs::path& path, int& width, int& height) {
    // libpng's simplified reader needs a zeroed image with its version set before the first call.
    // If the file cannot be opened or has no valid header, the result is empty and width and
    // height stay as the caller set them.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> rgb;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
    // The format has to be chosen before the size is computed, since PNG_IMAGE_SIZE depends on it:
    // 640 x 480 pixels in RGB take 921600 bytes.
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return rgb;
}

// A folder for one test, deleted with its contents when the object goes out of scope, also when a
// failed ASSERT leaves the test early. The counter in the name gives two objects in one process
// different folders.
struct TempDir {
    fs::path path;
    TempDir()
        : path(fs::temp_directory_path() /
               ("quarn-capture-test-" + std::to_string(getpid()) + "-" + std::to_string(counter()++))) {
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    static int& counter() {
        static int n = 0;
        return n;
    }
};

// The top byte is made unsigned before the shift, because a byte of 128 or more shifted by 24
// would not fit a signed int. The caller makes sure that at + 3 lies inside the vector.
uint32_t littleEndian32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

} // namespace

TEST(Capture, SameSeedGivesIdenticalFramesAndSound) {
    TempDir first, second;
    ASSERT_EQ(runCapture("--frames 40 --seed 7 --png " + (first.path / "png").string() + " --wav " +
                         (first.path / "a.wav").string())
                  .status,
              0);
    ASSERT_EQ(runCapture("--frames 40 --seed 7 --png " + (second.path / "png").string() + " --wav " +
                         (second.path / "a.wav").string())
                  .status,
              0);
    // The first, a middle and the last of the 40 frames. Numbering starts at 0, so frame 39 is the
    // last and a file numbered 40 would be one too many.
    for (int frame : {0, 17, 39}) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.png", frame);
        const auto a = readFile(first.path / "png" / name);
        // Two missing files would both read as empty and compare equal, so the first must be shown
        // to have content.
        ASSERT_FALSE(a.empty()) << name;
        EXPECT_EQ(a, readFile(second.path / "png" / name)) << name;
    }
    EXPECT_FALSE(fs::exists(first.path / "png" / "frame-000040.png"));
    const auto sound = readFile(first.path / "a.wav");
    EXPECT_EQ(sound, readFile(second.path / "a.wav"));
    // The tune plays: the soundtrack is not silence.
    bool audible = false;
    // The samples follow the 44-byte WAV header, two bytes each. The search ends at the first
    // sample that is not zero.
    for (size_t i = 44; i + 1 < sound.size() && !audible; i += 2)
        audible = sound[i] != 0 || sound[i + 1] != 0;
    EXPECT_TRUE(audible);
}

// One frame is enough: the seed has to show in the first picture already.
TEST(Capture, OtherSeedGivesOtherSmoke) {
    TempDir a, b;
    ASSERT_EQ(runCapture("--frames 1 --seed 1 --png " + a.path.string()).status, 0);
    ASSERT_EQ(runCapture("--frames 1 --seed 2 --png " + b.path.string()).status, 0);
    EXPECT_NE(readFile(a.path / "frame-000000.png"), readFile(b.path / "frame-000000.png"));
}

TEST(Capture, SoundtrackLengthFollowsTheFrameCountExactly) {
    struct Case {
        const char* arguments;
        uint32_t audioFrames;
    };
    // Each case gives the number of audio frames expected, one frame being 4 bytes: two channels
    // of 16 bits. Rounding down in each of the 7 video frames at 24 per second would give 7 x 1837
    // = 12859 instead of 12862.
    const Case cases[] = {
        {"--frames 60", 44100},         // 735 a frame at 60 per second
        {"--frames 7 --fps 24", 12862}, // 7 x 44100 / 24 = 12862.5, rounded down at the end only
        {"--frames 1 --fps 1", 44100},
        {"--seconds 0.5 --fps 50", 22050},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path wav = dir.path / "s.wav";
        ASSERT_EQ(runCapture(std::string(c.arguments) + " --wav " + wav.string()).status, 0) << c.arguments;
        const auto bytes = readFile(wav);
        ASSERT_GE(bytes.size(), 44u);
        // The size of the sample data stands at byte 40 of the header. For 12862 audio frames it
        // is 51448, and the whole file is 44 bytes longer, 51492; checking both shows that the
        // header agrees with what was written.
        EXPECT_EQ(littleEndian32(bytes, 40), c.audioFrames * 4) << c.arguments;
        EXPECT_EQ(bytes.size(), 44 + c.audioFrames * 4) << c.arguments;
    }
}

TEST(Capture, Mp4WithoutFfmpegIsOneClearError) {
    TempDir dir;
    const CommandResult result =
        runCapture("--frames 2 --mp4 " + (dir.path / "v.mp4").string(), "PATH=/nonexistent");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.errorOutput.find("ffmpeg"), std::string::npos);
    // One newline in the output means the error is a single line.
    EXPECT_EQ(std::count(result.errorOutput.begin(), result.errorOutput.end(), '\n'), 1);
    EXPECT_FALSE(fs::exists(dir.path / "v.mp4"));
}

TEST(Capture, Mp4HoldsVideoAndSound) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const fs::path mp4 = dir.path / "v.mp4";
    ASSERT_EQ(runCapture("--frames 30 --mp4 " + mp4.string()).status, 0);
    // ffprobe prints a line for each stream with the codec name first, then width and height where
    // the stream has them. The option p=0 leaves out the section name, so the video line begins
    // with h264,640,480.
    const std::string probe = "ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " +
                              mp4.string() + " > " + (dir.path / "probe.txt").string();
    ASSERT_EQ(std::system(probe.c_str()), 0);
    const auto text = readFile(dir.path / "probe.txt");
    const std::string streams(text.begin(), text.end());
    EXPECT_NE(streams.find("h264,640,480"), std::string::npos) << streams;
    EXPECT_NE(streams.find("aac"), std::string::npos) << streams;
}

// A capture started as a shell starts a job: in a process group of its own, with its temporary files in tmp
// and its standard error in errors. Its pid.
pid_t startCaptureJob(const std::vector<std::string>& arguments, const fs::path& tmp,
                      const fs::path& errors) {
    // The parent returns here with the child's pid, or with -1 if the fork failed. Everything
    // below runs in the child, which either becomes the capture or leaves with 127, the shell's
    // status for a command that cannot be run.
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // The new group takes the child's pid as its number, so a signal to -pid reaches the capture
    // and the processes it starts in that group, but not the test runner.
    setpgid(0, 0);
    setenv("TMPDIR", tmp.c_str(), 1);
    // The redirected streams stay open across execv. A failure leaves through _exit, which skips
    // the exit handlers and buffered output copied from the test process.
    if (freopen(errors.c_str(), "w", stderr) == nullptr || freopen("/dev/null", "r", stdin) == nullptr)
        _exit(127);
    // execv wants an array of pointers ended by a null pointer. The pointers lead into the strings
    // of arguments, which live until the program is replaced.
    std::vector<char*> argv{const_cast<char*>(QUARN_CAPTURE_BINARY)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

std::string textOf(const fs::path& path) {
    const auto bytes = readFile(path);
    return {bytes.begin(), bytes.end()};
}

// The longest a test waits for a file to appear or for a capture to end, so that a capture that
// hangs fails the test instead of blocking it.
constexpr auto CaptureGuard = std::chrono::seconds(120);

// Each stop signal, while the soundtrack of an MP4 is being made: the temporary soundtrack goes, nothing is
// left, and the status is the shell's 128 + the signal.
TEST(Capture, StopSignalsWhileTheSoundtrackIsMadeLeaveNothingBehind) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    // The statuses follow from the signal numbers: SIGINT is 2 and gives 130, SIGTERM is 15 and
    // gives 143, SIGHUP is 1 and gives 129.
    const struct {
        int signal;
        int status;
        const char* says;
    } cases[] = {{SIGINT, 130, "interrupted"}, {SIGTERM, 143, "terminated"}, {SIGHUP, 129, "hung up"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        TempDir dir;
        fs::create_directories(dir.path / "tmp");
        // Three hours of sound take far longer to make than the wait for their file.
        const pid_t capture =
            startCaptureJob({"--fps", "1", "--seconds", "10800", "--mp4", (dir.path / "v.mp4").string()},
                            dir.path / "tmp", dir.path / "errors");
        // The signal may go out only once the temporary soundtrack exists; sent sooner, it could
        // end the capture before there is anything to clean up.
        ASSERT_TRUE(testing_support::waitForEntry((dir.path / "tmp").string(), "quarn-capture-", capture,
                                                  CaptureGuard));
        // The positive pid addresses the capture alone, unlike the next test, which signals its
        // whole group.
        kill(capture, c.signal);
        EXPECT_EQ(testing_support::waitForChildExit(capture, CaptureGuard), c.status);
        EXPECT_TRUE(fs::is_empty(dir.path / "tmp"));
        EXPECT_FALSE(fs::exists(dir.path / "v.mp4"));
        // The whole text is compared, so any further line on standard error fails the test too.
        EXPECT_EQ(textOf(dir.path / "errors"),
                  std::string("quarn-capture: ") + c.says + "; nothing was written\n");
    }
}

// Ctrl-C at the terminal reaches the whole job while ffmpeg encodes: the capture, not ffmpeg, decides the
// end.
TEST(Capture, InterruptingTheJobWhileFfmpegEncodesStopsItAndRemovesItsFiles) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    fs::create_directories(dir.path / "tmp");
    // Ten minutes of frames take far longer to encode than the wait for ffmpeg's file.
    const pid_t capture = startCaptureJob({"--seconds", "600", "--mp4", (dir.path / "v.mp4").string()},
                                          dir.path / "tmp", dir.path / "errors");
    // The video's temporary file is there from the start; ffmpeg's first bytes in it say it encodes.
    ASSERT_TRUE(testing_support::waitForEntry(dir.path.string(), ".v.mp4", capture, CaptureGuard, 1));
    // The minus sign addresses the process group that startCaptureJob made. The group surely
    // exists by now, since the child joins it before it becomes the capture whose file was just
    // awaited.
    kill(-capture, SIGINT);
    EXPECT_EQ(testing_support::waitForChildExit(capture, CaptureGuard), 130) << textOf(dir.path / "errors");
    EXPECT_EQ(textOf(dir.path / "errors"),
              "quarn-capture: interrupted; " + (dir.path / "v.mp4").string() + " was not written\n");
    EXPECT_FALSE(fs::exists(dir.path / "v.mp4"));
    EXPECT_TRUE(fs::is_empty(dir.path / "tmp"));
}

TEST(Capture, UsageErrorsExitWithTwo) {
    // In order: no output named, two lengths at once, a rate of zero, a negative count and an
    // unknown option. Status 2 sets these apart from failures while working, which give 1.
    for (const char* arguments : {"--frames 10", "--frames 10 --seconds 1 --wav x.wav", "--fps 0 --wav x.wav",
                                  "--frames -3 --wav x.wav", "--bogus"}) {
        const CommandResult result = runCapture(arguments);
        EXPECT_EQ(result.status, 2) << arguments;
        EXPECT_FALSE(result.errorOutput.empty()) << arguments;
    }
    EXPECT_FALSE(fs::exists("x.wav"));
}

TEST(Capture, NumbersThatAreNotFiniteOrOutOfRangeAreUsageErrors) {
    TempDir dir;
    const std::string wav = " --wav " + (dir.path / "s.wav").string();
    // The text to look for is in some cases only the beginning of the message. The largest frame
    // count, 2592000, is 3 hours at the highest rate: 10800 seconds x 240. 1e999 is too large for
    // a double, and 18446744073709551616 is 2^64, one more than a 64-bit seed can hold.
    const struct {
        std::string arguments;
        const char* says;
    } cases[] = {
        {"--seconds nan", "--seconds: 'nan' is not a number from 0.001 to 10800"},
        {"--seconds inf", "--seconds: 'inf' is not a number from 0.001 to 10800"},
        {"--seconds -inf", "--seconds: '-inf' is not a number"},
        {"--frames nan", "--frames: 'nan' is not a number from 1 to 2592000"},
        {"--frames inf", "--frames: 'inf' is not a number"},
        {"--fps nan", "--fps: 'nan' is not a number from 1 to 240"},
        {"--fps 1e999", "--fps: '1e999' is not a number"},
        {"--seed nan", "--seed: 'nan' is not a number from 0 to 18446744073709551615"},
        {"--seed 18446744073709551616", "--seed: '18446744073709551616' is not a number"},
        {"--seed -1", "--seed: '-1' is not a number"},
        // every value allowed on its own, but together more than the 3 hours a capture may last
        {"--frames 2592000 --fps 1", "--frames: 2592000 frames at 1 fps last more than 3 hours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandResult result = runCapture(c.arguments + wav);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.errorOutput.find(c.says), std::string::npos) << result.errorOutput;
        EXPECT_NE(result.errorOutput.find("(see quarn-capture --help)"), std::string::npos)
            << result.errorOutput;
        EXPECT_EQ(std::count(result.errorOutput.begin(), result.errorOutput.end(), '\n'), 1)
            << result.errorOutput;
    }
    EXPECT_TRUE(fs::is_empty(dir.path)) << "nothing was written";
    // This run succeeds and writes s.wav, so it has to come after the check that the folder is
    // empty.
    EXPECT_EQ(runCapture("--seed 18446744073709551615 --frames 1" + wav).status, 0) << "the largest seed";
}

TEST(Capture, Mp4IntoAMissingFolderIsOneLineBeforeAnythingStarts) {
    TempDir dir;
    // The folder named missing is never created, while the one for s.wav exists, so only the
    // video's path can fail.
    const fs::path mp4 = dir.path / "missing" / "v.mp4";
    const CommandResult result =
        runCapture("--frames 2 --wav " + (dir.path / "s.wav").string() + " --mp4 " + mp4.string());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errorOutput,
              "quarn-capture: cannot create " + mp4.string() + ": No such file or directory\n");
    EXPECT_TRUE(fs::is_empty(dir.path)) << "not even the soundtrack was started";
}

// The largest resident size of one capture writing only its soundtrack, in kilobytes.
long peakKilobytes(const std::string& arguments) {
    // Forks and waits itself, instead of using std::system, because wait4 hands back the resource
    // use of just this child and the processes it waited for. Linux gives ru_maxrss in kilobytes.
    // A capture that fails yields -1, which the caller rejects by asking for a value above 0.
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c",
              (std::string(QUARN_CAPTURE_BINARY) + " " + arguments + " </dev/null").c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

TEST(Capture, ALongSoundtrackTakesNoMoreMemoryThanAShortOne) {
    TempDir dir;
    const std::string wav = " --fps 1 --wav " + (dir.path / "s.wav").string();
    // Both runs write the same s.wav, the long one last, so the size checks at the end concern the
    // long soundtrack.
    const long shortRun = peakKilobytes("--seconds 2" + wav);
    // Ten minutes of sound are about 100 MB of frames: held in memory, they would show here.
    const long longRun = peakKilobytes("--seconds 600" + wav);
    ASSERT_GT(shortRun, 0);
    ASSERT_GT(longRun, 0);
    // The limit of 24 MiB leaves room for ordinary variation but lies far below the 600 x 44100 x
    // 4 = 105840000 bytes of sound.
    EXPECT_LT(longRun - shortRun, 24 * 1024) << shortRun << " KiB, then " << longRun << " KiB";
    const auto bytes = readFile(dir.path / "s.wav");
    ASSERT_EQ(bytes.size(), 44u + 600u * 44100 * 4);
    EXPECT_EQ(littleEndian32(bytes, 40), 600u * 44100 * 4);
}

// The intro's real frame loop, stopped after a given number of presents, against the capture.
namespace {
// What the present hook carries from call to call: the number of presents so far, and the pixels
// once the wanted one has come.
struct FrameGrab {
    int presents;
    int wanted; // the present that shows the drawn frame we keep
    std::vector<uint16_t> pixels;
};

void grabPresented(const uint16_t* pixels, int32_t width, int32_t height, void* user) {
    auto& grab = *static_cast<FrameGrab*>(user);
    // The count is compared before it is raised, so presents are numbered from 0. It goes on
    // rising afterwards, so presents that still come during shutdown do not overwrite the kept
    // picture.
    if (grab.presents++ == grab.wanted) {
        // The pixels are copied, so they outlast the call and the run of the intro.
        grab.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
        std::raise(SIGTERM); // ends the run through the intro's normal shutdown
    }
}
} // namespace

TEST(Capture, FrameKEqualsTheKthFrameTheIntroDraws) {
    constexpr int K = 45;
    constexpr uint64_t Seed = 99;
    // SDL reads this when video starts, so it has to be set before runIntro; the test then needs
    // no screen.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Present 0 shows the black start; present k + 1 shows the frame drawn in pass k.
    FrameGrab grab{0, K + 1, {}};
    // The seed is set before the intro starts, so that its random numbers begin where those of the
    // capture with the same seed begin.
    seedRandom(Seed);
    setPresentHook(grabPresented, &grab);
    EXPECT_EQ(runIntro(), 0);
    // The hook holds a pointer to the local grab, so it is taken out before that object goes away.
    setPresentHook(nullptr, nullptr);
    // If the wanted present never came, pixels is empty and the test stops here instead of
    // comparing nothing.
    ASSERT_EQ(grab.pixels.size(), 640u * 480u);

    TempDir dir;
    // Frames are numbered from 0, so 46 frames are needed for frame 45 to be written.
    ASSERT_EQ(runCapture("--frames " + std::to_string(K + 1) + " --seed " + std::to_string(Seed) + " --png " +
                         dir.path.string())
                  .status,
              0);
    int width = 0, height = 0;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", K);
    const auto rgb = decodePng(dir.path / name, width, height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    size_t differing = 0;
    // Widens each 5-6-5 value to 8 bits by repeating the top bits of a component at its bottom.
    // Red 31 becomes 248 | 7 = 255 and red 16 becomes 128 | 4 = 132, so full brightness stays
    // full. The PNG must hold exactly these values.
    for (size_t i = 0; i < grab.pixels.size(); ++i) {
        const uint16_t v = grab.pixels[i];
        const uint8_t r = static_cast<uint8_t>((v >> 11) << 3 | (v >> 11) >> 2);
        const uint8_t g = static_cast<uint8_t>(((v >> 5) & 63) << 2 | ((v >> 5) & 63) >> 4);
        const uint8_t b = static_cast<uint8_t>((v & 31) << 3 | (v & 31) >> 2);
        // A pixel counts once however many of its components are off, and the total is reported as
        // one number instead of a message for each pixel.
        if (rgb[3 * i] != r || rgb[3 * i + 1] != g || rgb[3 * i + 2] != b) ++differing;
    }
    EXPECT_EQ(differing, 0u);
}
