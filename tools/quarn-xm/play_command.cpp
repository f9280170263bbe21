// "play FILE": plays a module on the default audio device and shows what is being heard.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/quiet_error_output.h"
#include "player/output/block_render.h"
#include "player/output/mix_voice.h"
#include "player/output/output_stream.h"
#include "player/output/playback_controls.h"
#include "player/replay/mix_rate.h"
#include "player/replay/song_duration.h"
#include "tools/common/channel_meters.h"
#include "tools/common/duration_text.h"
#include "tools/common/number_options.h"
#include "tools/common/quiet_mode.h"
#include "tools/common/status_line.h"
#include "tools/common/stop_signals.h"
#include "tools/quarn-xm/audio_module.h"
#include "tools/quarn-xm/commands.h"
#include "tools/quarn-xm/duration_job.h"
#include "tools/quarn-xm/listening_options.h"
#include "tools/quarn-xm/module_opening.h"
#include "tools/quarn-xm/play_keys.h"
#include "tools/quarn-xm/song_time.h"
#include "tools/quarn-xm/start_failure.h"

namespace {

// play plays one song at a time aloud: this is its one stream.
OutputStream playStream;

constexpr int PollMs = 100;
constexpr int MeterPollMs = 50;         // meters are redrawn about 20 times a second
constexpr int64_t SeekStepSeconds = 10; // , and . jump this far back and forward
constexpr int64_t StepSeconds = 1;      // Shift+arrows, [ and ]
constexpr int FallbackColumns = 80;     // for a terminal that does not tell its width
constexpr int64_t JumpSettleMs = 500;   // until then a new jump counts from the last one asked
constexpr int64_t MsPerSecond = 1000;
constexpr const char* KeysHint = " (h or ?: keys, q: stop)";

struct PlayOptions {
    ListeningOptions listening;
    bool verbose = false;
    bool shuffle = false;
    bool noMeters = false;
    bool loopList = false;
    bool listDevices = false;
    std::string device;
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

// How playing one file of the list ended.
enum class FileEnd { Ended, Next, Previous, Stop };

// Where the list stands: which file of how many.
struct ListPlace {
    size_t number; // from 1
    size_t count;
};

struct PlayState {
    LoadedModule song;
    DurationJob duration;
    int64_t endFrame = -1;   // the song frame where playing ends; -1: no end (yet)
    int64_t originFrame = 0; // the song frame the device started on (the block a seek fell in)
    bool paused = false;
    FileEnd leaving = FileEnd::Ended;
    bool leave = false;
    int32_t askedOrder = 0;
    int64_t askedAtFrame = 0; // set as play starts
    int64_t seekTarget = -1;  // a seek asked for by a key, carried out between polls
    bool showKeys = false;    // h or ? was pressed: the keys are shown above the status line
};

// Stops the device and the scan on every way out of playing, a failure inside the loop too.
struct PlayingStopper {
    PlayState& state;
    ~PlayingStopper() {
        stopModule(playStream);
        stopDurationJob(state.duration);
    }
};

// The frames the song plays in per second: its own rate, chosen with --rate.
int64_t rateOf(const PlayState& state) {
    return playedMixRate(*state.song);
}

int64_t jumpSettleFrames(const PlayState& state) {
    return rateOf(state) * JumpSettleMs / MsPerSecond;
}

int64_t heardSongFrame(const PlayState& state, const PlaybackPosition& heard) {
    return state.originFrame + heard.framesPlayed;
}

// Asks for the order step away from the one heard, or from the one asked for last while it is not heard yet.
void jumpBy(PlayState& state, int32_t step, const PlaybackPosition& heard) {
    const bool settling = heard.framesPlayed < state.askedAtFrame + jumpSettleFrames(state);
    const int32_t from = settling ? state.askedOrder : heard.order;
    state.askedOrder = std::clamp(from + step, 0, std::max(state.song->songLength - 1, 0));
    state.askedAtFrame = heard.framesPlayed;
    requestOrderJump(playStream.player.controls, state.askedOrder);
}

void seekBy(PlayState& state, int64_t step, const PlaybackPosition& heard) {
    const int64_t from = state.seekTarget >= 0 ? state.seekTarget : heardSongFrame(state, heard);
    state.seekTarget = std::max<int64_t>(from + step, 0);
}

// Mutes or unmutes a channel of the song, heard at once: the device starts again where it is, as for a
// seek, instead of playing the two seconds mixed ahead first.
void toggleChannel(PlayState& state, int32_t channel, const PlaybackPosition& heard) {
    if (channel >= state.song->channelCount) return;
    playStream.player.controls.mutedChannels.fetch_xor(uint32_t{1} << channel);
    if (state.seekTarget < 0) state.seekTarget = heardSongFrame(state, heard);
}

void leaveFile(PlayState& state, FileEnd how) {
    state.leaving = how;
    state.leave = true;
}

// Waits up to waitMs for a key and acts on what came.
void waitAndHandleInput(PlayState& state, bool keys, KeyDecoder& decoder, const PlaybackPosition& heard,
                        int waitMs) {
    pollfd watched{keys ? STDIN_FILENO : -1, POLLIN, 0};
    if (poll(&watched, 1, waitMs) <= 0 || !keys || !(watched.revents & POLLIN)) return;
    char bytes[16];
    const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    for (ssize_t i = 0; i < got; ++i) {
        switch (decodeKey(decoder, bytes[i])) {
        case PlayKey::Stop: leaveFile(state, FileEnd::Stop); break;
        case PlayKey::Pause:
            state.paused = !state.paused;
            pauseModule(playStream, state.paused);
            break;
        case PlayKey::PreviousOrder: jumpBy(state, -1, heard); break;
        case PlayKey::NextOrder: jumpBy(state, 1, heard); break;
        case PlayKey::PreviousFile: leaveFile(state, FileEnd::Previous); break;
        case PlayKey::NextFile: leaveFile(state, FileEnd::Next); break;
        case PlayKey::SeekBack: seekBy(state, -SeekStepSeconds * rateOf(state), heard); break;
        case PlayKey::SeekForward: seekBy(state, SeekStepSeconds * rateOf(state), heard); break;
        case PlayKey::StepBack: seekBy(state, -StepSeconds * rateOf(state), heard); break;
        case PlayKey::StepForward: seekBy(state, StepSeconds * rateOf(state), heard); break;
        case PlayKey::ToggleChannel: toggleChannel(state, decoder.channel, heard); break;
        case PlayKey::ShowKeys: state.showKeys = true; break;
        case PlayKey::None: break;
        }
    }
}

// "  muted 2,5" for the channels a key or --mute silenced, "" for none.
std::string mutedText(int32_t channelCount) {
    const uint32_t muted = playStream.player.controls.mutedChannels.load();
    std::string text;
    for (int32_t c = 0; c < channelCount; ++c)
        if (muted & (uint32_t{1} << c)) text += (text.empty() ? "  muted " : ",") + std::to_string(c + 1);
    return text;
}

std::string statusText(const PlaybackPosition& heard, const PlayState& state, const ListPlace& place) {
    char list[48] = "";
    if (place.count > 1) std::snprintf(list, sizeof list, "file %zu of %zu  ", place.number, place.count);
    char text[200];
    std::snprintf(text, sizeof text, "%s%s / %s  order %3d/%d  row %3d  speed %2d  bpm %3d%s", list,
                  clockText(heardSongFrame(state, heard), playedMixRate(*state.song)).c_str(),
                  clockText(state.endFrame, playedMixRate(*state.song)).c_str(), heard.order,
                  state.song->songLength, heard.row, heard.speed, heard.bpm,
                  state.paused ? "  (paused)" : "");
    return text + mutedText(state.song->channelCount);
}

struct Screen {
    bool meters;
    int meterLinesShown = 0;
};

// The status line, with the channel meters under it where the terminal has room for them; the cursor is
// left at the start of the status line, so that the next draw overwrites all of it.

void drawStatus(Screen& screen, const std::string& text, int32_t channelCount) {
    const int columns = terminalColumns(STDOUT_FILENO);
    const int width = columns > 0 ? columns : FallbackColumns;
    std::string out = "\r" + fitStatusLine(text, width) + "\033[K";
    std::vector<std::string> lines;
    uint8_t levels[MaxChannels] = {};
    if (screen.meters && heardChannelLevels(playStream, levels, channelCount))
        lines = meterLines(levels, channelCount, width, terminalRows(STDOUT_FILENO));
    for (const std::string& line : lines) out += "\n" + line + "\033[K";
    // Lines a wider layout left below are cleared once.
    for (int i = static_cast<int>(lines.size()); i < screen.meterLinesShown; ++i) out += "\n\033[K";
    const int down = std::max(static_cast<int>(lines.size()), screen.meterLinesShown);
    if (down > 0) out += "\033[" + std::to_string(down) + "A\r";
    screen.meterLinesShown = static_cast<int>(lines.size());
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
}

// Moves below the meters, so that what comes next starts on a line of its own.
void leaveScreen(Screen& screen) {
    for (int i = 0; i < screen.meterLinesShown; ++i) std::fputs("\n", stdout);
    std::fputs("\n", stdout);
    screen.meterLinesShown = 0;
}

// Standard error goes to the null device while an audio library tries its cards (unless --verbose).
struct AudioMessagesKeptBack {
    QuietErrorOutput quiet;
    explicit AudioMessagesKeptBack(bool verbose) : quiet(quietErrorOutput(verbose)) {}
    ~AudioMessagesKeptBack() { restoreErrorOutput(quiet); }
    AudioMessagesKeptBack(const AudioMessagesKeptBack&) = delete;
    AudioMessagesKeptBack& operator=(const AudioMessagesKeptBack&) = delete;
};

// Starts the device at frame of the song, with the audio libraries' own messages kept back unless asked.
void startPlaying(PlayState& state, const PlayOptions& options, int64_t frame) {
    installAudioModule();
    bool started = false;
    {
        AudioMessagesKeptBack quiet{options.verbose};
        started = playModuleFrom(playStream, state.song.get(), frame);
    }
    catchStopSignals(); // again: an audio library may have put in handlers of its own
    if (started) return;
    throw CommandFailure(startFailureMessage(playStream.startFailure));
}

// Plays on from frame of the song: the fade is put where the end now falls from there.
void startAt(PlayState& state, const PlayOptions& options, int64_t frame) {
    if (options.listening.startOrder > 0)
        requestOrderJump(playStream.player.controls, options.listening.startOrder);
    state.originFrame = streamStartFrame(frame, options.listening.rate);
    // Before the start: the ring's first two seconds are converted, faded or not, as it starts.
    if (state.endFrame >= 0)
        applyFade(options.listening, state.endFrame - state.originFrame, playStream.player.controls);
    startPlaying(state, options, frame);
    state.askedAtFrame = -jumpSettleFrames(state);
    if (state.paused) pauseModule(playStream, true);
}

// The song loaded and checked, its end worked out where --seek needs it at once; throws for a file that
// cannot be played (CommandFailure) or whose options do not fit it (UsageFailure).
void prepareFile(PlayState& state, const ListeningOptions& listening, const std::string& path) {
    state.song = openModuleFile(path);
    if (!songCanPlay(*state.song))
        throw CommandFailure(path + " cannot be played (no tempo, or no channels up to 32)");
    state.song->mixRate = listening.rate; // the device, the scan and every count below go by it
    applyListeningOptions(listening, *state.song, playStream.player.controls);
    const int64_t seek = seekFrames(listening);
    if (listening.secondsOption->count() > 0) {
        state.endFrame = seek + listeningLengthFrames(listening, 0);
    } else if (!listening.loop && seek > 0) {
        const int64_t once = songDurationFrames(*state.song, listening.startOrder);
        state.endFrame = seek + lengthAfterSeek(listening, listeningLengthFrames(listening, once));
    } else if (!listening.loop) {
        startDurationJob(state.duration, *state.song, listening.startOrder);
    }
}

FileEnd playFile(const PlayOptions& options, const std::string& path, const ListPlace& place) {
    const ListeningOptions& listening = options.listening;
    PlayState state;
    prepareFile(state, listening, path);
    const std::string title = readModuleFileTexts(path).title;
    catchStopSignals();
    PlayingStopper stopper{state};
    startAt(state, options, seekFrames(listening));
    const bool onTerminal = isatty(STDOUT_FILENO) == 1;
    const bool keys = isatty(STDIN_FILENO) == 1;
    const bool showing = onTerminal && !quietMode();
    const std::string listText = place.count > 1 ? " (file " + std::to_string(place.number) + " of " +
                                                       std::to_string(place.count) + ")"
                                                 : "";
    Screen screen{showing && !options.noMeters};
    const int waitMs = screen.meters ? MeterPollMs : PollMs;
    bool announced = false;
    {
        RawKeyboard keyboard;
        KeyDecoder decoder{};
        if (showing)
            std::printf("Playing %s \"%s\"%s%s\n", path.c_str(), title.c_str(), listText.c_str(),
                        keys ? KeysHint : "");
        PlaybackPosition heard{};
        while (stopSignal() == 0 && !state.leave) {
            pollOutputStream(playStream); // where the platform has no output thread
            if (!heardPosition(playStream, heard)) break;
            if (state.endFrame < 0 && !listening.loop && pollDurationJob(state.duration)) {
                state.endFrame = listeningLengthFrames(listening, state.duration.frames);
                applyFade(listening, state.endFrame - state.originFrame, playStream.player.controls);
            }
            if (!announced && (state.endFrame >= 0 || listening.loop) && !onTerminal && !quietMode()) {
                const int64_t left = state.endFrame - seekFrames(listening);
                // A length asked for with --seconds is exact; only the scan's may have been cut off.
                const bool chosen = listening.secondsOption->count() > 0;
                std::fprintf(stderr, "Playing %s \"%s\", %s%s\n", path.c_str(), title.c_str(),
                             state.endFrame < 0 ? "until stopped"
                             : chosen           ? lengthText(left, listening.rate).c_str()
                                                : durationText(left, listening.rate).c_str(),
                             listText.c_str());
                announced = true;
            }
            if (state.endFrame >= 0 && heardSongFrame(state, heard) >= state.endFrame) break;
            if (showing) drawStatus(screen, statusText(heard, state, place), state.song->channelCount);
            waitAndHandleInput(state, keys, decoder, heard, waitMs);
            if (state.showKeys) {
                state.showKeys = false;
                if (onTerminal) leaveScreen(screen);
                std::fputs(playKeysText(), stdout);
                std::fflush(stdout);
            }
            if (state.seekTarget >= 0 && !state.leave) {
                const int64_t target = state.seekTarget;
                state.seekTarget = -1;
                // A jump past the end is the end of this song.
                if (state.endFrame >= 0 && target >= state.endFrame) break;
                startAt(state, options, target);
            }
            if (terminalResized() && showing)
                drawStatus(screen, statusText(heard, state, place), state.song->channelCount);
        }
        if (showing) leaveScreen(screen);
    }
    return state.leave ? state.leaving : FileEnd::Ended;
}

// The order the files play in: as given, or shuffled.
std::vector<size_t> playingOrder(size_t count, bool shuffle) {
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = i;
    if (shuffle) {
        std::random_device seed;
        std::mt19937 generator(seed());
        std::shuffle(order.begin(), order.end(), generator);
    }
    return order;
}

void play(const PlayOptions& options) {
    const std::vector<std::string>& files = options.listening.inputs;
    const std::vector<size_t> order = playingOrder(files.size(), options.shuffle);
    const bool several = files.size() > 1;
    std::vector<bool> failed(files.size(), false);
    // Positions in order; step is the way the list moves, so that a file that fails is passed over in it.
    int64_t at = 0;
    int64_t step = 1;
    while (at >= 0 && at < static_cast<int64_t>(files.size()) && stopSignal() == 0) {
        const size_t file = order[static_cast<size_t>(at)];
        FileEnd end = FileEnd::Next;
        if (failed[file]) {
            end = step > 0 ? FileEnd::Next : FileEnd::Previous;
        } else {
            try {
                end = playFile(options, files[file], {static_cast<size_t>(at) + 1, files.size()});
            } catch (const CommandFailure& failure) {
                // Only a file's own fault is passed over: without a device no file would play.
                if (!several || playStream.startFailure != StreamStartFailure::None) throw;
                std::fprintf(stderr, "quarn-xm: %s\n", failure.what());
                failed[file] = true;
            } catch (const UsageFailure& failure) {
                if (!several) throw;
                std::fprintf(stderr, "quarn-xm: %s: %s\n", files[file].c_str(), failure.what());
                failed[file] = true;
            }
            if (failed[file]) end = step > 0 ? FileEnd::Next : FileEnd::Previous;
        }
        if (end == FileEnd::Stop) break;
        step = end == FileEnd::Previous ? -1 : 1;
        at += step;
        const bool allFailed = std::all_of(failed.begin(), failed.end(), [](bool f) { return f; });
        const auto count = static_cast<int64_t>(files.size());
        if (options.loopList && (at < 0 || at >= count)) {
            // Round again, either way; a list none of whose files plays ends instead.
            if (allFailed) break;
            at = at < 0 ? count - 1 : 0;
        } else if (at < 0) {
            // Before the first file: "previous" there plays the first one (again), or the next that plays.
            at = 0;
            step = 1;
            if (allFailed) break;
        }
    }
    // Interrupt is the user's way to stop: a success. Terminate and hang-up keep the convention of 128 + N.
    if (stopSignal() == SIGTERM || stopSignal() == SIGHUP) throw CommandStopped{statusForStop(stopSignal())};
    if (std::find(failed.begin(), failed.end(), true) != failed.end()) throw CommandStopped{FailureStatus};
}

} // namespace

// The devices the audio back end names, one a line, for --device; the audio libraries' messages about the
// cards they try are kept back as when playing.
void listDevices(const PlayOptions& options) {
    std::vector<std::string> names;
    {
        AudioMessagesKeptBack quiet{options.verbose};
        names = audioDeviceNames();
    }
    if (names.empty() && !quietMode())
        std::fprintf(stderr, "quarn-xm: the audio back end names no devices; play opens its default one\n");
    for (const std::string& name : names) std::printf("%s\n", name.c_str());
}

void chooseDevice(const PlayOptions& options) {
    AudioMessagesKeptBack quiet{options.verbose};
    chooseAudioDevice(options.device);
}

void addPlayCommand(CLI::App& app) {
    auto options = std::make_shared<PlayOptions>();
    CLI::App* command = app.add_subcommand(
        "play", "Play modules on the default audio device, each once through unless asked otherwise");
    addListeningOptions(*command, options->listening, true);
    // Not needed with --list-devices; checked in the callback otherwise.
    command->get_option("FILE")->required(false);
    command->add_flag("--shuffle", options->shuffle, "Play the files in a random order");
    command->add_flag("--loop-list", options->loopList, "Play the whole list again and again until stopped");
    command
        ->add_option("--device", options->device,
                     "Play on the audio device of this name (see --list-devices)")
        ->type_name("NAME");
    command
        ->add_option("--rate", options->listening.rate,
                     "Frames per second to play at, 8000 to 192000 (default 44100)")
        ->check(wholeNumberRange(MinMixRate, MaxMixRate));
    command->add_flag("--list-devices", options->listDevices, "List the audio devices by name and exit");
    command->add_flag("--no-meters", options->noMeters, "Show only the status line, no channel meters");
    command->add_flag("--verbose", options->verbose, "Let the audio libraries print their own messages");
    addQuietFlag(*command);
    command->footer([] { return std::string(playKeysText()); });
    command->callback([options] {
        if (options->listDevices) return listDevices(*options);
        if (options->listening.inputs.empty()) throw UsageFailure("FILE is required");
        if (!options->device.empty()) chooseDevice(*options);
        play(*options);
    });
}
