// Text bytes from module files, written by DOS trackers in code page 437, as UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The bytes up to the first zero (at most length), trailing blanks dropped, each byte decoded as code
// page 437: control bytes become their CP437 pictures, so no byte reaches a terminal as a control code.
std::string cp437Text(const uint8_t* bytes, size_t length);
