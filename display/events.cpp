/*
 * Empties the platform's event queue in one call and turns each event into shared state: the
 * foreground flag, the key state, or the record that the run is to end.
 */
#include "display/display_state.h"
#include "platform/platform.h"

void handlePendingEvents() {
    PlatformEvent event{};
    while (platformNextEvent(event)) {
        switch (event.kind) {
        case PlatformEventKind::FocusGained: applicationActive = true; break;
        case PlatformEventKind::FocusLost: applicationActive = false; break;
        case PlatformEventKind::KeyDown: recordKeyEvent(event.key, true); break;
        case PlatformEventKind::KeyUp: recordKeyEvent(event.key, false); break;
        case PlatformEventKind::Quit: recordTerminationRequest(); break;
        case PlatformEventKind::DisplayLost: recordDisplayLoss(); break;
        }
    }
}
