#include "tools/quarn-kit/picture_input.h"

#include <SDL.h>
#include <png.h>
#include <stb_image.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "display/bmp_image.h"
#include "tools/quarn-kit/input_file.h"

namespace {

constexpr uint8_t PngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t BmpSignature[] = {'B', 'M'};
constexpr uint8_t JpegSignature[] = {0xFF, 0xD8, 0xFF};
constexpr int RgbChannels = 3;
constexpr uint8_t Opaque = 255;
constexpr size_t MetadataRoom = size_t{1} << 20;
constexpr size_t LargestPixelBytes = 8; // RGBA at 16 bits a component

// Where the width and height lie in a BMP's headers: the 12-byte core header of OS/2 has 16-bit fields,
// every later information header 32-bit ones.
constexpr size_t BmpInfoSizeOffset = 14;
constexpr size_t BmpWidthOffset = 18;
constexpr size_t BmpCoreHeightOffset = 20;
constexpr size_t BmpHeightOffset = 22;
constexpr uint32_t BmpCoreHeaderBytes = 12;

template <size_t N> bool startsWith(const std::vector<uint8_t>& bytes, const uint8_t (&signature)[N]) {
    return bytes.size() >= N && std::memcmp(bytes.data(), signature, N) == 0;
}

uint32_t little(const std::vector<uint8_t>& bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
    return value;
}

RgbImage fromRgbBytes(const uint8_t* rgb, int width, int height) {
    RgbImage image = makeImage(width, height);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = Rgb{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    return image;
}

// Each format's reader: the size from the header first (refused there by sizeCheck), then the pixels.
bool readPng(const std::vector<uint8_t>& bytes, const PictureSizeCheck& sizeCheck, RgbImage& image,
             std::string& errorText) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        errorText = std::string("damaged PNG (") + png.message + ")";
        return false;
    }
    errorText = sizeCheck(static_cast<int>(std::min<png_uint_32>(png.width, INT32_MAX)),
                          static_cast<int>(std::min<png_uint_32>(png.height, INT32_MAX)));
    if (!errorText.empty()) {
        png_image_free(&png);
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    const png_color black{0, 0, 0};
    if (!png_image_finish_read(&png, &black, rgb.data(), 0, nullptr)) {
        errorText = std::string("damaged PNG (") + png.message + ")";
        return false;
    }
    image = fromRgbBytes(rgb.data(), static_cast<int>(png.width), static_cast<int>(png.height));
    return true;
}

bool readJpeg(const std::vector<uint8_t>& bytes, const PictureSizeCheck& sizeCheck, RgbImage& image,
              std::string& errorText) {
    const auto length = static_cast<int>(std::min<size_t>(bytes.size(), INT32_MAX));
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels)) {
        errorText = std::string("a JPEG that cannot be read (") + stbi_failure_reason() + ")";
        return false;
    }
    errorText = sizeCheck(width, height);
    if (!errorText.empty()) return false;
    const std::unique_ptr<stbi_uc, void (*)(void*)> rgb(
        stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, RgbChannels),
        stbi_image_free);
    if (!rgb) {
        errorText = std::string("a JPEG that cannot be read (") + stbi_failure_reason() + ")";
        return false;
    }
    image = fromRgbBytes(rgb.get(), width, height);
    return true;
}

bool readBmp(const std::vector<uint8_t>& bytes, const PictureSizeCheck& sizeCheck, RgbImage& image,
             std::string& errorText) {
    if (bytes.size() < BmpHeightOffset + 4) {
        errorText = "damaged BMP (cut short in its header)";
        return false;
    }
    const bool core = little(bytes, BmpInfoSizeOffset, 4) == BmpCoreHeaderBytes;
    const int64_t width =
        core ? int16_t(little(bytes, BmpWidthOffset, 2)) : int32_t(little(bytes, BmpWidthOffset, 4));
    const int64_t height =
        core ? int16_t(little(bytes, BmpCoreHeightOffset, 2)) : int32_t(little(bytes, BmpHeightOffset, 4));
    // A negative height marks rows stored top down.
    errorText = sizeCheck(static_cast<int>(std::min<int64_t>(width, INT32_MAX)),
                          static_cast<int>(std::min<int64_t>(height < 0 ? -height : height, INT32_MAX)));
    if (!errorText.empty()) return false;
    SDL_Surface* loaded = SDL_LoadBMP_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
    if (loaded == nullptr) {
        errorText = std::string("a BMP that cannot be read (") + SDL_GetError() + ")";
        return false;
    }
    const std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> rgba(
        SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0), SDL_FreeSurface);
    const bool hasAlpha = SDL_ISPIXELFORMAT_ALPHA(loaded->format->format);
    SDL_FreeSurface(loaded);
    if (!rgba) {
        errorText = std::string("a BMP that cannot be read (") + SDL_GetError() + ")";
        return false;
    }
    image = makeImage(rgba->w, rgba->h);
    for (int y = 0; y < rgba->h; ++y) {
        const auto* row = static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch;
        for (int x = 0; x < rgba->w; ++x) {
            const uint8_t* p = row + 4 * static_cast<size_t>(x);
            const int alpha = hasAlpha ? p[3] : Opaque; // transparency lies on black
            pixelAt(image, x, y) =
                Rgb{static_cast<uint8_t>(p[0] * alpha / Opaque), static_cast<uint8_t>(p[1] * alpha / Opaque),
                    static_cast<uint8_t>(p[2] * alpha / Opaque)};
        }
    }
    return true;
}

