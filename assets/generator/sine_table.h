// The scroller's sine table as stored in the program: 360 little-endian float32 values.
#pragma once
#include <cstdint>
#include <vector>

inline constexpr int SineEntries = 360;
inline constexpr double SineDecimals = 1e6; // entries keep six decimal places

// sin(d degrees) rounded to six decimals, d = 0..359, as 1440 bytes.
std::vector<uint8_t> encodeSineTable();
