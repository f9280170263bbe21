#include <emscripten/html5.h>

#include <array>

#include "platform/platform.h"
#include "platform/web/dom_keys.h"
#include "platform/web/web_events.h"

// The page reports no focus changes: a page in the background gets no animation frames, so the frame loop
// already slows there, and stopping its presents would leave it nothing to yield to the browser in. Nor does
// it report leaving: the page's end needs no shutdown.

namespace {

constexpr int32_t EventCapacity = 256;

// Oldest first; what comes while it is full is dropped.
struct EventQueue {
    std::array<PlatformEvent, EventCapacity> events;
    int32_t first;
    int32_t count;
};

EventQueue queue;

void pushEvent(PlatformEventKind kind, int32_t key) {
    if (queue.count == EventCapacity) return;
    queue.events[(queue.first + queue.count) % EventCapacity] = PlatformEvent{kind, key};
    ++queue.count;
}

// The browser keeps its own use of every key (reload, find, ...): the event is only read, never stopped.
EM_BOOL onKey(int eventType, const EmscriptenKeyboardEvent* event, void*) {
    const int32_t key = scanCodeOfDomCode(event->code);
    if (key != 0)
        pushEvent(eventType == EMSCRIPTEN_EVENT_KEYDOWN ? PlatformEventKind::KeyDown
                                                        : PlatformEventKind::KeyUp,
                  key);
    return EM_FALSE;
}

} // namespace

void startWebKeyboard() {
    queue = {};
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onKey);
}

void stopWebKeyboard() {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    queue = {};
}

bool platformNextEvent(PlatformEvent& event) {
    if (queue.count == 0) return false;
    event = queue.events[queue.first];
    queue.first = (queue.first + 1) % EventCapacity;
    --queue.count;
    return true;
}
