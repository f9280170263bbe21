/*
 * Holds two flags that, once set, stay set for the run; losing the display sets both.
 */
#include "display/termination.h"

#include "display/display_state.h"

namespace {
bool requested = false;
bool lost = false;
} // namespace

void recordTerminationRequest() {
    requested = true;
}

void recordDisplayLoss() {
    requested = true;
    lost = true;
}

bool displayLost() {
    return lost;
}

bool terminationRequested() {
    return requested;
}
