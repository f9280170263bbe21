// The playback frequency of a period on the linear table, from a table whose entries are filled on first use
// instead of a power of two per tick.
#pragma once
#include <cstdint>

inline constexpr int32_t LinearCentrePeriod = 4608; // C-4 on the linear table, played at 8363 Hz

// 8363 x 2^(offset / 768) Hz truncated, at most 2^31 - 1, where offset = LinearCentrePeriod - period:
// the same value, to the last bit, as the power worked out in double with 1/768 held as a float.
int64_t linearFrequency(int64_t offset);
