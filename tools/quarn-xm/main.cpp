// quarn-xm: inspect, render and play XM modules with the intro's own player.
#include <cstdio>
#include <exception>
#include <string>

#include <CLI/CLI.hpp>

#include "player/output/mixer_path.h"
#include "tools/quarn-xm/commands.h"

namespace {
constexpr int FailureStatus = 1;
constexpr int UsageStatus = 2;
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
    try {
        app.parse(argc, argv);
        if (app.get_subcommands().empty()) {
            std::fprintf(stderr, "quarn-xm: no subcommand given (see quarn-xm --help)\n");
            return UsageStatus;
        }
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "quarn-xm: %s (see quarn-xm --help)\n", e.what());
        return UsageStatus;
    } catch (const CommandFailure& e) {
        std::fprintf(stderr, "quarn-xm: %s\n", e.what());
        return FailureStatus;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarn-xm: unexpected failure: %s\n", e.what());
        return FailureStatus;
    }
    return 0;
}
