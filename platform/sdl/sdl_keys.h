// SDL's scancodes as the DirectInput scan codes the program reads.
#pragma once
#include <cstdint>

// The scan code of an SDL scancode, 0 for keys without one.
int32_t scanCodeOfSdlScancode(int32_t sdlScancode);
