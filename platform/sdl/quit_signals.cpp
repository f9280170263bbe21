/*
 * The handler only sets a flag, which the event loop polls through takeQuitSignal, so the shutdown
 * work runs outside signal context.
 */
#include "platform/sdl/quit_signals.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t requested = 0;
struct sigaction previousInt;
struct sigaction previousTerm;
bool installed = false;

void onTerminationSignal(int) {
    requested = 1;
}

} // namespace

void installQuitSignalHandlers() {
    // A second install would save our own handler as the previous one.
    if (installed) return;
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
    installed = true;
}

void removeQuitSignalHandlers() {
    if (!installed) return;
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    installed = false;
}

bool takeQuitSignal() {
    if (requested == 0) return false;
    // Signals that arrived before this call merge into one request.
    requested = 0;
    return true;
}
