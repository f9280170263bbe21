// "render FILE -o OUT": the song as the device would play it, written to a WAV, raw or encoded file or a
// stream; "render FILE... --output-dir DIR": each song so, side by side on threads of this process.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/standard_streams.h"
#include "player/output/block_render.h"
#include "player/output/mix_voice.h"
#include "player/output/offline_render.h"
#include "player/output/pcm_format.h"
#include "player/output/playback_controls.h"
#include "player/output/song_seek.h"
#include "player/replay/mix_rate.h"
#include "player/replay/song_duration.h"
#include "tools/common/duration_text.h"
#include "tools/common/file_messages.h"
#include "tools/common/number_options.h"
#include "tools/common/output_folder.h"
#include "tools/common/progress_bar.h"
#include "tools/common/quiet_mode.h"
#include "tools/common/sound_output.h"
#include "tools/common/stop_signals.h"
#include "tools/quarn-xm/commands.h"
#include "tools/quarn-xm/listening_options.h"
#include "tools/quarn-xm/module_opening.h"
#include "tools/quarn-xm/song_threads.h"
#include "tools/quarn-xm/song_time.h"

namespace {

constexpr int32_t ChunkFrames = 4096;
constexpr double DecibelsPerTenfold = 20.0;
constexpr double DecibelStep = 10.0; // the advised gain is rounded down to tenths of a dB
constexpr int64_t MaxJobs = 1024;

struct RenderOptions {
    ListeningOptions listening;
    std::string output;
    std::vector<std::string> inputs;
    std::string outputFolder;
    std::string formatName = "wav";
    double quality = -1.0;
    int32_t jobs = 0;
    bool floats = false; // 32-bit float frames, nothing clipped
    CLI::Option* qualityOption = nullptr;
};

std::string shownOutput(const std::string& output) {
    return output == "-" ? std::string("standard output") : shownName(output);
}

void checkQuality(const RenderOptions& options, SoundFormat format) {
    if (options.qualityOption->count() > 0 && !soundFormatIsLossy(format))
        throw UsageFailure("--quality is for the lossy formats (.ogg, .opus, .mp3); " +
                           std::string(soundFormatExtension(format)) + " keeps every sample as it is");
}

void checkFloat(const RenderOptions& options, SoundFormat format) {
    if (options.floats && !soundFormatTakesFloats(format))
        throw UsageFailure("--float: 32-bit float frames go into .wav and .raw files; " +
                           std::string(soundFormatExtension(format)) + " is written from 16-bit frames");
}

SoundShape shapeOf(const RenderOptions& options) {
    return {options.listening.rate, options.floats ? SampleForm::Float32 : SampleForm::Int16};
}

// "out.wav: 0:03.840, 2 clipped samples (a gain of -1.3 dB would avoid clipping)".
// A float file keeps what 16-bit frames would clip: "out.wav: 0:03.840, 2 samples beyond full scale (kept
// in float; ...)".
std::string summaryLine(const PlaybackControls& controls, const std::string& output, int64_t frames,
                        double gainDb, const SoundShape& shape) {
    const int64_t clipped = controls.clippedValues.load();
    std::string line = shownOutput(output) + ": " + lengthText(frames, shape.rate);
    if (clipped == 0) return line + ", no clipped samples";
    const bool floats = shape.samples == SampleForm::Float32;
    const double headroom =
        DecibelsPerTenfold * std::log10(static_cast<double>(PcmHighest) / controls.peak.load());
    const double advised = std::floor((gainDb + headroom) * DecibelStep) / DecibelStep;
    char text[160];
    std::snprintf(text, sizeof text,
                  floats
                      ? ", %lld samples beyond full scale (kept in float; a gain of %.1f dB would keep them "
                        "within it)"
                      : ", %lld clipped samples (a gain of %.1f dB would avoid clipping)",
                  static_cast<long long>(clipped), advised);
    return line + text;
}

// Where a render's lines go: straight to the streams for one song; for a song of a folder, kept for the
// folder's report, so that a render on a thread of its own touches nothing of the process.
struct RenderLines {
    bool kept = false;
    std::string out, err; // what was kept for standard output and standard error
};

void say(RenderLines& lines, std::FILE* stream, const std::string& text) {
    if (!lines.kept) {
        std::fputs(text.c_str(), stream);
        return;
    }
    (stream == stderr ? lines.err : lines.out) += text;
}

// Says the render was stopped (on a line of its own after a progress bar) and ends it with the stop's status.
[[noreturn]] void stopRender(RenderLines& lines, const std::string& output, bool afterProgress) {
    say(lines, stderr,
        std::string(afterProgress ? "\n" : "") + "quarn-xm: render stopped; " + shownOutput(output) +
            " was not written\n");
    throw CommandStopped{statusForStop(stopSignal())};
}

void render(const RenderOptions& options, RenderLines& lines) {
    const ListeningOptions& listening = options.listening;
    if (sameFile(options.output, listening.input))
        throw UsageFailure("--output: " + shownOutput(options.output) +
                           " is the input file; refusing to write over it");
    if (const std::string folder = folderOutputText(options.output); !folder.empty())
        throw CommandFailure(folder + " (or render into it with --output-dir)");
    SoundFormat format{};
    if (!soundFormatOf(options.output, format))
        throw UsageFailure("--output: " + shownName(options.output) + " is none of " + soundOutputForms());
    checkQuality(options, format);
    checkFloat(options, format);
    if (options.output == "-" && isatty(STDOUT_FILENO) == 1)
        throw UsageFailure("--output: - writes a WAV stream, and standard output is a terminal: pipe it");
    LoadedModule song = openModuleFile(listening.input);
    if (!songCanPlay(*song))
        throw CommandFailure(shownName(listening.input) +
                             " cannot be played (no tempo, or no channels up to 32)");
    song->mixRate = listening.rate; // the duration scan counts in its frames too
    OfflineRender renderer{};
    applyListeningOptions(listening, *song, renderer.player.controls);
    const int64_t duration =
        listening.secondsOption->count() > 0 ? 0 : songDurationFrames(*song, listening.startOrder);
    const int64_t total = lengthAfterSeek(listening, listeningLengthFrames(listening, duration));
    if (total > std::llround(MaxListeningSeconds * listening.rate))
        throw UsageFailure("--repeat: the render would last " + lengthText(total, listening.rate) +
                           ", more than 6 hours");
    if (!beginOfflineRender(renderer, song.get()) || !seekOfflineRender(renderer, seekFrames(listening)))
        throw CommandFailure("cannot start rendering");
    applyFade(listening, total, renderer.player.controls);
    SoundOutput output{};
    std::string errorText;
    EncodingChoice encoding{};
    encoding.quality = options.quality;
    if (format != SoundFormat::Wav && format != SoundFormat::Raw)
        encoding.title = readModuleFileTexts(listening.input).title;
    if (!lines.kept) catchStopSignals(); // a folder's songs: caught once for all of them
    // A pipe's open waits for its reader: a stop that comes meanwhile ends that wait, and is a stop.
    if (stopSignal() != 0 ||
        !openSoundOutput(output, options.output, total, errorText, encoding, shapeOf(options))) {
        endOfflineRender(renderer);
        if (stopSignal() != 0) stopRender(lines, options.output, false);
        throw CommandFailure(errorText);
    }
    // Whatever ends the render early, a temporary file is not left behind (after the finish it is gone).
    struct Abandon {
        SoundOutput& output;
        OfflineRender& renderer;
        ~Abandon() {
            abandonSoundOutput(output);
            endOfflineRender(renderer);
        }
    } abandon{output, renderer};
    std::vector<int16_t> pcm(options.floats ? 0 : 2 * static_cast<size_t>(ChunkFrames));
    std::vector<float> floats(options.floats ? 2 * static_cast<size_t>(ChunkFrames) : 0);
    ProgressBar progress = startProgress(total);
    progress.enabled = progress.enabled && !lines.kept; // songs side by side draw no bar
    bool written = true;
    for (int64_t done = 0; done < total && written && stopSignal() == 0; done += ChunkFrames) {
        const auto frames = static_cast<int32_t>(std::min<int64_t>(ChunkFrames, total - done));
        if (options.floats) {
            renderOfflineFloat(renderer, floats.data(), frames);
            written = writeSoundFloatFrames(output, floats.data(), frames);
        } else {
            renderOffline(renderer, pcm.data(), frames);
            written = writeSoundFrames(output, pcm.data(), frames);
        }
        showProgress(progress, done + frames);
    }
    endOfflineRender(renderer);
    if (stopSignal() != 0) stopRender(lines, options.output, progress.enabled);
    if (!finishSoundOutput(output, errorText)) throw CommandFailure(errorText);
    if (written) finishProgress(progress);
    if (!quietMode())
        say(lines, options.output == "-" ? stderr : stdout,
            summaryLine(renderer.player.controls, options.output, total, listening.gainDb, shapeOf(options)) +
                "\n");
}

// One song of a folder on a thread of its own: its lines, and whether it was written. What it throws ends
// here, said as the program would say it.
bool renderKept(const RenderOptions& options, RenderLines& lines) {
    try {
        render(options, lines);
        return true;
    } catch (const CommandStopped&) { // its line is said
    } catch (...) {
        lines.err += failureLine("quarn-xm", "quarn-xm render") + "\n";
    }
    return false;
}

// "a.xm" and "music/a.xm" both become FOLDER/a.EXT: the file name without its last extension.
std::string songName(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// Each input's output file, refused as a whole when two would be written to one name.
std::vector<std::string> folderOutputs(const RenderOptions& options, SoundFormat format) {
    std::string folder = options.outputFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::vector<std::string> outputs;
    std::map<std::string, std::string> inputOf;
    for (const std::string& input : options.inputs) {
        if (input == "-" || songName(input).empty())
            throw UsageFailure(
                "--output-dir: " + (input == "-" ? std::string("standard input") : shownName(input)) +
                " has no name to write under; render it with -o");
        const std::string output = folder + "/" + songName(input) + "." + soundFormatExtension(format);
        const auto [taken, fresh] = inputOf.emplace(output, input);
        if (!fresh)
            throw UsageFailure("--output-dir: " + shownName(taken->second) + " and " + shownName(input) +
                               " would both be written to " + shownName(output) +
                               "; render one of them with -o");
        outputs.push_back(output);
    }
    return outputs;
}

// One line per song as it is done (the render's own closing line, or its reason on standard error), then
// how many were written.
void renderIntoFolder(const RenderOptions& options) {
    SoundFormat format{};
    if (!soundFormatNamed(options.formatName, format))
        throw UsageFailure("--format: " + options.formatName + " is none of wav, flac, ogg, opus, mp3, raw");
    checkQuality(options, format);
    checkFloat(options, format);
    const std::vector<std::string> outputs = folderOutputs(options, format);
    std::string folderError;
    if (!makeOutputFolder(options.outputFolder, folderError)) throw CommandFailure(folderError);
    const int count = static_cast<int>(outputs.size());
    int written = 0;
    std::mutex reporting;
    catchStopSignals();
    runOnThreads(count, options.jobs > 0 ? options.jobs : availableProcessors(), [&](int index) {
        RenderOptions one = options;
        one.listening.input = options.inputs[static_cast<size_t>(index)];
        one.output = outputs[static_cast<size_t>(index)];
        RenderLines lines{true, {}, {}};
        const bool done = renderKept(one, lines);
        const std::lock_guard<std::mutex> hold(reporting);
        if (done) ++written;
        std::fputs(lines.out.c_str(), stdout);
        flushStandardOutput();
        std::fputs(lines.err.c_str(), stderr);
    });
    const std::string tally = std::to_string(written) + " of " + std::to_string(count) +
                              " files written to " + shownName(options.outputFolder);
    if (stopSignal() != 0) {
        std::fprintf(stderr, "quarn-xm: render stopped; %s\n", tally.c_str());
        throw CommandStopped{statusForStop(stopSignal())};
    }
    if (written < count) throw CommandFailure(tally + " (" + std::to_string(count - written) + " failed)");
    if (!quietMode()) std::printf("%s\n", tally.c_str());
}

} // namespace

void addRenderCommand(CLI::App& app) {
    auto options = std::make_shared<RenderOptions>();
    CLI::App* command = app.add_subcommand(
        "render", "Render modules to stereo WAV, FLAC, Ogg Vorbis, Opus, MP3 or raw files (44 100 Hz 16-bit "
                  "unless asked)");
    addListeningOptions(*command, options->listening, false);
    addQuietFlag(*command);
    // Several files for a folder: the one input the listening options hold is filled per song.
    command->remove_option(command->get_option("FILE"));
    command->add_option("FILE", options->inputs, "XM module files (- for standard input)")->required();
    CLI::Option* output = command->add_option("-o,--output", options->output,
                                              std::string("Where to write one song: ") + soundOutputForms());
    CLI::Option* folder =
        command
            ->add_option("--output-dir", options->outputFolder,
                         "Write each song to DIR/NAME.EXT, several at a time on threads of this process")
            ->excludes(output);
    command
        ->add_option("--format", options->formatName,
                     "The format in --output-dir: wav (default), flac, "
                     "ogg, opus, mp3 or raw")
        ->needs(folder);
    command
        ->add_option("--jobs", options->jobs,
                     "Songs rendered at a time in --output-dir (default: one "
                     "per processor)")
        ->check(wholeNumberRange(1, MaxJobs))
        ->needs(folder);
    command
        ->add_option("--rate", options->listening.rate,
                     "Frames per second to render at, 8000 to 192000 (default 44100; Opus files hold 48000)")
        ->check(wholeNumberRange(MinMixRate, MaxMixRate));
    command->add_flag(
        "--float", options->floats,
        "32-bit float frames, nothing clipped (WAV and raw only; 1.0 is the 16-bit full scale)");
    options->qualityOption =
        command
            ->add_option("--quality", options->quality, "Ogg, Opus and MP3 quality, 0 (smallest) to 1 (best)")
            ->check(numberRange(0.0, 1.0));
    command->callback([options] {
        if (!options->outputFolder.empty()) return renderIntoFolder(*options);
        if (options->output.empty())
            throw UsageFailure("--output is required (or --output-dir for a folder)");
        if (options->inputs.size() > 1)
            throw UsageFailure("several files go into a folder: give --output-dir DIR instead of -o");
        options->listening.input = options->inputs.front();
        RenderLines lines;
        render(*options, lines);
    });
}
