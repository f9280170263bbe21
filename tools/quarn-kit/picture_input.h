// Reading a release's pictures through GdkPixbuf, one decoder for PNG, JPEG, GIF (its first frame) and BMP
// of every common kind (1, 4 and 8 bits with a palette, run-length coded, 16, 24 and 32 bits).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "assets/generator/image.h"

// Checks a picture's size as its header gives it, before it is decoded: empty to go on, else the reason
// (read after the path: "is 20 x 20 pixels; ...").
using PictureSizeCheck = std::function<std::string(int width, int height)>;

// Reads the picture at path into 8-bit RGB, at most limitBytes of file; false with errorText set (missing,
// unreadable, too large a file, refused by sizeCheck, a format not read, damaged). Transparent pixels lie on
// black, the key colour. A format that is not read gets the convert command that makes a PNG of it. The
// decoder's memory is bounded by the file, which limitBytes bounds, and the size sizeCheck lets through.
bool readPicture(const std::string& path, size_t limitBytes, const PictureSizeCheck& sizeCheck,
                 RgbImage& image, std::string& errorText);
// The same for a picture already in memory; errorText is then the reason alone.
bool decodePicture(const std::vector<uint8_t>& bytes, const PictureSizeCheck& sizeCheck, RgbImage& image,
                   std::string& errorText);
// The same for a picture of any size the display loads.
bool decodePicture(const std::vector<uint8_t>& bytes, RgbImage& image, std::string& errorText);
// The most a picture of width x height may hold as a file: twice its size at 16 bits per RGBA component,
// and room for the metadata a camera or an editor writes.
size_t pictureFileLimit(int width, int height);
