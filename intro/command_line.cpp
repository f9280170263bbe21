#include "intro/command_line.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* UsageText =
    "Usage: quarn [--help | --version]\n"
    "\n"
    "The Quarn intro: its title, logo, sine scroller and rising smoke fill the screen while its tune plays,\n"
    "until Escape is pressed. It takes no other arguments, reads no files and keeps nothing between runs.\n";

} // namespace

bool answerInformationRequest(int argc, char** argv, const char* version) {
    if (argc < 2 || argv[1] == nullptr) return false;
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(UsageText, stdout);
        return true;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("quarn %s\n", version);
        return true;
    }
    return false;
}
