// "render FILE -o OUT.wav [--seconds N]": the song as the device would play it, written to a WAV file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/output/mix_voice.h"
#include "player/output/offline_render.h"
#include "player/output/wav_writer.h"
#include "player/replay/song_duration.h"
#include "tools/common/progress_bar.h"
#include "tools/quarn-xm/commands.h"
#include "tools/quarn-xm/module_opening.h"

namespace {

constexpr double MaxRenderSeconds = 6.0 * 3600.0; // well inside the 4 GiB a WAV file can hold
constexpr int32_t ChunkFrames = 4096;

struct RenderOptions {
    std::string input;
    std::string output;
    double seconds = 0.0;
    CLI::Option* secondsOption = nullptr; // given or not
};

// Frames to render: the asked length, or the song once through.
int64_t renderLengthFrames(Module& song, const std::optional<double>& seconds) {
    if (seconds) return std::llround(*seconds * mixRate);
    return songDurationFrames(song);
}

void render(const RenderOptions& options) {
    LoadedModule song = openModuleFile(options.input);
    const int64_t total = renderLengthFrames(
        *song, options.secondsOption->count() ? std::optional<double>(options.seconds) : std::nullopt);
    OfflineRender renderer{};
    if (!beginOfflineRender(renderer, song.get()))
        throw CommandFailure("'" + options.input + "' cannot be played (no tempo, or no channels up to 32)");
    WavWriter writer{};
    if (!openWavWriter(writer, options.output.c_str())) {
        endOfflineRender(renderer);
        throw CommandFailure("cannot create '" + options.output + "'");
    }
    std::vector<int16_t> pcm(2 * static_cast<size_t>(ChunkFrames));
    ProgressBar progress = startProgress(total);
    bool written = true;
    for (int64_t done = 0; done < total && written; done += ChunkFrames) {
        const auto frames = static_cast<int32_t>(std::min<int64_t>(ChunkFrames, total - done));
        renderOffline(renderer, pcm.data(), frames);
        written = writeWavFrames(writer, pcm.data(), frames);
        showProgress(progress, done + frames);
    }
    if (written) finishProgress(progress);
    endOfflineRender(renderer);
    const bool closed = closeWavWriter(writer);
    if (!written || !closed) {
        std::remove(options.output.c_str()); // a cut-off file would pass for a whole one
        throw CommandFailure("cannot write '" + options.output + "' (disk full or not writable)");
    }
}

} // namespace

void addRenderCommand(CLI::App& app) {
    auto options = std::make_shared<RenderOptions>();
    CLI::App* command = app.add_subcommand("render", "Render a module to a 44 100 Hz 16-bit stereo WAV file");
    command->add_option("FILE", options->input, "XM module to render")->required();
    command->add_option("-o,--output", options->output, "WAV file to write")->required();
    options->secondsOption =
        command
            ->add_option("--seconds", options->seconds,
                         "Length in seconds (default: the song once through, at most 30 minutes)")
            ->check(CLI::Range(1.0 / mixRate, MaxRenderSeconds));
    command->callback([options] { render(*options); });
}
