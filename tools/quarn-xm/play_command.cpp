// "play FILE [--seconds N]": plays a module on the default audio device and shows what is being heard.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/wave_output.h"
#include "player/output/mix_voice.h"
#include "player/output/output_stream.h"
#include "player/replay/song_duration.h"
#include "tools/quarn-xm/commands.h"
#include "tools/quarn-xm/module_opening.h"

namespace {

constexpr int PollMs = 100;

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int) {
    interrupted = 1;
}

struct PlayOptions {
    std::string input;
    double seconds = 0.0;
    CLI::Option* secondsOption = nullptr;
};

// Keys one at a time without echo while playing; the terminal gets its settings back on every way out.
struct RawKeyboard {
    termios saved{};
    bool active = false;
    RawKeyboard() {
        if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &saved) != 0) return;
        termios raw = saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        active = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~RawKeyboard() {
        if (active) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
    RawKeyboard(const RawKeyboard&) = delete;
    RawKeyboard& operator=(const RawKeyboard&) = delete;
};

// Catches Ctrl-C for the time of playing, so that the music stops and the terminal is restored.
struct InterruptCatcher {
    struct sigaction previous {};
    InterruptCatcher() {
        interrupted = 0;
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous);
    }
    ~InterruptCatcher() { sigaction(SIGINT, &previous, nullptr); }
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;
};

// Waits up to PollMs for input; true when it asks to stop: q or Enter, or the end of the input when nothing
// else would end the play. An input that has ended is not watched any more.
bool stopAsked(bool& inputOpen, bool endOfInputStops) {
    pollfd input{inputOpen ? STDIN_FILENO : -1, POLLIN, 0};
    if (poll(&input, 1, PollMs) <= 0 || !(input.revents & (POLLIN | POLLHUP))) return false;
    char key = 0;
    const ssize_t got = read(STDIN_FILENO, &key, 1);
    if (got == 1) return key == 'q' || key == 'Q' || key == '\n' || key == '\r';
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
        inputOpen = false;
        return endOfInputStops;
    }
    return false;
}

void showPosition(const PlaybackPosition& heard, int16_t songLength, int64_t songFrames, bool onTerminal) {
    const double seconds = static_cast<double>(heard.framesPlayed) / mixRate;
    const int minutes = static_cast<int>(seconds) / 60;
    const double songSeconds = static_cast<double>(songFrames) / mixRate;
    const int songMinutes = static_cast<int>(songSeconds) / 60;
    std::printf("%s%3d:%04.1f / %3d:%04.1f  order %3d/%d  row %3d  speed %2d  bpm %3d%s",
                onTerminal ? "\r" : "", minutes, seconds - 60.0 * minutes, songMinutes,
                songSeconds - 60.0 * songMinutes, heard.order, songLength, heard.row, heard.speed, heard.bpm,
                onTerminal ? "\033[K" : "\n");
    std::fflush(stdout);
}

void play(const PlayOptions& options) {
    LoadedModule song = openModuleFile(options.input);
    const int64_t songFrames = songDurationFrames(*song); // before play start, which resets what it leaves
    installPlatformWaveOutput();
    if (!playModule(song.get())) {
        if (streamStartFailure() == StreamStartFailure::NoDevice)
            throw CommandFailure("no audio output device could be opened");
        throw CommandFailure("'" + options.input + "' cannot be played (no tempo, or no channels up to 32)");
    }
    const bool limited = options.secondsOption->count() > 0;
    const auto limitFrames = static_cast<int64_t>(options.seconds * mixRate);
    const bool onTerminal = isatty(STDOUT_FILENO) == 1;
    {
        RawKeyboard keyboard;
        InterruptCatcher catcher;
        if (onTerminal) std::printf("Playing %s (q or Enter stops)\n", options.input.c_str());
        PlaybackPosition heard{};
        int32_t shownOrder = -1;
        bool inputOpen = true;
        while (!interrupted && !stopAsked(inputOpen, !limited)) {
            pollOutputStream(); // where the platform has no output thread
            if (!heardPosition(heard)) break;
            if (limited && heard.framesPlayed >= limitFrames) break;
            // Off a terminal a line per poll would flood the output: there, one line per order.
            if (onTerminal || heard.order != shownOrder)
                showPosition(heard, song->songLength, songFrames, onTerminal);
            shownOrder = heard.order;
        }
        if (onTerminal) std::printf("\n");
    }
    stopModule(song.get());
}

} // namespace

void addPlayCommand(CLI::App& app) {
    auto options = std::make_shared<PlayOptions>();
    CLI::App* command =
        app.add_subcommand("play", "Play a module on the default audio device (q or Enter stops)");
    command->add_option("FILE", options->input, "XM module to play")->required();
    options->secondsOption =
        command->add_option("--seconds", options->seconds, "Stop after this many seconds")
            ->check(CLI::PositiveNumber);
    command->callback([options] { play(*options); });
}
