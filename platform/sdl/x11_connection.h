// The X server going away (killed, a remote display dropped) ends the run through its normal shutdown,
// instead of Xlib ending the process on the spot.
#pragma once
#include <SDL.h>

// Where the window is on X11 and the X library lets its exit on a lost connection be replaced (libX11 1.7
// and later), has the loss noted instead; nothing on other drivers or older libraries.
void watchX11Connection(SDL_Window* window);
// True once the connection to the X server was lost.
bool x11ConnectionLost();
// The lost display's name (as in DISPLAY).
const char* x11DisplayName();
// True when the renderer draws through Mesa's software GL on X11 (a virtual or remote server, typically):
// that GL does not survive the server going away, and SDL's own software renderer does the same work.
bool onSoftwareGlOverX11(SDL_Renderer* renderer);
