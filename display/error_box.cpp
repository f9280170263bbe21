#include "display/error_box.h"

#include <SDL.h>

#include <cstdio>

namespace {
constexpr Uint32 NoIcon = 0;
}

void showErrorBox(const char* caption, const char* text) {
    if (SDL_ShowSimpleMessageBox(NoIcon, caption, text, nullptr) == 0) return;
    std::fprintf(stderr, "%s: %s\n", caption, text);
}
