// Integer helpers that keep the generated pixels identical on every machine.
#pragma once
#include <cstdint>

// floor(sqrt(value)).
uint32_t integerSqrt(uint64_t value);
