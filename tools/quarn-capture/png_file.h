// Writing RGB565 frames as PNG files.
#pragma once
#include <cstdint>
#include <string>

// Writes a width x height RGB565 image as an 8-bit RGB PNG, replacing path whole (see replaced_file.h);
// false with errorText ("cannot write DIR/frame-000013.png: No space left on device") when it cannot.
bool writePng565(const std::string& path, const uint16_t* pixels, int width, int height,
                 std::string& errorText);
// Expands one row of RGB565 pixels to 8-bit RGB, replicating each component's top bits into its low bits.
void expandRgb565Row(const uint16_t* pixels, int width, uint8_t* rgb);
