#include "platform/present_pacing.h"

uint64_t presentShownAt(uint64_t previous, uint64_t period, uint64_t start, uint64_t end) {
    const bool presentWaited = end - start >= period / 2;
    if (presentWaited || previous == 0) return end;
    const uint64_t due = previous + period;
    return end < due ? due : end;
}
