// What tests see of the display: each frame as it is presented. No program calls it.
#pragma once
#include <cstdint>

// Called after every present with the frame just shown.
using PresentHook = void (*)(const uint16_t* pixels, int32_t width, int32_t height, void* user);

// Installs the hook called after each present; null removes it.
void setPresentHook(PresentHook hook, void* user);
