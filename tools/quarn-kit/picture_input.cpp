#include "tools/quarn-kit/picture_input.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "display/bmp_image.h"
#include "tools/quarn-kit/input_file.h"

namespace {

constexpr int LargestPixelBytes = 8; // RGBA at 16 bits a component
constexpr size_t MetadataRoom = size_t{1} << 20;
constexpr int RgbaChannels = 4;
constexpr int Opaque = 255;
// Fed to the decoder a piece at a time, so that a refused size stops it before the pixels.
constexpr size_t FeedChunk = 4096;

// A format the kit reads: its first bytes, GdkPixbuf's name for its reader and its name for a person.
struct PictureFormat {
    std::string_view signature;
    const char* reader;
    const char* name;
};

constexpr PictureFormat Formats[] = {
    {std::string_view("\x89PNG\r\n\x1A\n", 8), "png", "PNG"},
    {"\xFF\xD8\xFF", "jpeg", "JPEG"},
    {"BM", "bmp", "BMP"},
    {"GIF8", "gif", "GIF"},
};

// Where a BMP's file header gives the pixels' offset, and its information header its own size and, from
// the 40-byte version on, its palette's length.
constexpr size_t BmpDataOffsetField = 10, BmpInfoSizeField = 14, BmpColourCountField = 46;
constexpr uint64_t BmpPaletteEntryBytes = 4;

uint32_t little32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

// GdkPixbuf's BMP reader sets its buffer aside by the header's sizes: a header claiming gigabytes in a small
// file is refused here, so that a picture's memory stays bounded by its file.
std::string bmpHeaderError(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < BmpInfoSizeField + 4) return "damaged BMP (cut short in its header)";
    const uint32_t dataOffset = little32(bytes, BmpDataOffsetField);
    const uint32_t infoSize = little32(bytes, BmpInfoSizeField);
    const bool countsColours = infoSize >= BmpColourCountField + 4 - BmpInfoSizeField;
    const uint64_t paletteBytes = countsColours && bytes.size() >= BmpColourCountField + 4
                                      ? little32(bytes, BmpColourCountField) * BmpPaletteEntryBytes
                                      : 0;
    if (infoSize > bytes.size() - BmpInfoSizeField || dataOffset > bytes.size() ||
        paletteBytes > bytes.size())
        return "damaged BMP (its header claims more bytes than the file's " + std::to_string(bytes.size()) +
               ")";
    return {};
}

// libjpeg fills the rows a cut JPEG lacks with grey and calls it read: the file must end its last scan with
// the end-of-image marker (FF D9), which neither scan data nor a cut file holds.
std::string jpegEndError(const std::vector<uint8_t>& bytes) {
    constexpr uint8_t StartOfScan[] = {0xFF, 0xDA}, EndOfImage[] = {0xFF, 0xD9};
    const auto lastScan =
        std::find_end(bytes.begin(), bytes.end(), std::begin(StartOfScan), std::end(StartOfScan));
    if (lastScan != bytes.end() &&
        std::search(lastScan, bytes.end(), std::begin(EndOfImage), std::end(EndOfImage)) == bytes.end())
        return "a JPEG that cannot be read (it ends before its last rows)";
    return {};
}

bool startsWith(const std::vector<uint8_t>& bytes, std::string_view text, size_t offset = 0) {
    return bytes.size() >= offset + text.size() &&
           std::memcmp(bytes.data() + offset, text.data(), text.size()) == 0;
}

const PictureFormat* formatOf(const std::vector<uint8_t>& bytes) {
    for (const PictureFormat& format : Formats)
        if (startsWith(bytes, format.signature)) return &format;
    return nullptr;
}

