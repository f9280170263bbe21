// What each program leaves behind when its output cannot be had: a full disk, a stop by each signal in the
// middle of the write, an older output (also behind a symlink), a device or a FIFO as the output, and a full
// standard output. Every row: the older file whole, no temporary file anywhere, one line naming the reason,
// the status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/output/test_song.h"
#include "tests/support/run_command.h"
#include "tests/support/spawned_child.h"
#include "tests/support/wait_until.h"

namespace {

using testing_support::runCommand;

// Both limits come to 128 KiB, but they count differently: the tmpfs size covers everything on the
// disk together, while ulimit -f holds for each file by itself.
constexpr const char* FullDiskSize = "128k";
constexpr const char* FileSizeLimitBlocks = "128"; // ulimit -f counts 1024-byte blocks
const std::string OlderBytes = "an older output, to be kept whole\n";
// The last bytes of every complete PNG: its IEND chunk.
const std::string PngEnd("\0\0\0\0IEND\xAE\x42\x60\x82", 12);

// An absent or unreadable file reads as "", so comparing with OlderBytes also fails when the older
// output has been removed.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// ls writes one sorted name per line into a pipe, and -A adds dotfiles, so a hidden temporary file
// shows up too. A folder that cannot be read also gives "", as only standard output is returned.
std::string listing(const std::string& folder) {
    return runCommand("ls -A '" + folder + "'").out;
}

// Counts newlines, so a message without its closing newline counts as 0 and fails a check for one
// line.
int lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

std::string xm() {
    return QUARN_XM_PATH;
}
std::string capture() {
    return QUARN_CAPTURE_PATH;
}

// One program's way of writing an output at a path: the words before it and the option that names it.
struct Program {
    const char* name;
    // Both runs end with the option that takes the output, because the tests append the path as
    // the last word.
    std::vector<std::string> shortRun; // long enough to overflow the full disk
    std::vector<std::string> longRun;  // far longer than any wait for its first bytes
    const char* extension;             // empty for a folder of frames
};

std::vector<Program> programs(const std::string& song) {
    return {
        {"render",
         {xm(), "render", song, "--seconds", "10", "-o"},
         {xm(), "render", song, "--seconds", "21600", "-o"},
         ".wav"},
        {"capture --wav",
         {capture(), "--fps", "10", "--seconds", "10", "--wav"},
         {capture(), "--fps", "1", "--seconds", "10800", "--wav"},
         ".wav"},
        {"capture --png",
         {capture(), "--frames", "40", "--png"},
         {capture(), "--frames", "100000", "--png"},
         ""},
        {"capture --mp4",
         {capture(), "--seconds", "5", "--mp4"},
         {capture(), "--seconds", "600", "--mp4"},
         ".mp4"},
    };
}

// Quotes each word for the shell and leaves a space at the end, so a quoted path can follow
// directly: {"a", "b c"} becomes 'a' 'b c' and a space. A word must not contain a single quote
// itself.
std::string shellWords(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) line += "'" + word + "' ";
    return line;
}

// Gives each test a fresh folder with a song, an empty TMPDIR and a place that fills up after 128
// KiB. The process id keeps parallel test processes apart. Tests within one process reuse the same
// path, which works because TearDown removes it before the next SetUp has to create it.
struct OutputSafety : ::testing::Test {
    std::string folder = ::testing::TempDir() + "quarn_output_safety_" + std::to_string(getpid());
    std::string song = folder + "/song.xm";
    std::string temporary = folder + "/tmp"; // the programs' TMPDIR, empty after every row
    std::string full = folder + "/full";
    bool mounted = false;
    std::string fullPrefix; // what makes the disk full for one command
    std::string fullReason; // what the program must name
    void SetUp() override {
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        ASSERT_EQ(mkdir(temporary.c_str(), 0777), 0);
        ASSERT_EQ(mkdir(full.c_str(), 0777), 0);
        ASSERT_TRUE(xmb::writeFile(song, testSongBytes()));
        // A small disk of its own where the test may mount one; a file size limit otherwise.
        const std::string options = std::string("size=") + FullDiskSize;
        // Root alone is not enough, as a container may still refuse the mount, so the result of
        // mount decides which limit is used. mounted is true only for a disk that TearDown has to
        // unmount.
        mounted = geteuid() == 0 && mount("tmpfs", full.c_str(), "tmpfs", 0, options.c_str()) == 0;
        // The limit is set in the shell that popen starts for one command, so it ends with that
        // shell and never binds the test process. A write past it fails with EFBIG only if SIGXFSZ
        // does not kill the writer, hence the different reason expected below.
        fullPrefix = mounted ? "" : std::string("ulimit -f ") + FileSizeLimitBlocks + "; ";
        fullReason = mounted ? "No space left on device" : "File too large";
    }
    void TearDown() override {
        // Unmounting comes first, since rm cannot remove a folder that is still a mount point.
        // GoogleTest runs TearDown after a failed ASSERT as well, so the disk does not outlive the
        // test.
        if (mounted) umount(full.c_str());
        ASSERT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
    }
    // The shell looks ffmpeg up on PATH; without it the MP4 rows are skipped and do not fail.
    bool hasFfmpeg() const { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }
    // For programs started with spawn. Rows that go through runCommand set TMPDIR in the shell
    // text.
    testing_support::Environment environment() const { return {{"TMPDIR", temporary}}; }
};

