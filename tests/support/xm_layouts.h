// The versions and layouts of XM files the loader reads, for tests that run one song through all of them.
#pragma once
#include <cstdint>

namespace testing_support {

struct XmLayoutCase {
    const char* label;
    uint16_t version;
    bool instrumentsFirst; // the 0x0102 layout: instruments, patterns (rows - 1 in a byte), then sample data
};

inline constexpr XmLayoutCase xmLayoutCases[] = {
    {"0x0104", 0x0104, false},
    {"0x0103", 0x0103, false},
    {"0x0102: instruments, patterns (rows - 1 in a byte), then the sample data", 0x0102, true},
    {"0x0104 written in the 0x0102 layout, whose sizes add up only there", 0x0104, true},
    {"0x0103 written in the 0x0102 layout", 0x0103, true},
};

} // namespace testing_support
