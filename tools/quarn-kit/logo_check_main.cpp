// quarn-kit-logo: built with a release intro's content, tells in one warning when the smoke hides most of
// the intro's logo. Says nothing when the logo shows.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/quarn-kit/logo_visibility.h"

int main(int argc, char** argv) {
    // Messages name the program as it was called: the kit's script calls it by its own name.
    const std::string name = argc > 0 && argv[0][0] != '\0'
                                 ? std::filesystem::path(argv[0]).filename().string()
                                 : "quarn-kit-logo";
    LogoVisibility visibility{};
    if (!measureLogoVisibility(LogoCheckFrames, {}, visibility)) {
        std::fprintf(stderr, "%s: cannot step the intro's frames to see its logo\n", name.c_str());
        return 1;
    }
    const std::string warning = logoWarning(visibility, LogoCheckFrames);
    if (!warning.empty()) std::fprintf(stderr, "%s: %s\n", name.c_str(), warning.c_str());
    return 0;
}