// Every entry of a frame folder but the older one is a whole PNG, and none is a temporary file.
void expectOnlyWholeFrames(const std::string& frames, const std::string& older) {
    // The list has a single element, the whole listing, and the loop inside cuts it at newlines:
    // "frame-000000.png\nframe-000001.png\n" gives two entries. An empty folder gives none and
    // passes.
    for (const std::string& name : {listing(frames)}) {
        size_t start = 0;
        for (size_t end; (end = name.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string entry = name.substr(start, end - start);
            SCOPED_TRACE(entry);
            EXPECT_EQ(entry.rfind("frame-", 0), 0u) << "only frames, no temporary file";
            // The older frame holds plain text, not a PNG, and the callers compare its bytes
            // themselves.
            if (frames + "/" + entry == older) continue;
            const std::string bytes = bytesOf(frames + "/" + entry);
            // Must stop here for a shorter file: the subtraction below would wrap around and
            // substr would throw.
            ASSERT_GE(bytes.size(), PngEnd.size());
            EXPECT_EQ(bytes.substr(bytes.size() - PngEnd.size()), PngEnd) << "a frame is whole";
        }
    }
}

// The older output of one row in the folder in, and the name the program is given for it: the output
// itself or a symlink to it. A frame folder holds an older frame named lastFrame, past those the row writes.
struct OlderOutput {
    std::string out;   // the file, or the frame folder
    std::string older; // the file kept whole
    std::string asked; // what the program is told to write; empty when it could not be made
    // Compared with the complete listing, so one leftover file beside the output is enough to fail
    // a row.
    std::string expectedListing;
};

OlderOutput placeOlder(const Program& program, const std::string& in, bool throughLink,
                       const char* lastFrame) {
    const std::string extension = program.extension;
    const bool frames = extension.empty();
    OlderOutput made;
    made.out = in + (frames ? "/frames" : "/older" + extension);
    made.older = frames ? made.out + "/" + lastFrame : made.out;
    if (frames) mkdir(made.out.c_str(), 0777);
    writeText(made.older, OlderBytes);
    // A frame folder is always named directly, so throughLink changes nothing for it.
    const bool linked = throughLink && !frames;
    made.asked = linked ? in + "/link" + extension : made.out;
    // An empty name reports the failure to the caller, which asserts on it; a helper that returns
    // a value cannot use ASSERT itself.
    if (linked && symlink(made.out.c_str(), made.asked.c_str()) != 0) made.asked.clear();
    // Names stand in the order ls sorts them: for a linked .wav this is "link.wav\nolder.wav\n",
    // for frames just "frames\n", as the listing does not descend into the folder.
    made.expectedListing = std::string(linked ? "link" + extension + "\n" : "") +
                           (frames ? "frames\n" : "older" + extension + "\n");
    return made;
}

TEST_F(OutputSafety, AFullDiskKeepsTheOlderOutputWholeAndNamesTheReason) {
    for (const Program& program : programs(song)) {
        if (std::string(program.extension) == ".mp4" && !hasFfmpeg()) continue;
        for (const bool throughLink : {false, true}) {
            SCOPED_TRACE(std::string(program.name) + (throughLink ? " through a symlink" : ""));
            const bool frames = std::string(program.extension).empty();
            const OlderOutput made = placeOlder(program, full, throughLink, "frame-000039.png");
            ASSERT_FALSE(made.asked.empty());
            // The TMPDIR assignment applies to the program alone, and the shell's status is that
            // of this last command, so exitStatus is the program's own.
            const auto result = runCommand(fullPrefix + "TMPDIR=" + temporary + " " +
                                           shellWords(program.shortRun) + "'" + made.asked + "' </dev/null");
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(lines(result.err), 1) << result.err;
            EXPECT_NE(result.err.find(fullReason), std::string::npos) << result.err;
            EXPECT_EQ(bytesOf(made.older), OlderBytes);
            // Frames finished before the space ran out may stay, but none may be cut off.
            if (frames) expectOnlyWholeFrames(made.out, made.older);
            EXPECT_EQ(listing(full), made.expectedListing);
            EXPECT_EQ(listing(temporary), "");
            // Empties the folder but keeps it, as it may be the mount point. The globs stand
            // outside the quotes so that the shell expands them; the second matches hidden names
            // without matching "." or "..". With -f, a glob that matches nothing is no error.
            ASSERT_EQ(std::system(("rm -rf '" + full + "'/* '" + full + "'/.[!.]*").c_str()), 0);
        }
    }
}

TEST_F(OutputSafety, AStopByEachSignalMidWriteKeepsTheOlderOutputWhole) {
    // Made and removed for each row, so its listing holds only what that row left.
    const std::string stops = folder + "/stops";
    const struct {
        int signal;
        bool throughLink;
    } signals[] = {{SIGINT, false}, {SIGTERM, true}, {SIGHUP, false}};
    for (const Program& program : programs(song)) {
        if (std::string(program.extension) == ".mp4" && !hasFfmpeg()) continue;
        for (const auto& stop : signals) {
            SCOPED_TRACE(std::string(program.name) + " " + strsignal(stop.signal));
            ASSERT_EQ(mkdir(stops.c_str(), 0777), 0);
            const bool frames = std::string(program.extension).empty();
            const OlderOutput made = placeOlder(program, stops, stop.throughLink, "frame-099999.png");
            ASSERT_FALSE(made.asked.empty());
            std::vector<std::string> words = program.longRun;
            words.push_back(made.asked);
            // Kept outside stops, where it would otherwise appear in the listing. spawn opens it
            // with "w", so each row starts with an empty one.
            const std::string errors = folder + "/errors";
            // If an ASSERT leaves the test before waitForExit, the destructor kills and reaps the
            // child, so a run of many hours is not left behind.
            testing_support::RunningChild child{testing_support::spawn(words, environment(), errors)};
            // Mid-write: a frame is done, or the temporary file beside the output has its first bytes.
            const bool writing =
                frames ? testing_support::waitForEntry(made.out, "frame-000002", child.pid,
                                                       testing_support::ChildGuard)
                       : testing_support::waitForEntry(stops, ".older" + std::string(program.extension),
                                                       child.pid, testing_support::ChildGuard, 1);
            // On failure this prints what the child wrote to standard error.
            ASSERT_TRUE(writing) << bytesOf(errors);
            // Has to come before waitForExit, which sets pid to -1: kill with -1 would signal
            // every process the user may signal.
            kill(child.pid, stop.signal);
            // The shell's convention for a stop by signal: SIGINT (2) gives 130, SIGTERM (15) 143
            // and SIGHUP (1) 129.
            EXPECT_EQ(child.waitForExit(), 128 + stop.signal);
            const std::string said = bytesOf(errors);
            EXPECT_EQ(lines(said), 1) << said;
            EXPECT_NE(said.find(std::string(program.name).rfind("render", 0) == 0 ? "render stopped" : "; "),
                      std::string::npos)
                << said;
            EXPECT_EQ(bytesOf(made.older), OlderBytes);
            if (frames) expectOnlyWholeFrames(made.out, made.older);
            EXPECT_EQ(listing(stops), made.expectedListing);
            EXPECT_EQ(listing(temporary), "");
            ASSERT_EQ(std::system(("rm -rf '" + stops + "'").c_str()), 0);
        }
    }
}

TEST_F(OutputSafety, ADeviceOrAFifoIsWrittenInPlaceOrRefusedAndStaysWhatItWas) {
    const std::string fifoWav = folder + "/pipe.wav", fifoMp4 = folder + "/pipe.mp4",
                      fifoFrames = folder + "/frames", nullMp4 = folder + "/null.mp4";
    ASSERT_EQ(mkfifo(fifoWav.c_str(), 0666), 0);
    ASSERT_EQ(mkfifo(fifoMp4.c_str(), 0666), 0);
    ASSERT_EQ(mkfifo(fifoFrames.c_str(), 0666), 0);
    // The symlink gives the device a name ending in .mp4, because capture rejects other names for
    // --mp4 before it looks at the file.
    ASSERT_EQ(symlink("/dev/null", nullMp4.c_str()), 0);
    const std::string got = folder + "/got";
    // Opening a FIFO for writing blocks until somebody reads it, so cat is started first, in the
    // background of a subshell, and the shell goes straight on to the program.
    const std::string reader = "(cat " + fifoWav + " > " + got + " &) ; ";
    const struct {
        const char* name;
        std::string command;
        int status;
        std::string says; // empty for silence
    } cases[] = {
        {"render to a device", xm() + " render " + song + " -o /dev/null", 0, ""},
        {"render to a fifo", reader + xm() + " render " + song + " -o " + fifoWav, 0, ""},
        {"capture --wav to a device", capture() + " --frames 30 --wav /dev/null", 0, ""},
        {"capture --wav to a fifo", reader + capture() + " --frames 30 --wav " + fifoWav, 0, ""},
        {"capture --mp4 to a device", capture() + " --frames 3 --mp4 " + nullMp4, 1,
         "cannot write " + nullMp4 + ": an MP4 is written only to a regular file"},
        {"capture --mp4 to a fifo", capture() + " --frames 3 --mp4 " + fifoMp4, 1,
         "cannot write " + fifoMp4 + ": an MP4 is written only to a regular file"},
        {"capture --png to a device", capture() + " --frames 3 --png /dev/null", 1,
         "cannot write into /dev/null: /dev/null is not a folder"},
        {"capture --png to a fifo", capture() + " --frames 3 --png " + fifoFrames, 1,
         "cannot write into " + fifoFrames + ": " + fifoFrames + " is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name).find("mp4") != std::string::npos && !hasFfmpeg()) continue;
        // Exported, since an assignment in front of a command cannot precede the reader's
        // subshell. The redirections bind to the last command only, so cat's messages never mix
        // with the program's.
        const auto result = runCommand("export TMPDIR=" + temporary + "; " + c.command + " </dev/null");
        EXPECT_EQ(result.exitStatus, c.status) << result.err;
        // Standard error must match exactly. The rows starting with 'r' are the render ones, which
        // tells the program whose prefix to expect.
        EXPECT_EQ(result.err, c.says.empty()
                                  ? ""
                                  : (c.name[0] == 'r' ? "quarn-xm: " : "quarn-capture: ") + c.says + "\n");
        EXPECT_EQ(listing(temporary), "");
    }
    EXPECT_EQ(listing(folder), "frames\nfull\ngot\nnull.mp4\npipe.mp4\npipe.wav\nsong.xm\ntmp\n");
    EXPECT_EQ(bytesOf(got).substr(0, 4), "RIFF") << "the reader had the WAV stream";
    for (const std::string& fifo : {fifoWav, fifoMp4, fifoFrames}) {
        // A program that finished a temporary file and renamed it over the name would leave a
        // regular file here.
        struct stat info {};
        ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << fifo;
    }
    // The same check for the device, which matters when the tests run as root and could replace
    // it.
    struct stat info {};
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// True while pid is blocked opening a file for writing (from /proc): only the output is opened so.
bool blockedOpeningForWriting(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    // The file starts with the call's number and then its arguments in hexadecimal. For a process
    // that is not blocked it holds the word "running", which does not parse as a number; for a
    // process that is gone it cannot be opened. Neither leaves the number of openat here.
    long number = -1;
    std::string folderArgument, pathArgument, flagsArgument;
    in >> number >> folderArgument >> pathArgument >> flagsArgument;
    // The third argument of openat is its flags, and the low two bits give the access mode: 0x241
    // & 3 is 1, O_WRONLY. Files opened for reading, such as the song, give 0 and do not count. The
    // number is tested first, so text that did not parse is never converted.
    return number == SYS_openat &&
           (std::stoul(flagsArgument.empty() ? "0" : flagsArgument, nullptr, 16) & O_ACCMODE) == O_WRONLY;
}

// Nothing ever opens the FIFO for reading, so the program stays inside open until the signal
// interrupts it.
TEST_F(OutputSafety, AStopWhileAFifoWaitsForItsReaderIsAStop) {
    const std::string fifo = folder + "/pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    const std::string errors = folder + "/errors";
    testing_support::RunningChild child{
        testing_support::spawn({xm(), "render", song, "-o", fifo}, environment(), errors)};
    // The signal must arrive during the blocked open; sent earlier, it would test a stop at
    // start-up instead.
    ASSERT_TRUE(testing_support::waitUntil([&] { return blockedOpeningForWriting(child.pid); }));
    kill(child.pid, SIGINT);
    EXPECT_EQ(child.waitForExit(), 130);
    EXPECT_EQ(bytesOf(errors), "quarn-xm: render stopped; " + fifo + " was not written\n");
    struct stat info {};
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(OutputSafety, AFullStandardOutputIsAFailureWithItsReason) {
    const std::string out = folder + "/out.wav";
    struct Case {
        std::string command;
        const char* program;
    };
    std::vector<Case> cases = {
        {xm() + " info " + song, "quarn-xm"},
        {xm() + " info --json " + song, "quarn-xm"},
        {xm() + " info " + song + " " + song, "quarn-xm"},
        {xm() + " render " + song + " -o " + out, "quarn-xm"}, // the closing line
        {xm() + " render " + song + " -o -", "quarn-xm"},      // the stream itself
        {xm() + " --version", "quarn-xm"},
        {xm() + " render --help", "quarn-xm"},
        {capture() + " --version", "quarn-capture"},
        {capture() + " --help", "quarn-capture"},
#ifdef QUARN_INTRO_PATH
        {std::string(QUARN_INTRO_PATH) + " --version", "quarn"},
        {std::string(QUARN_INTRO_PATH) + " --help", "quarn"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Every write to /dev/full fails with ENOSPC. Short texts may stay in a buffer until it is
        // flushed, so the program has to notice a failure that appears only at the end.
        const auto result = runCommand(c.command + " </dev/null >/dev/full");
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err,
                  std::string(c.program) + ": cannot write standard output: No space left on device\n");
    }
}

TEST_F(OutputSafety, MessagesNameTheRealCauseAndEscapeControlCharacters) {
    const std::string dangling = folder + "/dangling";
    // symlink does not need its target to exist, and "gone" is never created.
    ASSERT_EQ(symlink((folder + "/gone").c_str(), dangling.c_str()), 0);
    const std::string cut = folder + "/cut.xm";
    const std::vector<uint8_t> whole = testSongBytes();
    // In the layout xmb::build writes, the first 38 bytes are the signature, the song name and one
    // marker byte, so a cut at 40 falls inside the tracker name.
    ASSERT_TRUE(xmb::writeFile(cut, std::vector<uint8_t>(whole.begin(), whole.begin() + 40)));
    // This name holds a real escape byte and a real newline. oddShown is what the message must
    // print: both spelled out with backslashes, and the path in double quotes. The last row drops
    // the closing quote to continue the path with "/x.wav".
    const std::string odd = folder + "/a\033[31m\n.xm";
    const std::string oddShown = "\"" + folder + "/a\\033[31m\\n.xm\"";
    const struct {
        std::string command;
        // 2 for a command line that is refused, 1 for a run that fails.
        int status;
        std::string err;
    } cases[] = {
        {capture() + " --frames 2 --mp4 " + folder + "/x.wav", 2,
         "quarn-capture: --mp4: " + folder +
             "/x.wav does not end in .mp4, the container it is written in (see quarn-capture --help)\n"},
        {xm() + " render " + song + " -o " + folder, 1,
         "quarn-xm: cannot write " + folder +
             ": it is a folder; give a file name in it (or render into it with --output-dir)\n"},
        {xm() + " render " + song + " --output-dir " + dangling, 1,
         "quarn-xm: cannot write into " + dangling + ": " + dangling + " is a symbolic link to " + folder +
             "/gone, which does not exist\n"},
        {xm() + " info " + cut, 1,
         "quarn-xm: '" + cut +
             "' is not a module this player accepts: cut short: the file ends at byte 40, inside its "
             "header\n"},
        {xm() + " info '" + odd + "'", 1,
         "quarn-xm: cannot open " + oddShown + ": No such file or directory\n"},
        {xm() + " render " + song + " -o '" + odd + "/x.wav'", 1,
         "quarn-xm: cannot create " + oddShown.substr(0, oddShown.size() - 1) +
             "/x.wav\": No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const auto result = runCommand(c.command + " </dev/null");
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(result.err, c.err);
    }
    // No refused command may leave an output behind, nor create the missing target of the symlink.
    EXPECT_EQ(listing(folder), "cut.xm\ndangling\nfull\nsong.xm\ntmp\n");
}

} // namespace
