// "render FILE -o OUT": the song as the device would play it, written to a WAV or raw file or a stream.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "player/output/block_render.h"
#include "player/output/mix_voice.h"
#include "player/output/offline_render.h"
#include "player/output/pcm_format.h"
#include "player/output/playback_controls.h"
#include "player/output/song_seek.h"
#include "player/replay/song_duration.h"
#include "tools/common/duration_text.h"
#include "tools/common/progress_bar.h"
#include "tools/common/sound_output.h"
#include "tools/common/stop_signals.h"
#include "tools/quarn-xm/commands.h"
#include "tools/quarn-xm/listening_options.h"
#include "tools/quarn-xm/module_opening.h"
#include "tools/quarn-xm/song_time.h"

namespace {

constexpr int32_t ChunkFrames = 4096;
constexpr double DecibelsPerTenfold = 20.0;
constexpr double DecibelStep = 10.0; // the advised gain is rounded down to tenths of a dB

struct RenderOptions {
    ListeningOptions listening;
    std::string output;
};

// "out.wav: 0:03.840, 2 clipped samples (a gain of -1.3 dB would avoid clipping)".
std::string summaryLine(const std::string& output, int64_t frames, double gainDb) {
    const int64_t clipped = playbackControls.clippedValues.load();
    std::string line =
        (output == "-" ? std::string("standard output") : output) + ": " + durationText(frames);
    if (clipped == 0) return line + ", no clipped samples";
    const double headroom =
        DecibelsPerTenfold * std::log10(static_cast<double>(PcmHighest) / playbackControls.peak.load());
    const double advised = std::floor((gainDb + headroom) * DecibelStep) / DecibelStep;
    char text[96];
    std::snprintf(text, sizeof text, ", %lld clipped samples (a gain of %.1f dB would avoid clipping)",
                  static_cast<long long>(clipped), advised);
    return line + text;
}

void render(const RenderOptions& options) {
    const ListeningOptions& listening = options.listening;
    if (sameFile(options.output, listening.input))
        throw UsageFailure("--output: " + options.output + " is the input file; refusing to write over it");
    SoundFormat format{};
    if (!soundFormatOf(options.output, format))
        throw UsageFailure("--output: " + options.output + " is none of " + soundOutputForms());
    if (options.output == "-" && isatty(STDOUT_FILENO) == 1)
        throw UsageFailure("--output: - writes a WAV stream, and standard output is a terminal: pipe it");
    LoadedModule song = openModuleFile(listening.input);
    if (!songCanPlay(*song))
        throw CommandFailure(listening.input + " cannot be played (no tempo, or no channels up to 32)");
    applyListeningOptions(listening, *song);
    const int64_t duration =
        listening.secondsOption->count() > 0 ? 0 : songDurationFrames(*song, listening.startOrder);
    const int64_t total = lengthAfterSeek(listening, listeningLengthFrames(listening, duration));
    if (total > std::llround(MaxListeningSeconds * mixRate))
        throw UsageFailure("--repeat: the render would last " + durationText(total) + ", more than 6 hours");
    OfflineRender renderer{};
    if (!beginOfflineRender(renderer, song.get()) || !seekOfflineRender(renderer, seekFrames(listening)))
        throw CommandFailure("cannot start rendering");
    applyFade(listening, total);
    SoundOutput output{};
    std::string errorText;
    catchStopSignals();
    if (!openSoundOutput(output, options.output, total, errorText)) {
        endOfflineRender(renderer);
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
    std::vector<int16_t> pcm(2 * static_cast<size_t>(ChunkFrames));
    ProgressBar progress = startProgress(total);
    bool written = true;
    for (int64_t done = 0; done < total && written && stopSignal() == 0; done += ChunkFrames) {
        const auto frames = static_cast<int32_t>(std::min<int64_t>(ChunkFrames, total - done));
        renderOffline(renderer, pcm.data(), frames);
        written = writeSoundFrames(output, pcm.data(), frames);
        showProgress(progress, done + frames);
    }
    endOfflineRender(renderer);
    if (stopSignal() != 0) {
        std::fprintf(stderr, "%squarn-xm: render stopped; %s was not written\n", progress.enabled ? "\n" : "",
                     options.output.c_str());
        throw CommandStopped{statusForStop(stopSignal())};
    }
    if (!finishSoundOutput(output, errorText)) throw CommandFailure(errorText);
    if (written) finishProgress(progress);
    std::FILE* report = options.output == "-" ? stderr : stdout;
    std::fprintf(report, "%s\n", summaryLine(options.output, total, listening.gainDb).c_str());
}

} // namespace

void addRenderCommand(CLI::App& app) {
    auto options = std::make_shared<RenderOptions>();
    CLI::App* command = app.add_subcommand(
        "render", "Render a module to a 44 100 Hz 16-bit stereo WAV or raw file, or standard output");
    addListeningOptions(*command, options->listening, false);
    command->add_option("-o,--output", options->output, std::string("Where to write: ") + soundOutputForms())
        ->required();
    command->callback([options] { render(*options); });
}
