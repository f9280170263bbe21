// quarn-xm render as a user runs it: encoded formats read back through libsndfile, folders of songs
// rendered side by side on threads, what happens to existing files, and modules that come through a pipe.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/output/test_song.h"
#include "tests/support/run_command.h"

namespace {

using testing_support::runCommand;
using testing_support::untilShell;

// Runs the quarn-xm program through a shell on small generated songs, then checks its exit status,
// its messages and the files it leaves. A fixture gives each test a fresh folder holding one song
// and removes it afterwards; a second fixture builds on it with three songs and an output folder
// for renders of several files. Results are compared as raw bytes where two renders must be
// identical, and otherwise as samples, level and title decoded through libsndfile. Across the
// tests, status 2 goes with a request that is refused and status 1 with work that fails.
struct Decoded {
    bool opened = false;
    int rate = 0;
    std::vector<int16_t> samples; // interleaved stereo
    std::string title;
};

Decoded decode(const std::string& path) {
    Decoded decoded;
    // Zeroed because libsndfile wants the format field to be 0 when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return decoded;
    // A file that opens but is not stereo counts as not opened, since the samples are taken as
    // left and right pairs.
    decoded.opened = info.channels == 2;
    decoded.rate = info.samplerate;
    // The text belongs to the open file, so it is copied before sf_close; a file without a title
    // gives null and leaves the string empty.
    if (const char* title = sf_get_string(file, SF_STR_TITLE)) decoded.title = title;
    int16_t block[2 * 4096];
    // The call counts frames, not samples: 4096 frames fill the block's 8192 values, and a short
    // last read of 10 frames appends 20. A result of 0 ends the loop.
    for (sf_count_t got; (got = sf_readf_short(file, block, 4096)) > 0;)
        decoded.samples.insert(decoded.samples.end(), block, block + 2 * got);
    sf_close(file);
    return decoded;
}

// Root of the mean square, a measure of loudness that survives lossy coding: {3, -3} gives sqrt(18
// / 2) = 3. Summing in double keeps a long song from overflowing, and no samples at all give 0
// instead of a division by zero.
double rmsOf(const std::vector<int16_t>& samples) {
    double sum = 0.0;
    for (int16_t value : samples) sum += static_cast<double>(value) * value;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The test song with its title in code page 437 ("Fl\x94te" shows as "Flöte").
std::vector<uint8_t> songBytes(int shift = 0) {
    return testSongBytes("Fl\x94te", shift);
}

// The process id keeps test programs that run at the same time apart. Tests within one process
// share the folder name, so TearDown has to remove the folder before the next SetUp, whose mkdir
// fails on one that exists. The paths go into most commands unquoted, so the temporary folder's
// name must hold no spaces.
struct QuarnXmRender : ::testing::Test {
    std::string folder = ::testing::TempDir() + "quarn_xm_render_" + std::to_string(getpid());
    std::string song = folder + "/song.xm";
    void SetUp() override {
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        // mkdir's mode is cut by the umask, 0777 becoming 0755 under 022, while chmod sets it in
        // full.
        chmod(folder.c_str(), 0777); // written by another user in the permission cases
        ASSERT_TRUE(xmb::writeFile(song, songBytes()));
    }
    void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0); }
    static std::string tool() { return std::string(QUARN_XM_PATH) + " "; }
    // -A also shows names that begin with a dot, so a hidden temporary file would appear in the
    // listing.
    std::string listing(const std::string& in) const { return runCommand("ls -A '" + in + "'").out; }
    // Renders arguments to output and gives its bytes.
    std::vector<uint8_t> rendered(const std::string& arguments, const std::string& output) {
        const auto result = runCommand(tool() + "render " + arguments + " -o " + output);
        // An EXPECT, because the fatal ASSERT form cannot be used in a function that returns a
        // value. After a failure the bytes of whatever is at output are still returned.
        EXPECT_EQ(result.exitStatus, 0) << arguments << ": " << result.err;
        return bytesOf(output);
    }
};

