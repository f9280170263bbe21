#include "tools/common/tool_main.h"

#include "platform/standard_streams.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The subcommand that was being parsed: the deepest one named on the command line, or the app itself.
const CLI::App& innermostCommand(const CLI::App& app) {
    const CLI::App* sub = &app;
    while (!sub->get_subcommands().empty()) sub = sub->get_subcommands().front();
    return *sub;
}

// "quarn-xm render" for an error inside render, "quarn-xm" otherwise.
std::string commandName(const char* tool, const CLI::App& app) {
    std::string name = tool;
    for (const CLI::App* sub = &app; !sub->get_subcommands().empty();) {
        sub = sub->get_subcommands().front();
        name += " " + sub->get_name();
    }
    return name;
}

bool looksLikeOption(const std::string& word) {
    if (word.size() < 2 || word[0] != '-') return false;
    char* end = nullptr;
    std::strtod(word.c_str(), &end);
    return *end != '\0'; // a negative number is a value
}

// The words nobody took, named as the user wrote them and in that order: the first unknown option, or the
// stray arguments; empty for any other parse error.
std::string strayWords(const CLI::ParseError& error, const CLI::App& app) {
    // An unknown option is named before anything it may have caused (a value taken for a file, a
    // required option found missing).
    const std::vector<std::string> words = innermostCommand(app).remaining();
    for (const std::string& word : words)
        if (looksLikeOption(word)) return "unknown option " + word.substr(0, word.find('='));
    if (dynamic_cast<const CLI::ExtrasError*>(&error) == nullptr) return {};
    std::string text = words.size() == 1 ? "unexpected argument" : "unexpected arguments";
    for (const std::string& word : words) text += " " + word;
    return words.empty() ? std::string{} : text;
}

// A missing positional next to a word that looks like an option: most likely a file name with a dash.
std::string dashHint(const CLI::ParseError& error, int argc, char** argv) {
    if (dynamic_cast<const CLI::RequiredError*>(&error) == nullptr &&
        dynamic_cast<const CLI::ExtrasError*>(&error) == nullptr)
        return {};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return {};
        if (argv[i][0] == '-' && argv[i][1] != '-' && argv[i][1] != '\0' && std::strchr(argv[i], '.'))
            return std::string("; a file name that starts with '-' goes after '--' (-- ") + argv[i] + ")";
    }
    return {};
}

// The help or the version, written through standard output's own buffer, so that a failure to write it
// keeps its reason for the program's end.
int answer(CLI::App& app, const CLI::Error& request) {
    std::ostringstream text;
    const int status = app.exit(request, text, text);
    std::fputs(text.str().c_str(), stdout);
    flushStandardOutput();
    return status;
}

std::string usageLine(const std::string& command, const char* what) {
    return command + ": " + what + " (see " + command + " --help)";
}

} // namespace

std::string failureLine(const char* tool, const std::string& command) {
    try {
        throw;
    } catch (const UsageFailure& e) {
        return usageLine(command, e.what());
    } catch (const CommandFailure& e) {
        return std::string(tool) + ": " + e.what();
    } catch (const std::bad_alloc&) {
        return std::string(tool) + ": out of memory";
    } catch (const std::exception& e) {
        return std::string(tool) + ": unexpected failure: " + e.what();
    } catch (...) {
        return std::string(tool) + ": unexpected failure";
    }
}

int runTool(const char* tool, CLI::App& app, int argc, char** argv, const std::function<int()>& afterParse) {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN); // a file size limit, too, is a write error with a reason
    try {
        try {
            app.parse(argc, argv);
            return afterParse ? afterParse() : 0;
        } catch (const CLI::CallForHelp& e) {
            return answer(app, e);
        } catch (const CLI::CallForAllHelp& e) {
            return answer(app, e);
        } catch (const CLI::CallForVersion& e) {
            return answer(app, e);
        } catch (const CLI::ParseError& e) {
            const std::string name = commandName(tool, app);
            const std::string stray = strayWords(e, app);
            std::fprintf(stderr, "%s: %s%s (see %s --help)\n", name.c_str(),
                         stray.empty() ? e.what() : stray.c_str(), dashHint(e, argc, argv).c_str(),
                         name.c_str());
            return UsageStatus;
        } catch (const UsageFailure& e) {
            std::fprintf(stderr, "%s\n", usageLine(commandName(tool, app), e.what()).c_str());
            return UsageStatus;
        } catch (const CommandFailure& e) {
            std::fprintf(stderr, "%s: %s\n", tool, e.what());
            return FailureStatus;
        } catch (const CommandStopped& e) {
            return e.status;
        }
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", tool);
        return FailureStatus;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: unexpected failure: %s\n", tool, e.what());
        return FailureStatus;
    }
}
