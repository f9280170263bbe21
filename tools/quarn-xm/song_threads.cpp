/*
 * Shares numbered pieces of work among threads through one atomic counter, so a thread that
 * finishes early simply takes the next index.
 */
#include "tools/quarn-xm/song_threads.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/common/stop_signals.h"
#include "tools/common/tool_main.h"

int availableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}

void runOnThreads(int count, int threads, const std::function<void(int)>& work) {
    std::atomic<int> next{0};
    const auto takeWork = [&] {
        // The stop is checked before an index is claimed. The counter may run past count, as each
        // thread leaves on its first index out of range.
        for (int index; stopSignal() == 0 && (index = next.fetch_add(1)) < count;) work(index);
    };
    std::vector<std::thread> running;
    const int wanted = std::min(threads, count);
    for (int i = 0; i < wanted; ++i) {
        try {
            running.emplace_back(takeWork);
        } catch (const std::system_error& e) {
            // Fewer threads than asked still render every song, only slower.
            if (running.empty()) throw CommandFailure(std::string("cannot start a thread: ") + e.what());
            // The threads already running take the remaining indexes too.
            break;
        }
    }
    // The threads use next and work by reference, so both must outlive them.
    for (std::thread& thread : running) thread.join();
}