TEST_F(QuarnXmRender, FlacHoldsTheWavRenderSampleForSampleAndEveryFormatTheTitle) {
    const std::string wav = folder + "/plain.wav";
    rendered(song + " --repeat 1", wav);
    const Decoded reference = decode(wav);
    ASSERT_TRUE(reference.opened);
    // Two channels, two passes, and 192 ticks of 882 frames in each pass: 677376 samples, or
    // 338688 frames. At 44100 Hz that is 7.68 seconds, the length the closing line must give
    // below.
    ASSERT_EQ(reference.samples.size(), 2u * 2 * 32 * 6 * 882) << "twice through";
    // The upper-case "FLAC" shows that the extension picks the format whatever its case.
    for (const char* extension : {"flac", "ogg", "opus", "mp3", "FLAC"}) {
        SCOPED_TRACE(extension);
        const std::string path = folder + "/song." + extension;
        const auto result = runCommand(tool() + "render " + song + " --repeat 1 -o " + path);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, path + ": 0:07.680, no clipped samples\n");
        const Decoded decoded = decode(path);
        ASSERT_TRUE(decoded.opened);
        EXPECT_EQ(decoded.title, "Flöte") << "the title as code page 437 shows it";
        if (std::string(extension) == "flac" || std::string(extension) == "FLAC") {
            EXPECT_EQ(decoded.rate, 44100);
            EXPECT_TRUE(decoded.samples == reference.samples) << "lossless: every sample as rendered";
        }
        // Each output is removed once checked, so the listing at the end shows just the reference,
        // the song and anything the renders left behind.
        std::remove(path.c_str());
    }
    EXPECT_EQ(listing(folder), "plain.wav\nsong.xm\n") << "no temporary file is left";
}

TEST_F(QuarnXmRender, ARateGivesTheFileThatRateAndTheSongItsLengthInItsFrames) {
    const std::string plain = folder + "/plain.wav";
    const std::vector<uint8_t> reference = rendered(song, plain);
    EXPECT_TRUE(rendered(song + " --rate 44100", folder + "/same.wav") == reference) << "today's bytes";
    const Decoded atDefault = decode(plain);
    // Hundredths keep the sum in whole numbers: 22050 * 2 / 100 = 441 frames a tick, and 48000
    // gives 960. Every rate in the list divides evenly, so the expected size is exact.
    constexpr int TickFramesPerHertz100 = 2; // a tick at 125 BPM lasts rate / 50 frames
    for (const int rate : {8000, 22050, 48000, 96000, 192000}) {
        SCOPED_TRACE(rate);
        const std::string path = folder + "/rate.wav";
        const auto result =
            runCommand(tool() + "render " + song + " --rate " + std::to_string(rate) + " -o " + path);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, path + ": 0:03.840, no clipped samples\n");
        const Decoded decoded = decode(path);
        EXPECT_EQ(decoded.rate, rate);
        EXPECT_EQ(decoded.samples.size(),
                  size_t{2} * 32 * 6 * static_cast<size_t>(rate * TickFramesPerHertz100 / 100));
        // Samples at different rates cannot be matched one to one, so the level is compared
        // instead, within a tenth.
        EXPECT_NEAR(rmsOf(decoded.samples), rmsOf(atDefault.samples), rmsOf(atDefault.samples) / 10);
    }
    // FLAC holds the WAV's frames at the rate; Opus holds 48 000 Hz whatever the song was rendered at.
    rendered(song + " --rate 22050", folder + "/low.wav");
    const Decoded low = decode(folder + "/low.wav");
    // The comma operator runs the render first, drops the bytes it returns and hands the path to
    // decode, so the file is complete before it is read.
    const Decoded flac =
        decode((rendered(song + " --rate 22050", folder + "/low.flac"), folder + "/low.flac"));
    EXPECT_EQ(flac.rate, 22050);
    EXPECT_TRUE(flac.samples == low.samples);
    const Decoded opus =
        decode((rendered(song + " --rate 22050", folder + "/low.opus"), folder + "/low.opus"));
    EXPECT_EQ(opus.rate, 48000);
    // 3.84 seconds at 48000 Hz are 184320 frames; the margin of 1440 is 30 milliseconds.
    EXPECT_NEAR(static_cast<double>(opus.samples.size()) / 2, 3.84 * 48000, 48000 * 0.03);
}

