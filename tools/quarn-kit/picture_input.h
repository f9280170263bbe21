// Reading a release's pictures: PNG of any bit depth or the BMP kinds the display layer loads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "assets/generator/image.h"

// Reads the PNG or BMP at path into 8-bit RGB; false with errorText set (missing, unreadable, neither PNG
// nor BMP, damaged). Transparent PNG pixels lie on black, the key colour. BMP colours pass through 16 bits,
// as the display layer shows them anyway.
bool readPicture(const std::string& path, RgbImage& image, std::string& errorText);
// The same for a picture already in memory; errorText is then the reason alone.
bool decodePicture(const std::vector<uint8_t>& bytes, RgbImage& image, std::string& errorText);
