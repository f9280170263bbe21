// quarn-capture: records the intro's scene and music, frame-exact and reproducible, to PNG, WAV and MP4.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "assets/embedded_assets.h"
#include "display/back_buffer.h"
#include "intro/music.h"
#include "intro/scene.h"
#include "platform/standard_streams.h"
#include "player/loading/module_loader.h"
#include "player/output/mix_voice.h"
#include "player/output/offline_render.h"
#include "player/replay/mix_rate.h"
#include "tools/common/file_messages.h"
#include "tools/common/number_options.h"
#include "tools/common/output_folder.h"
#include "tools/common/progress_bar.h"
#include "tools/common/quiet_mode.h"
#include "tools/common/replaced_file.h"
#include "tools/common/sound_output.h"
#include "tools/common/stop_signals.h"
#include "tools/common/tool_main.h"
#include "tools/quarn-capture/capture_options.h"
#include "tools/quarn-capture/ffmpeg_encoder.h"
#include "tools/quarn-capture/png_file.h"

namespace {

constexpr int ExitFailure = 1;
constexpr int MaxFps = 240;
constexpr double MaxCaptureSeconds = 3.0 * 60 * 60;
constexpr int64_t MaxFrames = int64_t{MaxFps} * 60 * 60 * 3; // three hours at the highest rate
constexpr double MinCaptureSeconds = 0.001;

int fail(const std::string& text) {
    std::fprintf(stderr, "quarn-capture: %s\n", text.c_str());
    return ExitFailure;
}

// Says which signal ended the capture before its end (on a line of its own, after a progress bar) and gives
// the shell's status for it.
int stopped(const std::string& whatIsLost, bool afterProgress = false) {
    const int signal = stopSignal();
    const char* how = signal == SIGINT ? "interrupted" : signal == SIGHUP ? "hung up" : "terminated";
    std::fprintf(stderr, "%squarn-capture: %s; %s\n", afterProgress ? "\n" : "", how, whatIsLost.c_str());
    return statusForStop(signal);
}

std::string frameFileName(const std::string& dir, int64_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(frame));
    return dir + "/" + name;
}

// The soundtrack of the whole capture, rendered through the same path as the intro's device stream and
// written as it is made, one video frame's share at a time, so memory stays the same for any length. A
// tune that does not load gives silence, as in the intro.
bool writeSoundtrack(const CaptureOptions& options, const std::string& path, std::string& errorText) {
    const int64_t total = audioFramesBefore(options.frames, options.fps);
    SoundOutput output{};
    if (!openSoundOutput(output, path, total, errorText)) return false;
    Module* music = loadEmbeddedMusic();
    OfflineRender render{};
    const bool audible = music && beginOfflineRender(render, music);
    std::vector<int16_t> pcm(2 * static_cast<size_t>(audioFramesBefore(1, options.fps) + 1), 0);
    bool written = true;
    for (int64_t frame = 0; written && frame < options.frames && stopSignal() == 0; ++frame) {
        const int64_t start = audioFramesBefore(frame, options.fps);
        const auto count = static_cast<int32_t>(audioFramesBefore(frame + 1, options.fps) - start);
        if (audible) renderOffline(render, pcm.data(), count);
        written = writeSoundFrames(output, pcm.data(), count);
    }
    if (audible) endOfflineRender(render);
    freeModule(music);
    if (stopSignal() != 0) {
        abandonSoundOutput(output);
        errorText = "stopped before the soundtrack was written";
        return false;
    }
    return finishSoundOutput(output, errorText);
}

// The video is written whole under a temporary name beside its own (see replaced_file.h), which is made
// before anything starts: a missing folder or a file that may not be replaced is told at once. An MP4 is
// finished by seeking back into it, so a device or a pipe cannot take one.
int createVideoFile(ReplacedFile& video, const std::string& path, std::string& errorText) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        errorText =
            "cannot write " + shownName(path) +
            (S_ISDIR(info.st_mode) ? ": it is a folder" : ": an MP4 is written only to a regular file");
        return -1;
    }
    return createReplacement(video, path, errorText);
}

bool hasMp4Extension(const std::string& path) {
    constexpr const char* Extension = ".mp4";
    const size_t length = std::strlen(Extension);
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return path.size() > nameStart + length &&
           strcasecmp(path.c_str() + path.size() - length, Extension) == 0;
}