// What a file that no reader takes seems to be, by its first bytes.
std::string unreadKind(const std::vector<uint8_t>& bytes) {
    if (startsWith(bytes, "II*") || startsWith(bytes, std::string_view("MM\0", 3))) return "a TIFF picture";
    if (startsWith(bytes, "RIFF") && startsWith(bytes, "WEBP", 8)) return "a WebP picture";
    if (startsWith(bytes, "ftypavif", 4) || startsWith(bytes, "ftypheic", 4))
        return "an AVIF or HEIF picture";
    if (startsWith(bytes, "8BPS")) return "a Photoshop file";
    return "neither a PNG, a JPEG, a BMP nor a GIF picture";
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

struct ObjectUnref {
    void operator()(GdkPixbufLoader* loader) const { g_object_unref(loader); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using LoaderPtr = std::unique_ptr<GdkPixbufLoader, ObjectUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// The decoder's state while it reads one picture.
struct Decoding {
    const PictureSizeCheck& sizeCheck;
    std::string refusal;         // what sizeCheck said of the header's size
    std::vector<bool> rowsShown; // the rows the decoder has filled: a file cut short leaves some out
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto& decoding = *static_cast<Decoding*>(data);
    decoding.refusal = decoding.sizeCheck(width, height);
    // A size of 0 makes every reader stop before it allocates the pixels.
    if (!decoding.refusal.empty()) {
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    decoding.rowsShown.assign(static_cast<size_t>(height), false);
}

void onAreaUpdated(GdkPixbufLoader*, int, int y, int, int height, gpointer data) {
    auto& rows = static_cast<Decoding*>(data)->rowsShown;
    for (int row = std::max(y, 0); row < y + height && row < static_cast<int>(rows.size()); ++row)
        rows[static_cast<size_t>(row)] = true;
}

// The decoded pixels, transparency lying on black.
RgbImage fromPixbuf(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) && channels == RgbaChannels;
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    RgbImage image = makeImage(width, height);
    for (int y = 0; y < height; ++y) {
        const guint8* row = pixels + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const guint8* p = row + static_cast<size_t>(x) * channels;
            const int a = alpha ? p[3] : Opaque;
            pixelAt(image, x, y) =
                Rgb{static_cast<uint8_t>(p[0] * a / Opaque), static_cast<uint8_t>(p[1] * a / Opaque),
                    static_cast<uint8_t>(p[2] * a / Opaque)};
        }
    }
    return image;
}

// NotRead: a kind no reader takes, or a variant the reader does not (a JPEG inside a BMP); converting helps.
enum class Outcome { Read, SizeRefused, Damaged, NotRead };

// Decodes bytes of a format the kit reads; errorText is the reason for anything but Read.
Outcome decodeChecked(const std::vector<uint8_t>& bytes, const PictureSizeCheck& sizeCheck, RgbImage& image,
                      std::string& errorText) {
    const PictureFormat* format = formatOf(bytes);
    if (!format) {
        errorText = unreadKind(bytes);
        return Outcome::NotRead;
    }
    if (std::string_view(format->reader) == "bmp") {
        errorText = bmpHeaderError(bytes);
        if (!errorText.empty()) return Outcome::Damaged;
    }
    if (std::string_view(format->reader) == "jpeg") {
        errorText = jpegEndError(bytes);
        if (!errorText.empty()) return Outcome::Damaged;
    }
    GError* raw = nullptr;
    const LoaderPtr loader(gdk_pixbuf_loader_new_with_type(format->reader, &raw));
    ErrorPtr error(raw);
    if (!loader) {
        errorText = std::string("this system's GdkPixbuf has no ") + format->name + " reader";
        return Outcome::NotRead;
    }
    Decoding decoding{sizeCheck, {}, {}};
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &decoding);
    g_signal_connect(loader.get(), "area-updated", G_CALLBACK(onAreaUpdated), &decoding);
    bool fed = true;
    for (size_t at = 0; fed && at < bytes.size() && decoding.refusal.empty(); at += FeedChunk) {
        fed = gdk_pixbuf_loader_write(loader.get(), bytes.data() + at, std::min(FeedChunk, bytes.size() - at),
                                      &raw);
        error.reset(raw), raw = nullptr;
    }
    const bool closed = gdk_pixbuf_loader_close(loader.get(), error ? nullptr : &raw);
    if (!error) error.reset(raw);
    if (!decoding.refusal.empty()) {
        errorText = decoding.refusal;
        return Outcome::SizeRefused;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    const bool whole =
        std::find(decoding.rowsShown.begin(), decoding.rowsShown.end(), false) == decoding.rowsShown.end();
    if (!fed || !closed || !pixbuf || !whole) {
        const std::string why = error     ? error->message
                                : !pixbuf ? "no picture in it"
                                          : "it ends before its last rows";
        // A PNG has no variant its reader lacks: it is damaged. Another kind may be a variant (a JPEG inside
        // a BMP), which converting helps.
        if (std::string_view(format->reader) == "png") {
            errorText = "damaged PNG (" + why + ")";
            return Outcome::Damaged;
        }
        errorText = std::string("a ") + format->name + " that cannot be read (" + why + ")";
        return Outcome::NotRead;
    }
    image = fromPixbuf(pixbuf);
    return Outcome::Read;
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
    switch (decodeChecked(bytes, sizeCheck, image, reason)) {
    case Outcome::Read: return true;
    case Outcome::SizeRefused: errorText = path + " " + reason; break;
    case Outcome::Damaged: errorText = path + ": " + reason; break;
    case Outcome::NotRead:
        errorText = path + ": " + reason + "; `convert " + shellQuoted(path) + " " +
                    shellQuoted(convertedName(path)) + "` makes a PNG of it that is read";
        break;
    }
    return false;
}

bool decodePicture(const std::vector<uint8_t>& bytes, const PictureSizeCheck& sizeCheck, RgbImage& image,
                   std::string& errorText) {
    return decodeChecked(bytes, sizeCheck, image, errorText) == Outcome::Read;
}

bool decodePicture(const std::vector<uint8_t>& bytes, RgbImage& image, std::string& errorText) {
    return decodePicture(bytes, noLargerThanAnyImage, image, errorText);
}
