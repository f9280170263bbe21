#include <SDL.h>

#include "display/display_state.h"

void handlePendingEvents() {
    if (!displayState.videoUp) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) applicationActive = true;
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) applicationActive = false;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: recordKeyEvent(event.key); break;
        case SDL_RENDER_DEVICE_RESET: displayState.textureLost = true; break;
        default: break; // the request to close the window is ignored: only Escape ends the intro
        }
    }
}
