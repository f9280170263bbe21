// Enlarged PNG copies of the generated pictures, for looking at them while designing.
#pragma once
#include "assets/generator/image.h"
#include <string>

// Writes the picture scaled up by a whole factor; false when the file cannot be written.
bool writePngPreview(const RgbImage& image, int scale, const std::string& path);
