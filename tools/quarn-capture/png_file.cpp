#include "tools/quarn-capture/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

void expandRgb565Row(const uint16_t* pixels, int width, uint8_t* rgb) {
    for (int x = 0; x < width; ++x) {
        const uint32_t v = pixels[x];
        const uint32_t r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
        rgb[3 * x + 0] = static_cast<uint8_t>((r << 3) | (r >> 2));
        rgb[3 * x + 1] = static_cast<uint8_t>((g << 2) | (g >> 4));
        rgb[3 * x + 2] = static_cast<uint8_t>((b << 3) | (b >> 2));
    }
}

bool writePng565(const std::string& path, const uint16_t* pixels, int width, int height,
                 std::string& errorText) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        errorText = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    bool written = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        // Fast compression: captures write thousands of frames and size matters less than time.
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            expandRgb565Row(pixels + static_cast<size_t>(y) * width, width, row.data());
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) written = false;
    if (!written) errorText = "cannot write " + path;
    return written;
}
