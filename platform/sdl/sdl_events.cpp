/*
 * Translates SDL's queue into the program's events, one per call: a quit signal first, then a lost
 * display, then the queue. Events without a counterpart are consumed within the same call. State
 * is shared with the display code through sdlDisplay.
 */
#include <cerrno> // program_invocation_short_name
#include <cstdio>

#include "platform/platform.h"
#include "platform/sdl/quit_signals.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_state.h"
#include "platform/sdl/x11_connection.h"

bool platformNextEvent(PlatformEvent& event) {
    // Asked before the video checks, so a signal gets through even with video down or the display
    // lost.
    if (takeQuitSignal()) {
        event = {PlatformEventKind::Quit, 0};
        return true;
    }
    if (!sdlDisplay.videoUp || sdlDisplay.displayLost) return false;
    if (x11ConnectionLost()) {
        // Said here, once: the program above knows only that the display is gone.
        sdlDisplay.displayLost = true;
        std::fprintf(stderr, "%s: lost the connection to the X display %s\n", program_invocation_short_name,
                     x11DisplayName());
        event = {PlatformEventKind::DisplayLost, 0};
        return true;
    }
    SDL_Event sdl;
    while (SDL_PollEvent(&sdl)) {
        switch (sdl.type) {
        case SDL_WINDOWEVENT:
            if (sdl.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                event = {PlatformEventKind::FocusGained, 0};
                return true;
            }
            if (sdl.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                event = {PlatformEventKind::FocusLost, 0};
                return true;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const int32_t code = scanCodeOfSdlScancode(sdl.key.keysym.scancode);
            // Leaves only the switch; the loop goes on to the next event.
            if (code == 0) break;
            event = {sdl.type == SDL_KEYDOWN ? PlatformEventKind::KeyDown : PlatformEventKind::KeyUp, code};
            return true;
        }
        // Only noted here; the next frame upload makes the texture again.
        case SDL_RENDER_DEVICE_RESET: sdlDisplay.textureLost = true; break;
        default: break; // the request to close the window is not passed on: only Escape ends the intro
        }
    }
    return false;
}
