// The screen: a window covering the desktop, a streaming RGB565 texture and a renderer that shows it whole.
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/frame_fit.h"
#include "platform/platform.h"
#include "platform/present_pacing.h"
#include "platform/quiet_error_output.h"
#include "platform/sdl/driver_allocations.h"
#include "platform/sdl/quit_signals.h"
#include "platform/sdl/sdl_state.h"
#include "platform/sdl/x11_connection.h"

SdlDisplay sdlDisplay;

namespace {

constexpr int32_t FallbackRefreshRate = 60;
constexpr int32_t BytesPerPixel = 2;

void destroyWindow() {
    if (sdlDisplay.texture != nullptr) SDL_DestroyTexture(sdlDisplay.texture);
    if (sdlDisplay.renderer != nullptr) SDL_DestroyRenderer(sdlDisplay.renderer);
    if (sdlDisplay.window != nullptr) SDL_DestroyWindow(sdlDisplay.window);
    sdlDisplay.texture = nullptr;
    sdlDisplay.renderer = nullptr;
    sdlDisplay.window = nullptr;
    sdlDisplay.textureLost = false;
}

int32_t refreshRateOf(SDL_Window* window) {
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return FallbackRefreshRate;
}

void sleepUntil(uint64_t counter) {
    const uint64_t now = SDL_GetPerformanceCounter();
    if (counter <= now) return;
    const double seconds =
        static_cast<double>(counter - now) / static_cast<double>(SDL_GetPerformanceFrequency());
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Some drivers return from a present at once; then the rest of the refresh period is waited out here,
// so that motion counted in frames keeps its speed.
void waitOutRefresh(uint64_t presentStart, uint64_t presentEnd) {
    const uint64_t shown =
        presentShownAt(sdlDisplay.lastPresentEnd, sdlDisplay.refreshPeriodTicks, presentStart, presentEnd);
    sleepUntil(shown);
    sdlDisplay.lastPresentEnd = shown;
}

SDL_Texture* createScreenTexture(int32_t width, int32_t height) {
    return SDL_CreateTexture(sdlDisplay.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, width,
                             height);
}

// Window, renderer (vsync where the driver has it) and the streaming texture the frames go to.
bool createWindow(int32_t width, int32_t height, const char* title) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    const DriverAllocations driver;
    // Made at the desktop's size and place before it asks for full screen: without a window manager to
    // carry that request out, a window made small would stay small while SDL took it for the whole desktop.
    SDL_Rect desktop{SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height};
    if (SDL_GetDisplayBounds(0, &desktop) != 0)
        desktop = {SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height};
    sdlDisplay.window =
        SDL_CreateWindow(title, desktop.x, desktop.y, desktop.w, desktop.h, SDL_WINDOW_BORDERLESS);
    if (sdlDisplay.window == nullptr) return false;
    SDL_SetWindowFullscreen(sdlDisplay.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    sdlDisplay.renderer = SDL_CreateRenderer(sdlDisplay.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (sdlDisplay.renderer == nullptr) sdlDisplay.renderer = SDL_CreateRenderer(sdlDisplay.window, -1, 0);
    if (sdlDisplay.renderer == nullptr) return false;
    const char* chosenRenderer = SDL_getenv("SDL_RENDER_DRIVER");
    if ((chosenRenderer == nullptr || *chosenRenderer == '\0') && onSoftwareGlOverX11(sdlDisplay.renderer)) {
        SDL_DestroyRenderer(sdlDisplay.renderer);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0"); // else SDL shows the frames through GL again
        sdlDisplay.renderer = SDL_CreateRenderer(sdlDisplay.window, -1, SDL_RENDERER_SOFTWARE);
        if (sdlDisplay.renderer == nullptr) return false;
    }
    sdlDisplay.texture = createScreenTexture(width, height);
    return sdlDisplay.texture != nullptr;
}

// With no display to reach, SDL falls back to a driver that shows nothing, and a program would run unseen
// until killed; unless the user chose that driver, it is no screen.
bool onlyAnUnseenDriver() {
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && *chosen != '\0') return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

} // namespace

bool platformInitVideo() {
    if (sdlDisplay.videoUp) return true;
    // SDL would turn SIGINT into a close request, which the intro ignores; ours ends the run instead.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const DriverAllocations driver;
    // The display libraries SDL tries say on standard error why each cannot connect; the program's own
    // error says it once.
    QuietErrorOutput quiet = quietErrorOutput(false);
    const bool up = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    restoreErrorOutput(quiet);
    if (!up) return false;
    installQuitSignalHandlers();
    sdlDisplay.videoUp = true;
    return true;
}

bool platformOpenDisplay(int32_t width, int32_t height, const char* title) {
    if (!sdlDisplay.videoUp || sdlDisplay.window != nullptr || width <= 0 || height <= 0) return false;
    if (onlyAnUnseenDriver()) return false;
    sdlDisplay.frameWidth = width;
    sdlDisplay.frameHeight = height;
    if (!createWindow(width, height, title)) {
        destroyWindow();
        return false;
    }
    watchX11Connection(sdlDisplay.window);
    sdlDisplay.displayLost = false;
    SDL_ShowCursor(SDL_DISABLE);
    const int32_t rate = refreshRateOf(sdlDisplay.window);
    sdlDisplay.refreshPeriodTicks = SDL_GetPerformanceFrequency() / static_cast<uint64_t>(rate);
    sdlDisplay.pacing =
        framePacingFor(rate, SDL_GetPerformanceFrequency(), nativeRefreshChosen(SDL_getenv("QUARN_REFRESH")));
    sdlDisplay.lastPresentEnd = 0;
    sdlDisplay.firstPresentPending = true;
    return true;
}

namespace {

void uploadFrame(const uint16_t* pixels) {
    if (sdlDisplay.textureLost) {
        // The device was reset: the texture is made again; the pictures live in memory and need nothing.
        SDL_DestroyTexture(sdlDisplay.texture);
        sdlDisplay.texture = createScreenTexture(sdlDisplay.frameWidth, sdlDisplay.frameHeight);
        sdlDisplay.textureLost = false;
    }
    SDL_UpdateTexture(sdlDisplay.texture, nullptr, pixels, sdlDisplay.frameWidth * BytesPerPixel);
}

// Draws the frame's texture whole and presents it; what a renderer holds after a present is undefined, so
// each present of the same frame draws it again.
void presentTexture() {
    SDL_Renderer* renderer = sdlDisplay.renderer;
    // The size the renderer really draws at, asked on every present: the window manager (or its absence)
    // decides it, not the size that was requested.
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
    const FrameRect fit = fitFrame(outputWidth, outputHeight, sdlDisplay.frameWidth, sdlDisplay.frameHeight);
    const SDL_Rect target{fit.x, fit.y, fit.width, fit.height};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, sdlDisplay.texture, nullptr, &target);
    const uint64_t start = SDL_GetPerformanceCounter();
    SDL_RenderPresent(renderer);
    waitOutRefresh(start, SDL_GetPerformanceCounter());
}

// The frame for as many refreshes as the pacing gives it, then the wait for the next frame's moment.
void showPaced(const uint16_t* pixels) {
    const int32_t presents = presentsOfFrame(sdlDisplay.pacing, SDL_GetPerformanceCounter());
    if (presents > 0) uploadFrame(pixels);
    for (int32_t n = 0; n < presents; ++n) presentTexture();
    sleepUntil(nextFrameDue(sdlDisplay.pacing, SDL_GetPerformanceCounter()));
}

} // namespace

void platformPresent(const uint16_t* pixels) {
    if (sdlDisplay.renderer == nullptr || pixels == nullptr || x11ConnectionLost()) return;
    if (sdlDisplay.firstPresentPending) {
        const DriverAllocations firstPresent; // some drivers set up for good at the first present
        showPaced(pixels);
        sdlDisplay.firstPresentPending = false;
        return;
    }
    showPaced(pixels);
}

void platformWaitRefresh() {
    const uint64_t period = sdlDisplay.refreshPeriodTicks != 0
                                ? idleFramePeriod(sdlDisplay.pacing)
                                : SDL_GetPerformanceFrequency() / FallbackRefreshRate;
    sleepUntil(SDL_GetPerformanceCounter() + period);
    sdlDisplay.lastPresentEnd = 0; // the next present starts a new rhythm
    restartFramePacing(sdlDisplay.pacing);
}

void platformCloseDisplay() {
    if (sdlDisplay.window == nullptr) return;
    if (sdlDisplay.displayLost || x11ConnectionLost()) {
        // Taking a window down waits for the server's answer, which never comes; the process ends soon.
        sdlDisplay.texture = nullptr;
        sdlDisplay.renderer = nullptr;
        sdlDisplay.window = nullptr;
        sdlDisplay.displayLost = true;
        return;
    }
    destroyWindow();
    SDL_ShowCursor(SDL_ENABLE);
}

void platformQuitVideo() {
    if (!sdlDisplay.videoUp) return;
    platformCloseDisplay();
    if (!sdlDisplay.displayLost) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    removeQuitSignalHandlers();
    sdlDisplay.videoUp = false;
}
