// Checks for numeric options shared by every tool: finite numbers only (no nan, no inf), whole numbers
// without wrapping or saturating, and ranges printed as people write them.
#pragma once
#include <cstdint>
#include <string>

#include <CLI/CLI.hpp>

// A number as people write it: shortest form, no exponent for ordinary sizes ("0.001", "21600", "-24").
std::string humanNumber(double value);
// Accepts a finite decimal number from low to high.
CLI::Validator numberRange(double low, double high);
// Accepts a whole decimal number (optional sign) from low to high.
CLI::Validator wholeNumberRange(int64_t low, int64_t high);
// Accepts a whole decimal number from 0 to 2^64 - 1, refusing signs and anything beyond.
CLI::Validator unsigned64Number();
