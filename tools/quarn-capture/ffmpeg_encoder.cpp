#include "tools/quarn-capture/ffmpeg_encoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/quarn-capture/png_file.h"

std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::string entries = path;
    size_t start = 0;
    while (start <= entries.size()) {
        size_t end = entries.find(':', start);
        if (end == std::string::npos) end = entries.size();
        std::string dir = entries.substr(start, end - start);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + program;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

namespace {

// A temporary file already removed from its folder, so that nothing of it can be left behind.
int openUnnamedLog(std::string& errorText) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quarn-capture-XXXXXX.log";
    const int fd = mkostemps(pattern.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        errorText = std::string("cannot create a temporary file: ") + std::strerror(errno);
        return -1;
    }
    unlink(pattern.c_str()); // a stop is only a flag here: nothing comes between the two
    return fd;
}

} // namespace

// ffmpeg has no end-of-options marker: a name starting with '-' is made relative so it is not an option.
static std::string asFileArgument(const std::string& path) {
    return !path.empty() && path[0] == '-' ? "./" + path : path;
}

bool startFfmpeg(FfmpegEncoder& encoder, const std::string& ffmpegPath, const std::string& wavPath,
                 const std::string& mp4Path, int width, int height, int fps, std::string& errorText) {
    // What ffmpeg says goes into a file without a name, read for the reason if it fails.
    const int errorLog = openUnnamedLog(errorText);
    if (errorLog < 0) return false;
    int fds[2];
    if (pipe(fds) != 0) {
        errorText = std::string("cannot create a pipe: ") + std::strerror(errno);
        close(errorLog);
        return false;
    }
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string rate = std::to_string(fps);
    // Arguments go to exec directly, never through a shell, so file names cannot turn into commands.
    std::vector<std::string> args = {
        ffmpegPath, "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
        size, "-r", rate, "-i", "pipe:0", "-i", asFileArgument(wavPath), "-c:v", "libx264", "-pix_fmt",
        "yuv420p", "-preset", "medium", "-crf", "18", "-c:a", "aac", "-b:a", "192k", "-shortest",
        // The name is a temporary one, whose extension says nothing.
        "-f", "mp4", asFileArgument(mp4Path)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        close(errorLog);
        errorText = std::string("cannot start ffmpeg: ") + std::strerror(errno);
        return false;
    }
    // Its own process group: a Ctrl-C at the terminal reaches the capture alone, which then stops ffmpeg
    // itself and cleans up after it, instead of ffmpeg failing under it. Set on both sides, whichever runs
    // first.
    if (pid == 0) {
        setpgid(0, 0);
        dup2(fds[0], STDIN_FILENO);
        dup2(errorLog, STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        execv(ffmpegPath.c_str(), argv.data());
        _exit(127);
    }
    setpgid(pid, pid);
    close(fds[0]);
    // A dying ffmpeg must show up as a failed write, not kill the capture.
    std::signal(SIGPIPE, SIG_IGN);
    encoder = {static_cast<int>(pid), fds[1], errorLog, width, height};
    return true;
}

bool sendFrame(FfmpegEncoder& encoder, const uint16_t* pixels) {
    std::vector<uint8_t> rgb(static_cast<size_t>(encoder.width) * encoder.height * 3);
    for (int y = 0; y < encoder.height; ++y)
        expandRgb565Row(pixels + static_cast<size_t>(y) * encoder.width, encoder.width,
                        rgb.data() + static_cast<size_t>(y) * encoder.width * 3);
    size_t sent = 0;
    while (sent < rgb.size()) {
        const ssize_t n = write(encoder.videoPipe, rgb.data() + sent, rgb.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

namespace {

// Closes the pipe and waits for ffmpeg to end; its wait status, or -1.
int endFfmpeg(FfmpegEncoder& encoder) {
    if (encoder.videoPipe >= 0) close(encoder.videoPipe);
    encoder.videoPipe = -1;
    int status = 0;
    while (waitpid(encoder.pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    encoder.pid = -1;
    return status;
}

void closeLog(FfmpegEncoder& encoder) {
    if (encoder.errorLog >= 0) close(encoder.errorLog);
    encoder.errorLog = -1;
}

} // namespace

std::string ffmpegReason(FfmpegEncoder& encoder) {
    constexpr off_t LogTailBytes = 4096;
    std::string text;
    if (encoder.errorLog >= 0) {
        const off_t end = lseek(encoder.errorLog, 0, SEEK_END);
        const off_t from = end > LogTailBytes ? end - LogTailBytes : 0;
        text.resize(static_cast<size_t>(end - from));
        const ssize_t got = end > 0 ? pread(encoder.errorLog, text.data(), text.size(), from) : 0;
        text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    text = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    // Its last line ends in the reason ("Error writing trailer of .v.mp4.Xy12: No space left on device"),
    // and names the temporary file, which the user never asked for.
    const size_t colon = text.rfind(": ");
    if (colon != std::string::npos) text = text.substr(colon + 2);
    return text.empty() ? std::string("ffmpeg failed") : "ffmpeg: " + text;
}

bool finishFfmpeg(FfmpegEncoder& encoder) {
    const int status = endFfmpeg(encoder);
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void stopFfmpeg(FfmpegEncoder& encoder) {
    kill(encoder.pid, SIGKILL); // what it wrote is removed: nothing of it needs finishing
    endFfmpeg(encoder);
    closeLog(encoder);
}

void releaseFfmpeg(FfmpegEncoder& encoder) {
    closeLog(encoder);
}
