/*
 * Keeps three tables indexed by scan code. recordKeyEvent writes held and pressedSincePoll as
 * events arrive, pollKeyboard merges both into polled, and isKeyDown reads polled alone, so its
 * answers stay the same between two polls.
 */
#include "display/keyboard.h"

#include <array>

#include "display/display_state.h"

namespace {

struct KeyState {
    std::array<uint8_t, KeyCodeCount> held;
    std::array<uint8_t, KeyCodeCount> pressedSincePoll; // a tap between two polls is not lost
    std::array<uint8_t, KeyCodeCount> polled;
};

KeyState keys;

} // namespace

void recordKeyEvent(int32_t scanCode, bool down) {
    if (!displayState.keyboardOpen || scanCode <= 0 || scanCode >= KeyCodeCount) return;
    if (down) {
        keys.held[scanCode] = 1;
        keys.pressedSincePoll[scanCode] = 1;
    } else {
        // pressedSincePoll stays set, so a key released before the next poll still counts as down
        // for that one poll.
        keys.held[scanCode] = 0;
    }
}

bool openKeyboard() {
    if (!displayState.videoUp) return false;
    keys = {};
    displayState.keyboardOpen = true;
    return true;
}

void pollKeyboard() {
    if (!displayState.keyboardOpen) return;
    handlePendingEvents();
    for (int32_t k = 0; k < KeyCodeCount; ++k) keys.polled[k] = keys.held[k] | keys.pressedSincePoll[k];
    keys.pressedSincePoll = {};
}

bool isKeyDown(int32_t k) {
    return k >= 0 && k < KeyCodeCount && keys.polled[k] != 0;
}

void closeKeyboard() {
    if (!displayState.keyboardOpen) return;
    keys = {};
    displayState.keyboardOpen = false;
}
