// "play FILE": plays a module on the default audio device and shows what is being heard.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/quiet_error_output.h"
#include "platform/wave_output.h"
#include "player/output/block_render.h"
#include "player/output/mix_voice.h"
#include "player/output/output_stream.h"
#include "player/output/playback_controls.h"
#include "tools/common/duration_text.h"
#include "tools/common/status_line.h"
#include "tools/common/stop_signals.h"
#include "tools/quarn-xm/commands.h"
#include "tools/quarn-xm/duration_job.h"
#include "tools/quarn-xm/listening_options.h"
#include "tools/quarn-xm/module_opening.h"
#include "tools/quarn-xm/play_keys.h"
#include "tools/quarn-xm/song_time.h"

namespace {

constexpr int PollMs = 100;
constexpr int FallbackColumns = 80;               // for a terminal that does not tell its width
constexpr int64_t JumpSettleFrames = mixRate / 2; // until then a new jump counts from the last one asked

struct PlayOptions {
    ListeningOptions listening;
    bool verbose = false;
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

struct PlayState {
    LoadedModule song;
    DurationJob duration;
    int64_t endFrames = -1; // -1: no end (yet)
    bool paused = false;
    bool stopByKey = false;
    int32_t askedOrder = 0;
    int64_t askedAtFrame = -JumpSettleFrames;
};

// Stops the device and the scan on every way out of playing, a failure inside the loop too.
struct PlayingStopper {
    PlayState& state;
    ~PlayingStopper() {
        stopModule(state.song.get());
        stopDurationJob(state.duration);
    }
};

// Asks for the order step away from the one heard, or from the one asked for last while it is not heard yet.
void jumpBy(PlayState& state, int32_t step, const PlaybackPosition& heard) {
    const bool settling = heard.framesPlayed < state.askedAtFrame + JumpSettleFrames;
    const int32_t from = settling ? state.askedOrder : heard.order;
    state.askedOrder = std::clamp(from + step, 0, std::max(state.song->songLength - 1, 0));
    state.askedAtFrame = heard.framesPlayed;
    requestOrderJump(state.askedOrder);
}

// Waits up to PollMs for a key and acts on what came.
void waitAndHandleInput(PlayState& state, bool keys, KeyDecoder& decoder, const PlaybackPosition& heard) {
    pollfd watched{keys ? STDIN_FILENO : -1, POLLIN, 0};
    if (poll(&watched, 1, PollMs) <= 0 || !keys || !(watched.revents & POLLIN)) return;
    char bytes[16];
    const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    for (ssize_t i = 0; i < got; ++i) {
        switch (decodeKey(decoder, bytes[i])) {
        case PlayKey::Stop: state.stopByKey = true; break;
        case PlayKey::Pause:
            state.paused = !state.paused;
            pauseModule(state.paused);
            break;
        case PlayKey::PreviousOrder: jumpBy(state, -1, heard); break;
        case PlayKey::NextOrder: jumpBy(state, 1, heard); break;
        case PlayKey::None: break;
        }
    }
}

std::string statusText(const PlaybackPosition& heard, const PlayState& state) {
    char text[160];
    std::snprintf(text, sizeof text, "%s / %s  order %3d/%d  row %3d  speed %2d  bpm %3d%s",
                  clockText(heard.framesPlayed).c_str(), clockText(state.endFrames).c_str(), heard.order,
                  state.song->songLength, heard.row, heard.speed, heard.bpm,
                  state.paused ? "  (paused)" : "");
    return text;
}

void drawStatus(const std::string& text) {
    const int columns = terminalColumns(STDOUT_FILENO);
    const std::string line = fitStatusLine(text, columns > 0 ? columns : FallbackColumns);
    std::printf("\r%s\033[K", line.c_str());
    std::fflush(stdout);
}

// Starts the device with the audio libraries' own messages kept back unless asked for.
void startPlaying(PlayState& state, const PlayOptions& options) {
    installPlatformWaveOutput();
    QuietErrorOutput quiet = quietErrorOutput(options.verbose);
    const bool started = playModule(state.song.get());
    restoreErrorOutput(quiet);
    catchStopSignals(); // again: an audio library may have put in handlers of its own
    if (started) return;
    if (streamStartFailure() == StreamStartFailure::NoDevice)
        throw CommandFailure("no audio output device could be opened");
    throw CommandFailure("cannot start playing: " +
                         std::string(streamStartFailure() == StreamStartFailure::NoThread
                                         ? "no thread for the output"
                                         : "out of memory"));
}

void play(const PlayOptions& options) {
    const ListeningOptions& listening = options.listening;
    PlayState state;
    state.song = openModuleFile(listening.input);
    if (!songCanPlay(*state.song))
        throw CommandFailure(listening.input + " cannot be played (no tempo, or no channels up to 32)");
    applyListeningOptions(listening, *state.song);
    const std::string title = readModuleFileTexts(listening.input).title;
    const bool bySeconds = listening.secondsOption->count() > 0;
    if (bySeconds) {
        state.endFrames = listeningLengthFrames(listening, 0);
        applyFade(listening, state.endFrames);
    }
    if (!bySeconds && !listening.loop) startDurationJob(state.duration, *state.song, listening.startOrder);
    catchStopSignals();
    try {
        startPlaying(state, options);
    } catch (...) {
        stopDurationJob(state.duration);
        throw;
    }
    const bool onTerminal = isatty(STDOUT_FILENO) == 1;
    const bool keys = isatty(STDIN_FILENO) == 1;
    bool announced = false;
    {
        PlayingStopper stopper{state};
        RawKeyboard keyboard;
        KeyDecoder decoder{};
        if (onTerminal)
            std::printf("Playing %s \"%s\"%s\n", listening.input.c_str(), title.c_str(),
                        keys ? " (left/right: order, space: pause, q: stop)" : "");
        PlaybackPosition heard{};
        while (stopSignal() == 0 && !state.stopByKey) {
            pollOutputStream(); // where the platform has no output thread
            if (!heardPosition(heard)) break;
            if (state.endFrames < 0 && pollDurationJob(state.duration)) {
                state.endFrames = listeningLengthFrames(listening, state.duration.frames);
                applyFade(listening, state.endFrames);
            }
            if (!announced && (state.endFrames >= 0 || listening.loop) && !onTerminal) {
                std::fprintf(stderr, "Playing %s \"%s\", %s\n", listening.input.c_str(), title.c_str(),
                             state.endFrames >= 0 ? durationText(state.endFrames).c_str() : "until stopped");
                announced = true;
            }
            if (state.endFrames >= 0 && heard.framesPlayed >= state.endFrames) break;
            if (onTerminal) drawStatus(statusText(heard, state));
            waitAndHandleInput(state, keys, decoder, heard);
            if (terminalResized() && onTerminal) drawStatus(statusText(heard, state));
        }
        if (onTerminal) std::printf("\n");
    }
    // Interrupt is the user's way to stop: a success. Terminate and hang-up keep the convention of 128 + N.
    if (stopSignal() == SIGTERM || stopSignal() == SIGHUP) throw CommandStopped{statusForStop(stopSignal())};
}

} // namespace

void addPlayCommand(CLI::App& app) {
    auto options = std::make_shared<PlayOptions>();
    CLI::App* command = app.add_subcommand(
        "play", "Play a module on the default audio device, once through unless asked otherwise");
    addListeningOptions(*command, options->listening, true);
    command->add_flag("--verbose", options->verbose, "Let the audio libraries print their own messages");
    command->callback([options] { play(*options); });
}
