// Keys of the page's keyboard events, by their physical KeyboardEvent.code, as the scan codes the desktop
// reports (Escape = 1).
#pragma once
#include <cstdint>

// The scan code of a KeyboardEvent.code value ("Escape", "KeyA", "ArrowUp", ...); 0 for keys without one
// and for null.
int32_t scanCodeOfDomCode(const char* code);
