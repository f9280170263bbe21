#include <emscripten.h>

#include "platform/platform.h"

// Clock, message box and threads of the browser.

EM_JS(void, quarnWebMessageBox, (const char* caption, const char* text),
      { QuarnWeb.messageBox(UTF8ToString(caption), UTF8ToString(text)); });

uint64_t platformTicksMs() {
    return static_cast<uint64_t>(emscripten_get_now()); // from the page's navigation on
}

void platformShowMessageBox(const char* caption, const char* text) {
    quarnWebMessageBox(caption ? caption : "", text ? text : "");
}

// One thread: the frame loop runs the output's polling pass.
bool platformHasThreads() {
    return false;
}

void platformRaiseThreadPriority() {}
