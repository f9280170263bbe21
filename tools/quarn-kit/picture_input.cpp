#include "tools/quarn-kit/picture_input.h"

#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "display/bmp_image.h"
#include "tools/quarn-capture/png_file.h"
#include "tools/quarn-kit/input_file.h"

namespace {

constexpr uint8_t PngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t BmpSignature[] = {'B', 'M'};

template <size_t N> bool startsWith(const std::vector<uint8_t>& bytes, const uint8_t (&signature)[N]) {
    return bytes.size() >= N && std::memcmp(bytes.data(), signature, N) == 0;
}

RgbImage fromRgbBytes(const std::vector<uint8_t>& rgb, int width, int height) {
    RgbImage image = makeImage(width, height);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = Rgb{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    return image;
}

bool readPng(const std::vector<uint8_t>& bytes, RgbImage& image, std::string& errorText) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        errorText = std::string("damaged PNG (") + png.message + ")";
        return false;
    }
    if (png.width > MaxImageSide || png.height > MaxImageSide) {
        png_image_free(&png);
        errorText = "picture larger than " + std::to_string(MaxImageSide) + " pixels a side";
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    const png_color black{0, 0, 0};
    if (!png_image_finish_read(&png, &black, rgb.data(), 0, nullptr)) {
        errorText = std::string("damaged PNG (") + png.message + ")";
        return false;
    }
    image = fromRgbBytes(rgb, static_cast<int>(png.width), static_cast<int>(png.height));
    return true;
}

bool readBmp(const std::vector<uint8_t>& bytes, RgbImage& image, std::string& errorText) {
    Rgb565Image decoded{};
    if (!decodeBmp(bytes.data(), bytes.size(), decoded)) {
        errorText = "a BMP the display layer cannot load (uncompressed 8, 16 (5-5-5) or 24 bits only)";
        return false;
    }
    std::vector<uint8_t> rgb(decoded.pixels.size() * 3);
    // The rows lie back to back, so the whole picture widens as one long row.
    expandRgb565Row(decoded.pixels.data(), static_cast<int>(decoded.pixels.size()), rgb.data());
    image = fromRgbBytes(rgb, decoded.width, decoded.height);
    return true;
}

} // namespace

bool readPicture(const std::string& path, RgbImage& image, std::string& errorText) {
    std::string raw;
    if (!readInputFile(path, raw, errorText)) return false;
    std::string reason;
    if (decodePicture(std::vector<uint8_t>(raw.begin(), raw.end()), image, reason)) return true;
    errorText = path + ": " + reason;
    return false;
}

bool decodePicture(const std::vector<uint8_t>& bytes, RgbImage& image, std::string& errorText) {
    if (startsWith(bytes, PngSignature)) return readPng(bytes, image, errorText);
    if (startsWith(bytes, BmpSignature)) return readBmp(bytes, image, errorText);
    errorText = "neither a PNG nor a BMP picture";
    return false;
}
