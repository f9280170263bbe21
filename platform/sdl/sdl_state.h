// The SDL back end's display record, shared by its own files (and by tests that read the screen back).
#pragma once
#include <SDL.h>

#include <cstdint>

#include "platform/present_pacing.h"

struct SdlDisplay {
    bool videoUp;
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    int32_t frameWidth;
    int32_t frameHeight;
    bool textureLost;            // the renderer's device was reset
    uint64_t refreshPeriodTicks; // in SDL performance-counter units
    FramePacing pacing;          // the intro's sixty frames a second on the display's refresh
    uint64_t lastPresentEnd;     // when the last present counts as shown; 0 before the first
    bool firstPresentPending;    // no frame shown since the display was opened
    bool displayLost;            // the X server went away: nothing is shown or asked of it any more
};

extern SdlDisplay sdlDisplay;
