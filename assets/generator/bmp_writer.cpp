/*
 * Serialises pictures into BMP bytes by appending to one vector: headers, then a palette for the
 * 8-bit format, then the pixel rows. The encoders share the header and row code and differ in bit
 * depth and in the lambda that turns a colour into bytes. The headers are computed before any
 * pixel exists, so an encoder must append exactly the palette and trailing bytes it announced.
 */
#include "assets/generator/bmp_writer.h"
#include <algorithm>

namespace {

constexpr uint32_t FileHeaderSize = 14;
constexpr uint32_t InfoHeaderSize = 40;
constexpr int PaletteEntries = 256;
constexpr uint32_t PaletteEntrySize = 4;
constexpr int32_t PixelsPerMetre = 2835; // 72 dpi

// Low byte first, as BMP requires; bits above the lower 16 are dropped.
void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Rounds the row up to whole 32-bit words: 67 pixels at 8 bits are 536 bits, which need 17 words
// or 68 bytes.
uint32_t paddedRowBytes(int width, int bitsPerPixel) {
    return (static_cast<uint32_t>(width * bitsPerPixel) + 31) / 32 * 4;
}

// Headers for a picture whose pixel rows follow paletteBytes of palette.
std::vector<uint8_t> headers(const RgbImage& image, int bitsPerPixel, uint32_t paletteBytes,
                             int trailingBytes) {
    const uint32_t pixelBytes =
        paddedRowBytes(image.width, bitsPerPixel) * static_cast<uint32_t>(image.height);
    // Where the pixels start: 54 without a palette, 54 + 1024 = 1078 with one.
    const uint32_t offset = FileHeaderSize + InfoHeaderSize + paletteBytes;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    // The total includes the trailing bytes, while the pixel size field further down leaves them
    // out. A 640 x 169 picture at 16 bits with two trailing bytes gives 54 + 216320 + 2 = 216376.
    // The glyph pack is split by this field, so it must match the real length.
    put32(out, offset + pixelBytes + static_cast<uint32_t>(trailingBytes));
    put32(out, 0); // reserved
    put32(out, offset);
    put32(out, InfoHeaderSize);
    put32(out, static_cast<uint32_t>(image.width));
    put32(out, static_cast<uint32_t>(image.height)); // positive: bottom-up
    put16(out, 1);                                   // planes
    put16(out, static_cast<uint32_t>(bitsPerPixel));
    put32(out, 0); // no compression
    put32(out, pixelBytes);
    put32(out, PixelsPerMetre);
    put32(out, PixelsPerMetre);
    put32(out, paletteBytes == 0 ? 0 : PaletteEntries);
    put32(out, 0); // all colours important
    return out;
}

// Appends the rows bottom-up: each pixel through writePixel, then the row's zero padding.
template <typename WritePixel>
void putRows(std::vector<uint8_t>& out, const RgbImage& image, int bitsPerPixel, WritePixel writePixel) {
    const std::size_t rowBytes = paddedRowBytes(image.width, bitsPerPixel);
    for (int y = image.height - 1; y >= 0; --y) {
        const std::size_t rowStart = out.size();
        for (int x = 0; x < image.width; ++x) writePixel(pixelAt(image, x, y));
        // Padding is measured from the start of the row, not of the file, because the headers' 54
        // bytes are not a multiple of four.
        out.resize(rowStart + rowBytes, 0);
    }
}

} // namespace

std::vector<uint8_t> encodeBmp555(const RgbImage& image, int trailingBytes) {
    constexpr int Bits = 16;
    std::vector<uint8_t> out = headers(image, Bits, 0, trailingBytes);
    putRows(out, image, Bits, [&out](Rgb c) {
        // Red goes to bits 10 to 14, green to 5 to 9 and blue to 0 to 4, with the top bit zero.
        // (255, 128, 8) becomes 31, 16 and 1, packed as 0x7E01.
        put16(out, static_cast<uint32_t>((c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3)));
    });
    out.resize(out.size() + static_cast<std::size_t>(trailingBytes), 0);
    return out;
}

std::vector<uint8_t> encodeBmp24(const RgbImage& image) {
    constexpr int Bits = 24;
    std::vector<uint8_t> out = headers(image, Bits, 0, 0);
    putRows(out, image, Bits, [&out](Rgb c) {
        // BMP stores blue first.
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
    });
    return out;
}

std::vector<uint8_t> encodeBmp8(const RgbImage& image) {
    constexpr int Bits = 8;
    // Starting with black reserves entry 0 for it even when the picture has no black pixel, which
    // then leaves room for 255 other colours.
    std::vector<Rgb> palette{Rgb{}};
    for (const Rgb& c : image.pixels) {
        if (std::find(palette.begin(), palette.end(), c) != palette.end()) continue;
        // Reached only for a new colour when the palette is full; its index would no longer fit in
        // a byte.
        if (palette.size() == PaletteEntries) return {};
        palette.push_back(c);
    }
    // The headers announce a full palette, so the unused entries have to be written too.
    palette.resize(PaletteEntries);
    std::vector<uint8_t> out = headers(image, Bits, PaletteEntries * PaletteEntrySize, 0);
    for (const Rgb& c : palette) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        // The fourth byte of a palette entry is reserved.
        out.push_back(0);
    }
    putRows(out, image, Bits, [&out, &palette](Rgb c) {
        // The first match is the colour's own entry; unused entries are black like entry 0.
        out.push_back(static_cast<uint8_t>(std::find(palette.begin(), palette.end(), c) - palette.begin()));
    });
    return out;
}
