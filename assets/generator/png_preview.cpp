/*
 * Enlarges a picture by repeating its pixels and hands it to libpng row by row, reusing one row
 * buffer; a failure after the file is opened can leave a partial file behind.
 */
#include "assets/generator/png_preview.h"
#include <cstdio>
#include <png.h>
#include <vector>

bool writePngPreview(const RgbImage& image, int scale, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const int width = image.width * scale, height = image.height * scale;
    std::vector<png_byte> row(static_cast<std::size_t>(width) *
                              3); // made before setjmp: a longjmp skips no destructor
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Entered when a struct could not be made, and again when a later libpng error jumps back
    // here; testing info first keeps setjmp off a null png.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer division repeats each source pixel: at scale 3, columns 0 to 2 read source
            // column 0.
            const Rgb& c = pixelAt(image, x / scale, y / scale);
            row[static_cast<std::size_t>(x) * 3] = c.r;
            row[static_cast<std::size_t>(x) * 3 + 1] = c.g;
            row[static_cast<std::size_t>(x) * 3 + 2] = c.b;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return true;
}
