// Waiting for a condition that another thread or the audio device brings about: the guard only ends a
// hang, generous enough for a loaded machine; no test relies on how long the wait takes.
#pragma once
#include <chrono>
#include <thread>

namespace testing_support {

inline constexpr auto WaitGuard = std::chrono::seconds(120);

// True once condition() holds; false when the guard ran out first. Looks again after each short pause.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds guard = WaitGuard) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace testing_support
