// quarn-xm: inspect, render and play XM modules with the intro's own player.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/standard_streams.h"
#include "player/output/mixer_path.h"
#include "tools/common/tool_main.h"
#include "tools/quarn-xm/commands.h"

namespace {

// "quarn-xm FILE..." and "quarn-xm --shuffle FILE..." play, as other module players do: a first word that
// is neither a subcommand nor one of the app's own options means "play".
std::vector<char*> withDefaultCommand(const CLI::App& app, int argc, char** argv) {
    std::vector<char*> words(argv, argv + argc);
    static char play[] = "play";
    if (argc < 2) return words;
    const char* first = argv[1];
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        if (sub->get_name() == first) return words;
    for (const char* own : {"-h", "--help", "--version"})
        if (std::strcmp(first, own) == 0) return words;
    words.insert(words.begin() + 1, play);
    return words;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Inspect, render and play XM modules with Quarn's own player", "quarn-xm"};
    const char* mixer = mixerPathName(activeMixerPath());
    app.set_version_flag("--version", std::string("quarn-xm " QUARN_VERSION " (mixer: ") + mixer + ")");
    if (const char* ignored = ignoredMixerRequest())
        std::fprintf(stderr, "quarn-xm: QUARN_MIXER=%s is not a mixer path this processor runs; using %s\n",
                     ignored, mixer);
    // Checked after parsing, so that an unknown word is reported as such rather than as a missing command.
    app.require_subcommand(0, 1);
    addInfoCommand(app);
    addRenderCommand(app);
    addPlayCommand(app);
    std::vector<char*> words = withDefaultCommand(app, argc, argv);
    const int status = runTool("quarn-xm", app, static_cast<int>(words.size()), words.data(), [&app] {
        if (!app.get_subcommands().empty()) return 0;
        std::fprintf(stderr, "quarn-xm: no subcommand given (see quarn-xm --help)\n");
        return UsageStatus;
    });
    return closeStandardStreams("quarn-xm", status);
}
