// Writing a frame to a BMP file, so that headless runs can show what was on screen.
#pragma once
#include <cstdint>
#include <vector>

// The environment variable naming the file the intro writes its last presented frame to at shutdown.
inline constexpr const char* DumpLastFrameVariable = "QUARN_DUMP_LAST_FRAME";

// The bytes of a 24-bit BMP file holding width x height RGB565 pixels (rows top down), each component
// widened to 8 bits with its top bits repeated below it.
std::vector<uint8_t> encodeFrameBmp(const uint16_t* pixels, int32_t width, int32_t height);
// Writes width x height RGB565 pixels as a 24-bit BMP; false when the file cannot be written.
bool writeFrameBmp(const char* path, const uint16_t* pixels, int32_t width, int32_t height);
// Writes the last presented frame where QUARN_DUMP_LAST_FRAME says; nothing when it is unset.
void dumpLastFrameIfAsked();
