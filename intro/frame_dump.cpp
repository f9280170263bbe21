#include "intro/frame_dump.h"

#include <SDL.h>

#include <cstdlib>

#include "display/back_buffer.h"
#include "display/video.h"

namespace {
constexpr int32_t BitsPerPixel = 16;
constexpr int32_t BytesPerPixel = 2;
} // namespace

bool writeFrameBmp(const char* path, const uint16_t* pixels, int32_t width, int32_t height) {
    if (path == nullptr || pixels == nullptr || width <= 0 || height <= 0) return false;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint16_t*>(pixels), width, height, BitsPerPixel,
                                           width * BytesPerPixel, SDL_PIXELFORMAT_RGB565);
    if (surface == nullptr) return false;
    const bool written = SDL_SaveBMP(surface, path) == 0;
    SDL_FreeSurface(surface);
    return written;
}

void dumpLastFrameIfAsked() {
    const char* path = std::getenv(DumpLastFrameVariable);
    if (path == nullptr || *path == '\0') return;
    writeFrameBmp(path, presentedFramePixels(), backBufferWidth(), backBufferHeight());
}
