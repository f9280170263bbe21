// The page's keys give the scan codes the desktop back end gives for the same physical keys.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl/sdl_keys.h"
#include "platform/web/dom_keys.h"

namespace {

// Pairs the browser's key names with the SDL scancodes of the same physical keys and requires both
// translation functions to give one and the same scan code. sameKeys builds the list, partly by
// hand and partly from runs of consecutive SDL numbers. The test then goes the other way and
// counts the SDL scancodes the desktop side knows, so a key added there also needs an entry in
// this list.
struct SameKey {
    std::string dom;
    SDL_Scancode sdl;
};

std::vector<SameKey> sameKeys() {
    // Keys whose names or numbers follow no simple run. Both zeros are here because SDL numbers
    // them after the nine, not before the one.
    std::vector<SameKey> keys = {
        {"Escape", SDL_SCANCODE_ESCAPE},
        {"Digit0", SDL_SCANCODE_0},
        {"Numpad0", SDL_SCANCODE_KP_0},
        {"Minus", SDL_SCANCODE_MINUS},
        {"Equal", SDL_SCANCODE_EQUALS},
        {"Backspace", SDL_SCANCODE_BACKSPACE},
        {"Tab", SDL_SCANCODE_TAB},
        {"BracketLeft", SDL_SCANCODE_LEFTBRACKET},
        {"BracketRight", SDL_SCANCODE_RIGHTBRACKET},
        {"Enter", SDL_SCANCODE_RETURN},
        {"ControlLeft", SDL_SCANCODE_LCTRL},
        {"Semicolon", SDL_SCANCODE_SEMICOLON},
        {"Quote", SDL_SCANCODE_APOSTROPHE},
        {"Backquote", SDL_SCANCODE_GRAVE},
        {"ShiftLeft", SDL_SCANCODE_LSHIFT},
        {"Backslash", SDL_SCANCODE_BACKSLASH},
        {"Comma", SDL_SCANCODE_COMMA},
        {"Period", SDL_SCANCODE_PERIOD},
        {"Slash", SDL_SCANCODE_SLASH},
        {"ShiftRight", SDL_SCANCODE_RSHIFT},
        {"NumpadMultiply", SDL_SCANCODE_KP_MULTIPLY},
        {"AltLeft", SDL_SCANCODE_LALT},
        {"Space", SDL_SCANCODE_SPACE},
        {"CapsLock", SDL_SCANCODE_CAPSLOCK},
        {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR},
        {"ScrollLock", SDL_SCANCODE_SCROLLLOCK},
        {"NumpadSubtract", SDL_SCANCODE_KP_MINUS},
        {"NumpadAdd", SDL_SCANCODE_KP_PLUS},
        {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD},
        {"IntlBackslash", SDL_SCANCODE_NONUSBACKSLASH},
        {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
        {"ControlRight", SDL_SCANCODE_RCTRL},
        {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE},
        {"PrintScreen", SDL_SCANCODE_PRINTSCREEN},
        {"AltRight", SDL_SCANCODE_RALT},
        {"Pause", SDL_SCANCODE_PAUSE},
        {"Home", SDL_SCANCODE_HOME},
        {"ArrowUp", SDL_SCANCODE_UP},
        {"PageUp", SDL_SCANCODE_PAGEUP},
        {"ArrowLeft", SDL_SCANCODE_LEFT},
        {"ArrowRight", SDL_SCANCODE_RIGHT},
        {"End", SDL_SCANCODE_END},
        {"ArrowDown", SDL_SCANCODE_DOWN},
        {"PageDown", SDL_SCANCODE_PAGEDOWN},
        {"Insert", SDL_SCANCODE_INSERT},
        {"Delete", SDL_SCANCODE_DELETE},
        {"MetaLeft", SDL_SCANCODE_LGUI},
        {"MetaRight", SDL_SCANCODE_RGUI},
        {"ContextMenu", SDL_SCANCODE_APPLICATION},
    };
    // The runs SDL numbers in order.
    for (int i = 0; i < 26; ++i)
        keys.push_back(
            {std::string("Key") + static_cast<char>('A' + i), static_cast<SDL_Scancode>(SDL_SCANCODE_A + i)});
    // Starts at the digit one: i = 0 pairs "Digit1" with SDL_SCANCODE_1 and i = 8 pairs "Digit9"
    // with the ninth in the run.
    for (int i = 0; i < 9; ++i) {
        keys.push_back({"Digit" + std::to_string(i + 1), static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i)});
        keys.push_back({"Numpad" + std::to_string(i + 1), static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + i)});
    }
    // Stops at F12, since SDL's numbers for F13 and up lie elsewhere.
    for (int i = 0; i < 12; ++i)
        keys.push_back({"F" + std::to_string(i + 1), static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i)});
    return keys;
}

TEST(DomKeys, EveryKeyTheDesktopReportsHasTheSameScanCodeOnThePage) {
    const std::vector<SameKey> keys = sameKeys();
    for (const SameKey& key : keys) {
        // Zero means no scan code. Without this check a key unknown to both sides would pass, as
        // zero equals zero.
        EXPECT_NE(scanCodeOfSdlScancode(key.sdl), 0) << key.dom;
        EXPECT_EQ(scanCodeOfDomCode(key.dom.c_str()), scanCodeOfSdlScancode(key.sdl)) << key.dom;
    }
    int desktopKeys = 0;
    for (int sdl = 0; sdl < SDL_NUM_SCANCODES; ++sdl)
        if (scanCodeOfSdlScancode(sdl) != 0) ++desktopKeys;
    // The listed keys are distinct and all have a code, so equal counts mean the two sets are the
    // same. A duplicate entry would upset this.
    EXPECT_EQ(desktopKeys, static_cast<int>(keys.size())); // no desktop key is missing from the list
}

} // namespace
