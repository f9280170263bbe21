// The full-screen display: bringing it up, presenting frames, giving it back.
#pragma once
#include <cstdint>

// Cleared while another application has the foreground; blits, quads and presents then do nothing.
extern bool applicationActive;

// Brings up the platform's video; false when it is missing.
bool initVideo();
// Opens the desktop full screen with a w x h back buffer shown at 4:3, pointer hidden, title set, both
// buffers black; false unless depth is 16 or when no window can be made.
bool openFullScreen(int32_t width, int32_t height, int32_t depth, const char* title);
// Handles pending events, then shows the back buffer and waits for the display's next refresh.
void presentFrame();
// The frame the last present showed (black before any), or null while no back buffer is open.
const uint16_t* presentedFramePixels();
// Gives the display back: window and back buffer freed, pointer shown; nothing if video never came up.
void closeVideo();