TEST_F(QuarnXmRender, FloatFramesAreTheSixteenBitOnesUnclippedAndRefusedWhereTheFormatTakesNone) {
    const Decoded shorts =
        decode((rendered(song + " --gain 24", folder + "/loud.wav"), folder + "/loud.wav"));
    const auto result =
        runCommand(tool() + "render " + song + " --gain 24 --float -o " + folder + "/float.wav");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("samples beyond full scale (kept in float; a gain of"), std::string::npos)
        << result.out;
    SF_INFO info{};
    SNDFILE* file = sf_open((folder + "/float.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    std::vector<float> floats(static_cast<size_t>(info.frames) * 2);
    EXPECT_EQ(sf_readf_float(file, floats.data(), info.frames), info.frames);
    sf_close(file);
    // This has to stop the test on a mismatch, because the loop below indexes both vectors with
    // one counter.
    ASSERT_EQ(floats.size(), shorts.samples.size());
    int beyond = 0, apart = 0;
    for (size_t i = 0; i < floats.size(); ++i) {
        // libsndfile gives float frames with full scale at 1.0, so this brings them to the 16-bit
        // scale. A value of 1.5 becomes 49152, counts as beyond full scale and is clamped to 32767
        // before it is compared with the 16-bit render. The margin of 1 allows for rounding to
        // whole numbers.
        const double value = floats[i] * 32768.0;
        beyond += std::fabs(value) > 32768.0;
        const double clipped = std::clamp(value, -32768.0, 32767.0);
        apart += std::fabs(clipped - shorts.samples[i]) > 1.0;
    }
    EXPECT_GT(beyond, 0) << "a loud song keeps what 16 bits clip";
    EXPECT_EQ(apart, 0) << "within the full scale every value is the 16-bit one";
    for (const char* extension : {"flac", "ogg", "opus", "mp3"}) {
        SCOPED_TRACE(extension);
        const std::string path = folder + "/song." + extension;
        const auto refused = runCommand(tool() + "render " + song + " --float -o " + path);
        EXPECT_EQ(refused.exitStatus, 2);
        EXPECT_EQ(refused.err,
                  std::string("quarn-xm render: --float: 32-bit float frames go into .wav and .raw files; ") +
                      extension + " is written from 16-bit frames (see quarn-xm render --help)\n");
        // The refusal must come before the output is created, so not even an empty file may exist.
        EXPECT_NE(access(path.c_str(), F_OK), 0);
    }
}

TEST_F(QuarnXmRender, LossyFormatsKeepTheLengthAndTheLevel) {
    const Decoded reference = decode((rendered(song, folder + "/plain.wav"), folder + "/plain.wav"));
    const double level = rmsOf(reference.samples);
    // Stops the test on a silent song, since the level is the divisor in the decibel figure below.
    ASSERT_GT(level, 1000.0) << "the song is heard";
    const size_t frames = reference.samples.size() / 2;
    // One pass is 169344 frames, which makes 169344 * 48000 / 44100 = 184320 for Opus. Multiplying
    // before dividing keeps that exact, but the product is above 8 thousand million and needs a
    // 64-bit size_t.
    const struct {
        const char* extension;
        int rate;
        size_t frames;
        size_t slack; // frames a decoder may add or drop at the ends
    } cases[] = {
        {"ogg", 44100, frames, 0},
        {"opus", 48000, frames * 48000 / 44100, 0}, // Opus holds 48 kHz only
        {"mp3", 44100, frames, 1152},               // one MP3 frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        std::vector<uint8_t> sizes[2];
        // The quality doubles as the index into sizes, so the file sizes at both settings can be
        // compared after the loop.
        for (int quality : {0, 1}) {
            const std::string path = folder + "/q" + std::to_string(quality) + "." + c.extension;
            sizes[quality] = rendered(song + " --quality " + std::to_string(quality), path);
            const Decoded decoded = decode(path);
            ASSERT_TRUE(decoded.opened);
            EXPECT_EQ(decoded.rate, c.rate);
            const auto got = static_cast<long>(decoded.samples.size() / 2);
            // Both counts are made signed before subtracting; in size_t a file one frame short
            // would wrap round to a huge difference.
            EXPECT_LE(std::labs(got - static_cast<long>(c.frames)), static_cast<long>(c.slack)) << got;
            // The level is held to 0.5 dB, about 6 percent in amplitude, at quality 1; at quality
            // 0 just the rate and the length are checked.
            if (quality == 1) {
                const double decibels = 20.0 * std::log10(rmsOf(decoded.samples) / level);
                EXPECT_LT(std::fabs(decibels), 0.5) << "level " << decibels << " dB off";
            }
        }
        EXPECT_LT(sizes[0].size(), sizes[1].size()) << "--quality reaches the encoder";
    }
    const auto lossless = runCommand(tool() + "render " + song + " --quality 0.5 -o " + folder + "/x.flac");
    EXPECT_EQ(lossless.exitStatus, 2);
    EXPECT_NE(lossless.err.find("--quality is for the lossy formats"), std::string::npos) << lossless.err;
}

TEST_F(QuarnXmRender, EncodedFilesAreWrittenAsSafelyAsWavFiles) {
    // Cut short: nothing under the name, nothing temporary beside it.
    const std::string cutFolder = folder + "/cut";
    ASSERT_EQ(mkdir(cutFolder.c_str(), 0777), 0);
    // Going past the ulimit raises SIGXFSZ, which ends a process by default. Only if the program
    // ignores or handles that signal does the write fail with "File too large", so the exact
    // message shows that it lives on to report the error and clean up. Three repeats make the song
    // long enough for the smallest format to hit the limit.
    for (const char* extension : {"flac", "ogg", "opus", "mp3"}) {
        SCOPED_TRACE(extension);
        const std::string path = cutFolder + "/cut." + extension;
        const auto result =
            runCommand("ulimit -f 20; " + tool() + "render " + song + " --repeat 3 -o " + path);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, "quarn-xm: cannot write " + path + ": File too large\n");
        EXPECT_EQ(listing(cutFolder), "");
    }
    // Over the input, also through a link: refused.
    const std::string link = folder + "/link.flac";
    // The link has another name and an extension of its own, so comparing path texts would not
    // reveal that it leads to the input.
    ASSERT_EQ(symlink(song.c_str(), link.c_str()), 0);
    const auto over = runCommand(tool() + "render " + song + " -o " + link);
    EXPECT_EQ(over.exitStatus, 2);
    EXPECT_NE(over.err.find("is the input file"), std::string::npos) << over.err;
    EXPECT_TRUE(bytesOf(song) == songBytes());
    // A pipe is written in place and stays a pipe.
    const std::string fifo = folder + "/pipe.ogg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    const std::string got = folder + "/from_pipe.ogg";
    // Opening a pipe waits for the other end, so cat has to be started in the background first.
    // The final wait lets it write the last bytes before the copy is decoded.
    const auto piped = runCommand("cat " + fifo + " > " + got + " & " + tool() + "render " + song + " -o " +
                                  fifo + "; wait");
    ASSERT_EQ(piped.exitStatus, 0) << piped.err;
    EXPECT_EQ(decode(got).samples.size(), 2u * 32 * 6 * 882);
    struct stat info {};
    // lstat looks at the name itself. A render that moved a finished file over the name would
    // leave a regular file here.
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(QuarnXmRender, AReplacedFileKeepsItsModeAndOwner) {
    const std::string path = folder + "/kept.flac";
    ASSERT_TRUE(std::ofstream(path) << "old");
    // Stricter than a new file's usual mode, so a render that puts a new file in place without
    // carrying the mode over would show.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    const bool root = geteuid() == 0;
    if (root) { // the superuser may give it back
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    rendered(song, path);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "not readable by others after the render either";
    if (root) {
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, 65534u);
    }
    EXPECT_TRUE(decode(path).opened);

    const std::string fresh = folder + "/fresh.wav";
    rendered(song + " --seconds 0.1", fresh);
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    // The umask can be read only by setting it, so the second call puts the old value back at
    // once. Under 022 the expected mode is 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask) << "a new file is made as any new file";
}

TEST_F(QuarnXmRender, AReadOnlyFileIsReplacedOnlyWhereCpWouldWriteIt) {
    // The superuser may write any file, so cp replaces a 0444 file for root and refuses it for others;
    // render does the same. As root both are also run as an ordinary user.
    std::vector<std::string> users = {""};
    // setpriv drops the user, the group and the extra groups for one command. The folder's 0777
    // mode still lets that user create files in it, so a refusal can come only from the mode of
    // the file being replaced.
    if (geteuid() == 0) users.push_back("setpriv --reuid=65534 --regid=65534 --clear-groups ");
    for (const std::string& as : users) {
        SCOPED_TRACE(as.empty() ? "as this user" : "as nobody");
        const std::string byCp = folder + "/by_cp.wav";
        const std::string byRender = folder + "/by_render.wav";
        for (const std::string& path : {byCp, byRender}) {
            ASSERT_TRUE(std::ofstream(path) << "old");
            ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        }
        // cp's own result is the yardstick, so the test needs no rule of its own about who may
        // write. The folder is writable, so moving a new file over the old one would succeed even
        // where writing to it is forbidden; render has to respect the file's mode as well.
        const bool cpWrote = runCommand(as + "cp " + song + " " + byCp).exitStatus == 0;
        const auto result = runCommand(as + tool() + "render " + song + " -o " + byRender);
        EXPECT_EQ(result.exitStatus == 0, cpWrote) << result.err;
        if (cpWrote) {
            EXPECT_TRUE(decode(byRender).opened);
        } else {
            EXPECT_EQ(result.err, "quarn-xm: cannot write " + byRender + ": Permission denied\n");
            EXPECT_EQ(bytesOf(byRender), (std::vector<uint8_t>{'o', 'l', 'd'}));
        }
        struct stat info {};
        ASSERT_EQ(stat(byRender.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0444u);
        // Both files go before the next user's turn, which creates them anew, and the listing then
        // shows that a refused render leaves no temporary file either.
        std::remove(byCp.c_str());
        std::remove(byRender.c_str());
        EXPECT_EQ(listing(folder), "song.xm\n");
    }
}

TEST_F(QuarnXmRender, StandardOutputOrInputThatIsTheOutputFileIsRefused) {
    // In the first case >> opens the song without emptying it, so an unchecked render would add
    // its output to its own input. In the second the input comes without a name, so it can be
    // recognised only by which file is open.
    const struct {
        const char* name;
        std::string command;
        std::string says;
    } cases[] = {
        {"appended to the input", tool() + "render " + song + " -o - >> " + song,
         "--output: standard output is the input file"},
        {"the input on standard input", tool() + "render - -o " + song + " < " + song,
         "--output: " + song + " is the input file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = runCommand(c.command);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_TRUE(bytesOf(song) == songBytes()) << "the input is untouched";
    }
}

TEST_F(QuarnXmRender, AModuleFromAPipeOrStandardInputIsReadWhole) {
    const auto direct = runCommand(tool() + "info " + song);
    ASSERT_EQ(direct.exitStatus, 0) << direct.err;
    // <( ) belongs to bash and not to a plain sh, hence the explicit bash. It hands info a path to
    // a pipe, which can be read once and not rewound.
    const auto substituted = runCommand("bash -c '" + tool() + "info <(cat " + song + ")'");
    EXPECT_EQ(substituted.exitStatus, 0) << substituted.err;
    EXPECT_EQ(substituted.out, direct.out) << "texts and facts from the one reading of the pipe";

    const std::vector<uint8_t> fromFile = rendered(song, folder + "/file.flac");
    const auto piped = runCommand("cat " + song + " | " + tool() + "render - -o " + folder + "/piped.flac");
    ASSERT_EQ(piped.exitStatus, 0) << piped.err;
    EXPECT_TRUE(bytesOf(folder + "/piped.flac") == fromFile) << "the same song, and its title in the tags";

    // SDL's dummy driver stands in for a sound device, so this runs on a machine without one.
    const auto played =
        runCommand("cat " + song + " | SDL_AUDIODRIVER=dummy " + tool() + "play - --seconds 0.2");
    EXPECT_EQ(played.exitStatus, 0) << played.err;
    EXPECT_NE(played.err.find("\"Flöte\", 0:00.200"), std::string::npos) << played.err;

    // The last stream matches the signature for its first 15 characters, "Extended Module", and
    // then has a question mark where the colon belongs. A reader that waited for the end of
    // /dev/zero or of yes would not return.
    const struct {
        const char* name;
        std::string command;
        std::string err;
    } refused[] = {
        {"empty", tool() + "info - < /dev/null",
         "quarn-xm: standard input is not a module this player accepts: not an XM module (no \"Extended "
         "Module: \" signature)\n"},
        {"a directory as standard input", tool() + "info - < " + folder,
         "quarn-xm: cannot read standard input: Is a directory\n"},
        // Streams without an end that do not start as a module: refused after their first bytes.
        {"a device of zeros", tool() + "info /dev/zero",
         "quarn-xm: '/dev/zero' is not a module this player accepts: not an XM module (no \"Extended "
         "Module: \" signature)\n"},
        {"a pipe of other bytes", "yes 'Extended Module? no' | " + tool() + "info -",
         "quarn-xm: standard input is not a module this player accepts: not an XM module (no \"Extended "
         "Module: \" signature)\n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const auto result = runCommand(c.command);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, c.err);
    }
}

TEST_F(QuarnXmRender, TheClosingLineGivesALongRenderItsExactLength) {
    // Past the 30 minutes at which the song's duration scan stops counting: the render's length is chosen.
    const auto result = runCommand(tool() + "render " + song + " --seconds 1800.5 -o /dev/null");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "/dev/null: 30:00.500, no clipped samples\n");
}

// The base SetUp runs first because it makes the folder that the songs go into. The output folder
// is only named here; render creates it. Shifts of 0, 3 and 6 make three songs whose renders
// differ, so a mix-up between them would be noticed.
struct QuarnXmFolderRender : QuarnXmRender {
    std::vector<std::string> songs;
    std::string out = folder + "/out";
    void SetUp() override {
        QuarnXmRender::SetUp();
        for (int i = 0; i < 3; ++i) {
            songs.push_back(folder + "/song" + std::to_string(i) + ".xm");
            ASSERT_TRUE(xmb::writeFile(songs.back(), songBytes(3 * i)));
        }
    }
    std::string all() const { return songs[0] + " " + songs[1] + " " + songs[2]; }
};

TEST_F(QuarnXmFolderRender, EverySongGetsTheBytesOfItsOwnRender) {
    const struct {
        std::string options;
        const char* extension;
    } cases[] = {{"", "wav"}, {" --format flac --jobs 2", "flac"}, {" --format opus --jobs 1", "opus"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        const auto result = runCommand(tool() + "render " + all() + " --output-dir " + out + c.options);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // One line per song as it is done, in any order, then the tally.
        for (int i = 0; i < 3; ++i) {
            const std::string written = out + "/song" + std::to_string(i) + "." + c.extension;
            EXPECT_NE(result.out.find(written + ": 0:03.840, no clipped samples\n"), std::string::npos)
                << result.out;
            // The same song rendered by itself is the reference: threads working side by side must
            // not change a byte of it.
            const std::vector<uint8_t> alone =
                rendered(songs[static_cast<size_t>(i)], folder + "/alone." + c.extension);
            if (std::string(c.extension) == "opus") { // an Ogg stream's serial number is drawn at random
                EXPECT_TRUE(decode(written).samples == decode(folder + "/alone.opus").samples) << written;
            } else {
                EXPECT_TRUE(bytesOf(written) == alone) << written;
            }
            if (i > 0) {
                EXPECT_FALSE(bytesOf(written) == bytesOf(out + "/song0." + c.extension)) << "songs differ";
            }
        }
        // The search starts before the final line break and so finds the one that ends the line
        // above: in "a\nb\n" it starts at index 2, finds index 1 and leaves "b\n". The tally has
        // to be the last line, whatever order the songs finished in.
        EXPECT_EQ(result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1),
                  "3 of 3 files written to " + out + "\n");
        // The folder is removed so that each case starts with render having to create it.
        ASSERT_EQ(std::system(("rm -rf '" + out + "'").c_str()), 0);
    }
}

TEST_F(QuarnXmFolderRender, ANameTakenTwiceIsRefusedBeforeAnythingIsWritten) {
    const std::string other = folder + "/other";
    ASSERT_EQ(mkdir(other.c_str(), 0777), 0);
    // The name matches songs[1] but the folder differs, so both would end up as song1.mp3 in the
    // output folder.
    ASSERT_TRUE(xmb::writeFile(other + "/song1.xm", songBytes()));
    const auto result = runCommand(tool() + "render " + all() + " " + other + "/song1.xm --output-dir " +
                                   out + " --format mp3");
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, "quarn-xm render: --output-dir: " + songs[1] + " and " + other +
                              "/song1.xm would both be written to " + out +
                              "/song1.mp3; render one of them with -o (see quarn-xm render --help)\n");
    EXPECT_EQ(access(out.c_str(), F_OK), -1) << "not even the folder is made";
}

TEST_F(QuarnXmFolderRender, AFileThatFailsStopsOnlyItself) {
    const std::string bad = folder + "/bad.xm";
    ASSERT_TRUE(xmb::writeFile(bad, {'n', 'o', ' ', 'X', 'M'}));
    // With one job the bad file comes before song2, so song2 is written only if the failure does
    // not end the run; four jobs are more than there are files. When a file fails, the tally goes
    // to the error output and the status is 1.
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const auto result = runCommand(tool() + "render " + songs[0] + " " + bad + " " + songs[2] +
                                       " --output-dir " + out + " --jobs " + jobs);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err,
                  "quarn-xm: '" + bad +
                      "' is not a module this player accepts: not an XM module (no \"Extended Module: "
                      "\" signature)\nquarn-xm: 2 of 3 files written to " +
                      out + " (1 failed)\n");
        EXPECT_EQ(listing(out), "song0.wav\nsong2.wav\n");
        EXPECT_TRUE(bytesOf(out + "/song2.wav") == rendered(songs[2], folder + "/alone.wav"));
        ASSERT_EQ(std::system(("rm -rf '" + out + "'").c_str()), 0);
    }
}

TEST_F(QuarnXmFolderRender, SongsRenderOnThreadsOfOneProcessAndAStopLeavesNothing) {
    // Six hours each take far longer than the wait for both temporary files to appear. Meanwhile no
    // process is the renderer's child, and it runs a thread per song besides its own.
    const auto result = runCommand(
        tool() + "render " + songs[0] + " " + songs[1] + " --seconds 21600 --output-dir " + out +
        " --jobs 2 2>/dev/null & pid=$!; " +
        untilShell("[ $(ls -A " + out + " 2>/dev/null | wc -l) -ge 2 ]") +
        "; echo children $(grep -l \"^PPid:[[:space:]]*$pid\\$\" /proc/[0-9]*/status 2>/dev/null | wc -l);"
        " [ $(ls /proc/$pid/task | wc -l) -ge 3 ] && echo threads;"
        " kill -INT $pid; wait $pid; echo $?");
    EXPECT_EQ(result.out, "children 0\nthreads\n130\n");
    EXPECT_EQ(listing(out), "") << "every song's temporary file was removed";
}

} // namespace
