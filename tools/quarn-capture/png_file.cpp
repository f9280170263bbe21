/*
 * Encodes an RGB565 frame through libpng into a replacement file, which takes the place of the
 * wanted path only once encoding, closing and committing have all worked. Rows are expanded to
 * 8-bit RGB one at a time, so no second full picture is held. The errno of a failure travels in
 * PngSink up to writePng565, which makes the message from it and drops the replacement.
 */
#include "tools/quarn-capture/png_file.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "tools/common/file_messages.h"
#include "tools/common/replaced_file.h"

namespace {

constexpr int FastCompression = 1; // captures write thousands of frames: time matters more than size

// Where libpng's bytes go, and the reason of the first write that failed.
struct PngSink {
    std::FILE* file;
    int error;
};

void writeBytes(png_structp png, png_bytep data, size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    // Cleared first, so that an old errno is not taken for the reason; a short write that sets
    // none is reported as EIO.
    errno = 0;
    if (std::fwrite(data, 1, length, sink->file) != length) {
        sink->error = errno != 0 ? errno : EIO;
        png_error(png, "write");
    }
}

void flushBytes(png_structp png) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (std::fflush(sink->file) != 0) {
        sink->error = errno != 0 ? errno : EIO;
        png_error(png, "flush");
    }
}

// libpng's own messages stay unsaid: the one line the capture prints gives the reason.
void quietError(png_structp png, png_const_charp) {
    // Lands at the setjmp in encodePng, which then returns 1: the writing block is skipped and
    // written stays false.
    png_longjmp(png, 1);
}
void quietWarning(png_structp, png_const_charp) {}

// Encodes the picture into sink; false when anything failed.
bool encodePng(PngSink& sink, const uint16_t* pixels, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Made before setjmp, so a jump out of the row loop passes over no destructor and the buffer
    // is still freed on return.
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    bool written = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &sink, writeBytes, flushBytes);
        png_set_compression_level(png, FastCompression);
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
    if (!written && sink.error == 0) sink.error = ENOMEM; // libpng fails without a write only for memory
    return written;
}

} // namespace

void expandRgb565Row(const uint16_t* pixels, int width, uint8_t* rgb) {
    for (int x = 0; x < width; ++x) {
        const uint32_t v = pixels[x];
        const uint32_t r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
        // A full 31 gives 248 | 7 = 255, where the shift alone would stop at 248; 16 gives 128 | 4
        // = 132.
        rgb[3 * x + 0] = static_cast<uint8_t>((r << 3) | (r >> 2));
        rgb[3 * x + 1] = static_cast<uint8_t>((g << 2) | (g >> 4));
        rgb[3 * x + 2] = static_cast<uint8_t>((b << 3) | (b >> 2));
    }
}

bool writePng565(const std::string& path, const uint16_t* pixels, int width, int height,
                 std::string& errorText) {
    ReplacedFile replacement{};
    const int fd = createReplacement(replacement, path, errorText);
    if (fd < 0) return false;
    PngSink sink{fdopen(fd, "wb"), 0};
    if (!sink.file) {
        errorText = fileFailureText("cannot create", path, errno);
        // Without a stream the descriptor still has to be closed here; once fdopen has worked,
        // fclose closes it.
        close(fd);
        dropReplacement(replacement);
        return false;
    }
    bool written = encodePng(sink, pixels, width, height);
    errno = 0;
    // Closing flushes what stdio still buffers, so a full disk may show only here. It runs after a
    // failed encoding too, but then the earlier reason is kept.
    if (std::fclose(sink.file) != 0 && written) {
        written = false;
        sink.error = errno != 0 ? errno : EIO;
    }
    if (written && !commitReplacement(replacement)) {
        written = false;
        sink.error = errno != 0 ? errno : EIO;
    }
    if (!written) {
        errorText = fileFailureText("cannot write", path, sink.error);
        dropReplacement(replacement);
    }
    return written;
}
