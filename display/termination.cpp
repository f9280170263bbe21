#include "display/termination.h"

#include "display/display_state.h"

namespace {
bool requested = false;
}

void recordTerminationRequest() {
    requested = true;
}

bool terminationRequested() {
    return requested;
}
