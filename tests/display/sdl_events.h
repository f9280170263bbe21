// Input as the platform would deliver it, pushed into SDL's event queue by tests.
#pragma once
#include <SDL.h>

// Queues a key press or release of scancode.
inline void pushKey(SDL_Scancode scancode, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    SDL_PushEvent(&event);
}