// What a file that no reader takes seems to be, by its first bytes.
std::string formatName(const std::vector<uint8_t>& bytes) {
    const auto at = [&bytes](size_t offset, const char* text) {
        const size_t n = std::strlen(text);
        return bytes.size() >= offset + n && std::memcmp(bytes.data() + offset, text, n) == 0;
    };
    if (at(0, "GIF8")) return "a GIF picture";
    if (at(0, "II*") || at(0, "MM\0")) return "a TIFF picture";
    if (at(0, "RIFF") && at(8, "WEBP")) return "a WebP picture";
    if (at(4, "ftypavif") || at(4, "ftypheic")) return "an AVIF or HEIF picture";
    if (at(0, "8BPS")) return "a Photoshop file";
    return "neither a PNG, a JPEG nor a BMP picture";
}

// The path quoted for a shell.
std::string shellQuoted(const std::string& path) {
    std::string quoted = "'";
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The PNG a refused picture may be converted into, beside it.
std::string convertedName(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const std::string stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
    return stem + (path == stem + ".png" ? "-converted.png" : ".png");
}

enum class Reader { None, Png, Jpeg, Bmp };

Reader readerFor(const std::vector<uint8_t>& bytes) {
    if (startsWith(bytes, PngSignature)) return Reader::Png;
    if (startsWith(bytes, JpegSignature)) return Reader::Jpeg;
    if (startsWith(bytes, BmpSignature)) return Reader::Bmp;
    return Reader::None;
}

bool decodeChecked(const std::vector<uint8_t>& bytes, const PictureSizeCheck& sizeCheck, RgbImage& image,
                   std::string& errorText) {
    switch (readerFor(bytes)) {
    case Reader::Png: return readPng(bytes, sizeCheck, image, errorText);
    case Reader::Jpeg: return readJpeg(bytes, sizeCheck, image, errorText);
    case Reader::Bmp: return readBmp(bytes, sizeCheck, image, errorText);
    case Reader::None: break;
    }
    errorText = formatName(bytes);
    return false;
}

std::string noLargerThanAnyImage(int width, int height) {
    if (width > 0 && height > 0 && width <= MaxImageSide && height <= MaxImageSide) return {};
    return "has a size of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

} // namespace

size_t pictureFileLimit(int width, int height) {
    return static_cast<size_t>(width) * static_cast<size_t>(height) * LargestPixelBytes + MetadataRoom;
}

bool readPicture(const std::string& path, size_t limitBytes, const PictureSizeCheck& sizeCheck,
                 RgbImage& image, std::string& errorText) {
    std::string raw;
    if (!readInputFile(path, {limitBytes, "more than any picture of the size wanted needs"}, raw, errorText))
        return false;
    const std::vector<uint8_t> bytes(raw.begin(), raw.end());
    std::string reason;
    bool sizeRefused = false;
    const PictureSizeCheck check = [&](int width, int height) {
        std::string wrong = sizeCheck(width, height);
        sizeRefused = !wrong.empty();
        return wrong;
    };
    if (decodeChecked(bytes, check, image, reason)) return true;
    errorText = sizeRefused ? path + " " + reason : path + ": " + reason;
    // A damaged PNG is not helped by converting; another kind, or a variant of one that is not read, is.
    if (readerFor(bytes) != Reader::Png && !sizeRefused)
        errorText += "; `convert " + shellQuoted(path) + " " + shellQuoted(convertedName(path)) +
                     "` makes a PNG of it that is read";
    return false;
}

bool decodePicture(const std::vector<uint8_t>& bytes, RgbImage& image, std::string& errorText) {
    return decodeChecked(bytes, noLargerThanAnyImage, image, errorText);
}
