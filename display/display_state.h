// The display layer's one state record, shared by its own files only.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "display/video.h"

struct DisplayState {
    std::vector<uint16_t> backBuffer;
    std::vector<uint16_t> frontBuffer; // what the last present showed
    int32_t width;
    int32_t height;
    bool videoUp;
    bool fullScreenOpen;
    bool quadRendererUp;
    bool keyboardOpen;
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    bool textureLost;            // the renderer's device was reset
    uint64_t refreshPeriodTicks; // in SDL performance-counter units
    uint64_t lastPresentEnd;     // when the last present counts as shown; 0 before the first
    PresentHook presentHook;
    void* presentHookUser;
};

extern DisplayState displayState;

// True when drawing reaches the back buffer: one exists and the application has the foreground.
inline bool drawingEnabled() {
    return applicationActive && !displayState.backBuffer.empty();
}

// Handles every pending SDL event: focus, keys; the close request is dropped.
void handlePendingEvents();
// Gives keyboard events to the key state.
void recordKeyEvent(const SDL_KeyboardEvent& event);
