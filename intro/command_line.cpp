#include "intro/command_line.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "assets/embedded_assets.h"

namespace {

// Both answers name the program as it was called and the intro by its own name, a release's as much as
// Quarn's.
constexpr const char* UsageText =
    "Usage: %s [--help | --version]\n"
    "\n"
    "The %s intro: its title, logo, sine scroller and rising smoke fill the screen while its tune plays,\n"
    "until Escape is pressed. It takes no other arguments, reads no files and keeps nothing between runs.\n";

std::string programName(const char* argv0) {
    const std::string path = argv0 != nullptr && argv0[0] != '\0' ? argv0 : "quarn";
    return path.substr(path.rfind('/') + 1);
}

} // namespace

bool answerInformationRequest(int argc, char** argv, const char* version) {
    if (argc < 2 || argv[1] == nullptr) return false;
    if (std::strcmp(argv[1], "--help") == 0) {
        std::printf(UsageText, programName(argv[0]).c_str(), introName());
        return true;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s (the %s intro)\n", programName(argv[0]).c_str(), version, introName());
        return true;
    }
    return false;
}
