// The keyboard, read by DirectInput scan codes (Escape = 1).
#pragma once
#include <cstdint>

inline constexpr int32_t KeyEscape = 0x01;
inline constexpr int32_t KeyCodeCount = 256;

// Starts keeping the key state; false when video (and with it input) is not up.
bool openKeyboard();
// Takes the keys' state: a key counts as down while held or when pressed since the previous poll.
void pollKeyboard();
// Whether key k (a scan code) was down at the last poll; false for codes out of range.
bool isKeyDown(int32_t k);
// Stops keeping the key state; nothing if the keyboard was never opened.
void closeKeyboard();
