/*
 * Shows 16-bit frames on the page's canvas and paces the program by the browser's animation
 * frames. Video comes up first, then the display opens; a present converts the frame into the
 * display's own RGBA buffer, gives the page its address and sleeps until the next animation frame.
 * Quitting closes a display that is still open.
 */
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "platform/web/rgba_frame.h"
#include "platform/web/web_events.h"

namespace {

struct WebDisplay {
    bool videoUp;
    bool open;
    int32_t width;
    int32_t height;
    std::vector<uint32_t> rgba; // the frame as the canvas takes it
};

WebDisplay display;

} // namespace

EM_JS(int, quarnWebCanvasAvailable, (), { return QuarnWeb.canvasAvailable() ? 1 : 0; });

EM_JS(int, quarnWebOpenCanvas, (int width, int height, const char* title), {
    document.title = UTF8ToString(title);
    return QuarnWeb.openCanvas(width, height) ? 1 : 0;
});

EM_JS(void, quarnWebShowFrame, (const uint32_t* rgba), { QuarnWeb.showFrame(rgba); });

// The browser's turn: the program sleeps here (ASYNCIFY unwinds it) until the next animation frame.
EM_JS(void, quarnWebWaitForFrame, (),
      { return Asyncify.handleSleep(function(wakeUp) { QuarnWeb.waitForFrame(wakeUp); }); });

EM_JS(void, quarnWebCloseCanvas, (), { QuarnWeb.closeCanvas(); });

bool platformInitVideo() {
    if (display.videoUp) return true;
    if (!quarnWebCanvasAvailable()) return false;
    startWebKeyboard();
    display.videoUp = true;
    return true;
}

bool platformOpenDisplay(int32_t width, int32_t height, const char* title) {
    // A second open is refused until the first display is closed, so the size and buffer never
    // change under a running display.
    if (!display.videoUp || display.open || width <= 0 || height <= 0) return false;
    if (!quarnWebOpenCanvas(width, height, title)) return false;
    display.width = width;
    display.height = height;
    // Sized here for the whole run of presents, which write width x height pixels into it without
    // checking.
    display.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    display.open = true;
    return true;
}

void platformPresent(const uint16_t* pixels) {
    if (display.open && pixels) {
        convertRgb565ToRgba(pixels, display.width * display.height, display.rgba.data());
        quarnWebShowFrame(display.rgba.data());
    }
    // Waits even when there was nothing to show, so a loop that presents still yields to the
    // browser.
    quarnWebWaitForFrame();
}

void platformWaitRefresh() {
    quarnWebWaitForFrame();
}

void platformCloseDisplay() {
    if (!display.open) return;
    quarnWebCloseCanvas();
    display.rgba = {};
    display.open = false;
}

void platformQuitVideo() {
    if (!display.videoUp) return;
    platformCloseDisplay();
    stopWebKeyboard();
    display.videoUp = false;
}
