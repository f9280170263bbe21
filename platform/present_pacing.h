// Keeping presents to the display's refresh rhythm where the driver returns from a present at once.
#pragma once
#include <cstdint>

// When a present that ran from start to end counts as shown (performance-counter units): end itself if
// it waited for the refresh (half a period or more), is the first (previous 0) or came late; else one
// period after the previous one, which the caller waits for. Counting from the due moment rather than
// from the end of that wait keeps each wait's overshoot from slowing the rhythm down.
uint64_t presentShownAt(uint64_t previous, uint64_t period, uint64_t start, uint64_t end);
