// quarn-xm: inspect, render and play XM modules with the intro's own player.
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "player/output/mixer_path.h"
#include "tools/common/tool_main.h"
#include "tools/quarn-xm/commands.h"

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
    return runTool("quarn-xm", app, argc, argv, [&app] {
        if (!app.get_subcommands().empty()) return 0;
        std::fprintf(stderr, "quarn-xm: no subcommand given (see quarn-xm --help)\n");
        return UsageStatus;
    });
}
