// One level bar per channel under the status line, on a terminal that has room for them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int MinMeterColumns = 24; // narrower, a bar would say too little
inline constexpr int MeterSpareRows = 3;   // the heading, the status line and the line the shell returns to

// The meter lines for channelCount levels (0 to 255) on a terminal of columns x rows: "  3 |####   |",
// each at most columns - 1 cells wide; none when the terminal is too narrow or has fewer rows than the
// channels and MeterSpareRows (0 rows or columns: the terminal does not say, so no meters).
std::vector<std::string> meterLines(const uint8_t* levels, int32_t channelCount, int columns, int rows);
