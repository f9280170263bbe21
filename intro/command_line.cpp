/*
 * Answers a help or version request on standard output and tells the caller through the result
 * whether one was made. Only the first argument is looked at, so a request placed after another
 * word goes unanswered. Both answers take the program's name from argv[0] without its directories.
 */
#include "intro/command_line.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "assets/embedded_assets.h"

namespace {

// Both answers name the program as it was called and the intro by its own name, a release's as much as
// Quarn's.
constexpr const char* UsageText =
    "Usage: %s [-h | --help | -V | --version]\n"
    "\n"
    "The %s intro: its title, logo, sine scroller and rising smoke fill the screen while its tune plays,\n"
    "until Escape is pressed. It takes no other arguments, reads no files and keeps nothing between runs.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  ended by Escape, SIGINT or SIGTERM\n"
    "  1  no screen could be opened, or the display went away (said in one line)\n";

bool isEither(const char* word, const char* shortName, const char* longName) {
    return std::strcmp(word, shortName) == 0 || std::strcmp(word, longName) == 0;
}

std::string programName(const char* argv0) {
    const std::string path = argv0 != nullptr && argv0[0] != '\0' ? argv0 : "quarn";
    // Without a slash, rfind gives npos, and adding 1 wraps it to 0, so the whole name is kept;
    // "/usr/bin/quarn" gives "quarn".
    return path.substr(path.rfind('/') + 1);
}

} // namespace

bool answerInformationRequest(int argc, char** argv, const char* version) {
    if (argc < 2 || argv[1] == nullptr) return false;
    if (isEither(argv[1], "-h", "--help")) {
        // The arguments must follow the order of the two %s in UsageText.
        std::printf(UsageText, programName(argv[0]).c_str(), introName());
        return true;
    }
    if (isEither(argv[1], "-V", "--version")) {
        std::printf("%s %s (the %s intro)\n", programName(argv[0]).c_str(), version, introName());
        return true;
    }
    return false;
}
