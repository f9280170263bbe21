#include "display/video.h"

#include <chrono>
#include <thread>

#include "display/back_buffer.h"
#include "display/display_state.h"
#include "display/driver_allocations.h"
#include "display/present_pacing.h"
#include "display/sprites.h"
#include "display/termination.h"

DisplayState displayState;
bool applicationActive = true;

namespace {

constexpr int32_t ScreenDepth = 16;
constexpr int32_t FallbackRefreshRate = 60;
constexpr int32_t BytesPerPixel = 2;

void destroyWindow() {
    if (displayState.texture != nullptr) SDL_DestroyTexture(displayState.texture);
    if (displayState.renderer != nullptr) SDL_DestroyRenderer(displayState.renderer);
    if (displayState.window != nullptr) SDL_DestroyWindow(displayState.window);
    displayState.texture = nullptr;
    displayState.renderer = nullptr;
    displayState.window = nullptr;
    displayState.fullScreenOpen = false;
    displayState.textureLost = false;
}

uint64_t refreshPeriodOf(SDL_Window* window) {
    SDL_DisplayMode mode{};
    int32_t rate = FallbackRefreshRate;
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) == 0 && mode.refresh_rate > 0)
        rate = mode.refresh_rate;
    return SDL_GetPerformanceFrequency() / static_cast<uint64_t>(rate);
}

// Some drivers return from a present at once; then the rest of the refresh period is waited out here,
// so that motion counted in frames keeps its speed.
void waitOutRefresh(uint64_t presentStart, uint64_t presentEnd) {
    const uint64_t shown = presentShownAt(displayState.lastPresentEnd, displayState.refreshPeriodTicks,
                                          presentStart, presentEnd);
    const uint64_t now = SDL_GetPerformanceCounter();
    if (shown > now) {
        const double seconds = static_cast<double>(shown - now) / SDL_GetPerformanceFrequency();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
    displayState.lastPresentEnd = shown;
}

SDL_Texture* createScreenTexture(int32_t width, int32_t height) {
    return SDL_CreateTexture(displayState.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                             width, height);
}

void showOnScreen() {
    SDL_Renderer* renderer = displayState.renderer;
    if (displayState.textureLost) {
        // The device was reset: the texture is made again; the pictures live in memory and need nothing.
        SDL_DestroyTexture(displayState.texture);
        displayState.texture = createScreenTexture(displayState.width, displayState.height);
        displayState.textureLost = false;
    }
    SDL_UpdateTexture(displayState.texture, nullptr, displayState.backBuffer.data(),
                      displayState.width * BytesPerPixel);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, displayState.texture, nullptr, nullptr);
    const uint64_t start = SDL_GetPerformanceCounter();
    SDL_RenderPresent(renderer);
    waitOutRefresh(start, SDL_GetPerformanceCounter());
}

// Window, renderer (vsync where the driver has it) and the streaming texture the back buffer goes to.
bool createWindow(int32_t width, int32_t height, const char* title) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    const DriverAllocations driver;
    displayState.window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                           height, SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (displayState.window == nullptr) return false;
    displayState.renderer = SDL_CreateRenderer(displayState.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (displayState.renderer == nullptr)
        displayState.renderer = SDL_CreateRenderer(displayState.window, -1, 0);
    if (displayState.renderer == nullptr ||
        SDL_RenderSetLogicalSize(displayState.renderer, width, height) != 0)
        return false;
    displayState.texture = createScreenTexture(width, height);
    return displayState.texture != nullptr;
}

} // namespace

bool initVideo() {
    if (displayState.videoUp) return true;
    // SDL would turn SIGINT into a close request, which the intro ignores; ours ends the run instead.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const DriverAllocations driver;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    installTerminationHandlers();
    displayState.videoUp = true;
    return true;
}

bool openFullScreen(int32_t width, int32_t height, int32_t depth, const char* title) {
    if (!displayState.videoUp || displayState.fullScreenOpen || depth != ScreenDepth) return false;
    if (!createWindow(width, height, title) || !openBackBuffer(width, height)) {
        destroyWindow();
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE);
    displayState.fullScreenOpen = true;
    displayState.refreshPeriodTicks = refreshPeriodOf(displayState.window);
    displayState.lastPresentEnd = 0;
    applicationActive = true;
    const DriverAllocations firstPresent; // some drivers set up for good at the first present
    showOnScreen();                       // the front buffer is black as well
    return true;
}

void presentFrame() {
    handlePendingEvents();
    if (!applicationActive || displayState.backBuffer.empty()) return;
    if (displayState.fullScreenOpen) showOnScreen();
    displayState.frontBuffer = displayState.backBuffer;
    if (displayState.presentHook != nullptr)
        displayState.presentHook(displayState.frontBuffer.data(), displayState.width, displayState.height,
                                 displayState.presentHookUser);
}

const uint16_t* presentedFramePixels() {
    return displayState.frontBuffer.empty() ? nullptr : displayState.frontBuffer.data();
}

void setPresentHook(PresentHook hook, void* user) {
    displayState.presentHook = hook;
    displayState.presentHookUser = user;
}

void closeVideo() {
    if (!displayState.videoUp) return;
    const bool hadScreen = displayState.fullScreenOpen;
    destroyWindow();
    if (hadScreen) {
        closeBackBuffer();
        SDL_ShowCursor(SDL_ENABLE);
    }
    releaseSprites();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    removeTerminationHandlers();
    displayState.videoUp = false;
}
