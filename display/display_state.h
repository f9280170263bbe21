// The display layer's one state record, shared by its own files only.
#pragma once
#include <cstdint>
#include <vector>

#include "display/present_hook.h"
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
    PresentHook presentHook;
    void* presentHookUser;
};

extern DisplayState displayState;

// True when drawing reaches the back buffer: one exists and the application has the foreground.
inline bool drawingEnabled() {
    return applicationActive && !displayState.backBuffer.empty();
}

// Handles every pending platform event: focus, keys and the system's quit request.
void handlePendingEvents();
// Gives a key event (a scan code going down or up) to the key state.
void recordKeyEvent(int32_t scanCode, bool down);
// Notes the system's request to end the run (see terminationRequested).
void recordTerminationRequest();
// Notes that the display is gone: the run ends (see terminationRequested and displayLost).
void recordDisplayLoss();
