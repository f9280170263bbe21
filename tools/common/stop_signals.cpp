#include "tools/common/stop_signals.h"

#include <atomic>
#include <csignal>

namespace {

// Read by every thread that renders; a lock-free atomic may be written by a handler.
std::atomic<int> requestedStop{0};
static_assert(std::atomic<int>::is_always_lock_free);
volatile std::sig_atomic_t resized = 0;

void onStop(int signal) {
    int none = 0;
    requestedStop.compare_exchange_strong(none, signal);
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
    return requestedStop.load();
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
