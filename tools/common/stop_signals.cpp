#include "tools/common/stop_signals.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t requestedStop = 0;
volatile std::sig_atomic_t resized = 0;

void onStop(int signal) {
    if (requestedStop == 0) requestedStop = signal;
}

void onResize(int) {
    resized = 1;
}

void install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: a waiting poll returns and the loop looks at the flags
    sigaction(signal, &action, nullptr);
}

} // namespace

void catchStopSignals() {
    install(SIGINT, onStop);
    install(SIGTERM, onStop);
    install(SIGHUP, onStop);
    install(SIGWINCH, onResize);
}

int stopSignal() {
    return requestedStop;
}

bool terminalResized() {
    const bool was = resized != 0;
    resized = 0;
    return was;
}

int statusForStop(int signal) {
    if (signal == SIGINT) return InterruptedStatus;
    if (signal == SIGTERM) return TerminatedStatus;
    if (signal == SIGHUP) return HungUpStatus;
    return 0;
}
