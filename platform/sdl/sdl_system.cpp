// Time, the message box and thread priority on a desktop system under SDL.
#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cstdio>

#include "platform/platform.h"

#include <SDL.h>

namespace {
constexpr Uint32 NoIcon = 0;
}

uint64_t platformTicksMs() {
    // The monotonic clock counts from the system's start, not from the program's.
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

void platformShowMessageBox(const char* caption, const char* text) {
    if (SDL_ShowSimpleMessageBox(NoIcon, caption, text, nullptr) == 0) return;
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

bool platformHasThreads() {
    return true;
}

// Asks for real-time scheduling, half way up the range: above every normal thread, below the system's own
// real-time work. Where the system refuses, the thread carries on at normal priority.
void platformRaiseThreadPriority() {
    for (int policy : {SCHED_FIFO, SCHED_RR}) {
        sched_param parameters{};
        parameters.sched_priority = (sched_get_priority_min(policy) + sched_get_priority_max(policy)) / 2;
        if (pthread_setschedparam(pthread_self(), policy, &parameters) == 0) return;
    }
}
