// Channel lists as people write them: 1-based numbers and ranges, "1-4,7".
#pragma once
#include <cstdint>
#include <string>

inline constexpr int MaxListedChannel = 32;

// Bit c - 1 set for every channel c the list names; false with errorText for anything else (an empty
// item, a number outside 1..32, a range that runs backwards).
bool parseChannelList(const std::string& list, uint32_t& channels, std::string& errorText);
