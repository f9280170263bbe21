// quarn-xm: inspect, render and play XM modules with the intro's own player.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/standard_streams.h"
#include "player/output/mixer_path.h"
#include "tools/common/quiet_mode.h"
#include "tools/common/tool_main.h"
#include "tools/quarn-xm/commands.h"
#include "tools/quarn-xm/subcommand_guess.h"

namespace {

constexpr const char* BareForm = "   or: quarn-xm FILE...  (the same as quarn-xm play FILE...)\n";

bool isAppOption(const char* word) {
    for (const char* own : {"-h", "--help", "-V", "--version"})
        if (std::strcmp(word, own) == 0) return true;
    return false;
}

bool isQuietFlag(const char* word) {
    return std::strcmp(word, "-q") == 0 || std::strcmp(word, "--quiet") == 0;
}

std::vector<std::string> subcommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        names.push_back(sub->get_name());
    return names;
}

// "quarn-xm FILE..." and "quarn-xm --shuffle FILE..." play, as other module players do: a first word that
// is neither a subcommand nor one of the app's own options means "play" (after a leading -q). A word that
// is a subcommand misspelt is a usage error naming the nearest one (in error), not a file that cannot be
// opened.
std::vector<char*> withDefaultCommand(const CLI::App& app, int argc, char** argv, std::string& error) {
    std::vector<char*> words(argv, argv + argc);
    static char play[] = "play";
    int first = 1;
    while (first < argc && isQuietFlag(argv[first])) ++first;
    if (first >= argc || isAppOption(argv[first])) return words;
    const std::vector<std::string> names = subcommandNames(app);
    for (const std::string& name : names)
        if (name == argv[first]) return words;
    const std::string meant = misspeltSubcommand(argv[first], names);
    if (!meant.empty()) {
        error = std::string("'") + argv[first] + "' is not a subcommand; the nearest is '" + meant + "'";
        return words;
    }
    words.insert(words.begin() + first, play);
    return words;
}

// The help text of CLI11 with the bare form under its usage line.
void showBareForm(CLI::App& app) {
    auto standard = std::make_shared<CLI::Formatter>();
    app.formatter_fn([standard](const CLI::App* shown, std::string name, CLI::AppFormatMode mode) {
        std::string text = standard->make_help(shown, std::move(name), mode);
        const size_t usageEnd = text.find('\n', text.find("Usage:"));
        if (usageEnd != std::string::npos) text.insert(usageEnd + 1, BareForm);
        return text;
    });
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Inspect, render and play XM modules with Quarn's own player", "quarn-xm"};
    const char* mixer = mixerPathName(activeMixerPath());
    app.set_version_flag("-V,--version", std::string("quarn-xm " QUARN_VERSION " (mixer: ") + mixer + ")");
    addQuietFlag(app);
    if (const char* ignored = ignoredMixerRequest())
        std::fprintf(stderr, "quarn-xm: QUARN_MIXER=%s is not a mixer path this processor runs; using %s\n",
                     ignored, mixer);
    // Checked after parsing, so that an unknown word is reported as such rather than as a missing command.
    app.require_subcommand(0, 1);
    addInfoCommand(app);
    addRenderCommand(app);
    addPlayCommand(app);
    // After the subcommands, which would take it over: they keep their own footers.
    app.footer(std::string(ExitStatusHelp) + "  (play ends with 0 on SIGINT: a stop by the user)\n");
    showBareForm(app);
    std::string misspelt;
    std::vector<char*> words = withDefaultCommand(app, argc, argv, misspelt);
    // Every way out goes through runTool, which says it in one line and gives the status.
    app.preparse_callback([misspelt](size_t) {
        if (!misspelt.empty()) throw UsageFailure(misspelt);
    });
    const int status = runTool("quarn-xm", app, static_cast<int>(words.size()), words.data(), [&app] {
        if (app.get_subcommands().empty()) throw UsageFailure("no subcommand given");
        return 0;
    });
    return closeStandardStreams("quarn-xm", status);
}