int capture(const CaptureOptions& options) {
    std::string errorText;
    std::string ffmpegPath;
    if (!options.mp4Path.empty()) {
        ffmpegPath = findOnPath("ffmpeg");
        if (ffmpegPath.empty()) return fail("--mp4 needs the ffmpeg program, and there is none on the PATH");
    }
    if (!options.pngDir.empty() && !makeOutputFolder(options.pngDir, errorText)) return fail(errorText);
    ReplacedFile video{};
    if (!options.mp4Path.empty()) {
        const int fd = createVideoFile(video, options.mp4Path, errorText);
        if (fd < 0) return fail(errorText);
        close(fd); // ffmpeg opens it by its name
    }

    // The soundtrack first: ffmpeg reads it beside the frames, and --wav is simply its file.
    std::string wavPath = options.wavPath;
    std::string temporaryWav;
    if (!options.wavPath.empty() || !options.mp4Path.empty()) {
        if (wavPath.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quarn-capture-XXXXXX.wav";
            const int fd = mkstemps(pattern.data(), 4);
            if (fd < 0) return fail(std::string("cannot create a temporary file: ") + std::strerror(errno));
            close(fd);
            temporaryWav = wavPath = pattern;
        }
        if (!writeSoundtrack(options, wavPath, errorText)) {
            if (!temporaryWav.empty()) std::remove(temporaryWav.c_str());
            dropReplacement(video);
            return stopSignal() != 0 ? stopped("nothing was written") : fail(errorText);
        }
    }

    Scene scene{};
    if (!openHeadlessScene(scene, options.seed)) {
        if (!temporaryWav.empty()) std::remove(temporaryWav.c_str());
        dropReplacement(video);
        return fail("cannot open a back buffer");
    }
    FfmpegEncoder encoder{-1, -1, -1, 0, 0};
    bool ok = true;
    bool videoFailed = false; // ffmpeg's failure, whose reason it gives
    if (!options.mp4Path.empty())
        ok = startFfmpeg(encoder, ffmpegPath, wavPath, video.temporaryPath, backBufferWidth(),
                         backBufferHeight(), options.fps, errorText);

    ProgressBar progress = startProgress(options.frames);
    for (int64_t frame = 0; ok && frame < options.frames && stopSignal() == 0; ++frame) {
        drawSceneFrame(scene);
        if (!options.pngDir.empty())
            ok = writePng565(frameFileName(options.pngDir, frame), backBufferPixels(), backBufferWidth(),
                             backBufferHeight(), errorText);
        if (ok && encoder.pid > 0 && !sendFrame(encoder, backBufferPixels())) ok = false, videoFailed = true;
        showProgress(progress, frame + 1);
    }
    if (ok && stopSignal() == 0) finishProgress(progress);
    const bool encoderStarted = encoder.pid > 0;
    if (encoderStarted && stopSignal() != 0) {
        stopFfmpeg(encoder);
    } else if (encoderStarted) {
        // Ended early by another failure, ffmpeg finishes a shorter video, which is not kept either.
        if (!finishFfmpeg(encoder)) videoFailed = true;
        if (videoFailed && (ok || errorText.empty()))
            ok = false,
            errorText = fileFailureText("cannot write", options.mp4Path, 0, ffmpegReason(encoder));
        releaseFfmpeg(encoder);
    }
    closeBackBuffer();
    if (!temporaryWav.empty()) std::remove(temporaryWav.c_str());
    if (ok && stopSignal() == 0 && !video.temporaryPath.empty() && !commitReplacement(video))
        ok = false, errorText = fileFailureText("cannot write", options.mp4Path, errno);
    dropReplacement(video);
    if (stopSignal() != 0)
        return stopped(encoderStarted ? shownName(options.mp4Path) + " was not written"
                                      : "the capture was cut short",
                       progress.enabled);
    return ok ? 0 : fail(errorText);
}

} // namespace

int64_t audioFramesBefore(int64_t frame, int32_t fps) {
    return frame * DefaultMixRate / fps;
}

int main(int argc, char** argv) {
    // A release's capture names its own intro.
    CLI::App app{std::string("Records the ") + introName() +
                     " intro, picture and sound, frame by frame and reproducibly.",
                 "quarn-capture"};
    app.set_version_flag("-V,--version",
                         std::string("quarn-capture " QUARN_VERSION " (the ") + introName() + " intro)");
    addQuietFlag(app);
    app.footer(ExitStatusHelp);
    CaptureOptions options{DefaultCaptureFrames, DefaultCaptureFps, DefaultCaptureSeed, "", "", ""};
    double seconds = 0;
    auto* framesOption = app.add_option("--frames", options.frames, "Number of video frames (default 600)")
                             ->check(wholeNumberRange(1, MaxFrames));
    auto* secondsOption = app.add_option("--seconds", seconds, "Length in seconds instead of frames")
                              ->check(numberRange(MinCaptureSeconds, MaxCaptureSeconds));
    framesOption->excludes(secondsOption);
    app.add_option("--fps", options.fps, "Video frames per second (default 60)")
        ->check(wholeNumberRange(1, MaxFps));
    app.add_option("--seed", options.seed, "Seed of the scene's random numbers (default 1)")
        ->check(unsigned64Number());
    app.add_option("--png", options.pngDir, "Write every frame as a numbered PNG into this folder");
    app.add_option("--wav", options.wavPath, "Write the soundtrack as a 16-bit stereo WAV file");
    app.add_option("--mp4", options.mp4Path, "Write an H.264/AAC video through ffmpeg");
    const int status = runTool("quarn-capture", app, argc, argv, [&] {
        if (options.pngDir.empty() && options.wavPath.empty() && options.mp4Path.empty())
            throw UsageFailure("nothing to write: give --png, --wav or --mp4");
        if (!options.mp4Path.empty() && !hasMp4Extension(options.mp4Path))
            throw UsageFailure("--mp4: " + shownName(options.mp4Path) +
                               " does not end in .mp4, the container it is written in");
        if (*secondsOption) options.frames = std::max<int64_t>(1, std::llround(seconds * options.fps));
        if (static_cast<double>(options.frames) / options.fps > MaxCaptureSeconds)
            throw UsageFailure("--frames: " + std::to_string(options.frames) + " frames at " +
                               std::to_string(options.fps) + " fps last more than 3 hours");
        catchStopSignals();
        return capture(options);
    });
    return closeStandardStreams("quarn-capture", status);
}
