/*
 * Builds uncompressed BMP files byte by byte, so that tests know each header field and pixel.
 * makeBmp sizes the buffer once, writes the header through putU16 and putU32, then fills in the
 * palette and the rows; makeSolidBmp passes it one repeated colour.
 */
#include "tests/display/bmp_fixture.h"

namespace {
constexpr uint32_t FileHeaderSize = 14;
constexpr uint32_t InfoHeaderSize = 40;
} // namespace

// The caller must leave four bytes from offset on, as the vector is neither grown nor checked.
// Negative sizes go in as two's complement: -2 is stored as FE FF FF FF.
void putU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void putU16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

std::vector<uint8_t> makeBmp(int32_t width, int32_t height, int32_t bits, const std::vector<uint32_t>& pixels,
                             const std::vector<uint32_t>& palette) {
    // Rows are rounded up to four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, so 12 bytes for 9 of data.
    const uint32_t stride = ((width * bits + 31) / 32) * 4;
    const uint32_t paletteBytes = bits == 8 ? static_cast<uint32_t>(palette.size()) * 4 : 0;
    const uint32_t pixelOffset = FileHeaderSize + InfoHeaderSize + paletteBytes;
    // The zero fill also supplies the row padding, the compression field and the fourth byte of
    // each palette entry, which are not written later.
    std::vector<uint8_t> bytes(pixelOffset + stride * height, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    putU32(bytes, 2, static_cast<uint32_t>(bytes.size()));
    putU32(bytes, BmpPixelOffsetField, pixelOffset);
    putU32(bytes, 14, InfoHeaderSize);
    putU32(bytes, BmpWidthField, static_cast<uint32_t>(width));
    putU32(bytes, BmpHeightField, static_cast<uint32_t>(height));
    putU16(bytes, 26, 1);
    putU16(bytes, BmpBitsField, static_cast<uint16_t>(bits));
    putU32(bytes, BmpColorsUsedField, bits == 8 ? static_cast<uint32_t>(palette.size()) : 0);
    for (size_t i = 0; bits == 8 && i < palette.size(); ++i) {
        const size_t at = FileHeaderSize + InfoHeaderSize + 4 * i;
        bytes[at] = static_cast<uint8_t>(palette[i]);
        bytes[at + 1] = static_cast<uint8_t>(palette[i] >> 8);
        bytes[at + 2] = static_cast<uint8_t>(palette[i] >> 16);
    }
    for (int32_t y = 0; y < height; ++y) {
        // Row 0 of pixels goes last in the file: with height 2 it lands in file row 1.
        uint8_t* row = bytes.data() + pixelOffset + stride * (height - 1 - y);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            for (int32_t b = 0; b < bits / 8; ++b)
                row[x * (bits / 8) + b] = static_cast<uint8_t>(p >> (8 * b));
        }
    }
    return bytes;
}

std::vector<uint8_t> makeSolidBmp(int32_t width, int32_t height, uint32_t rgb) {
    return makeBmp(width, height, 24, std::vector<uint32_t>(static_cast<size_t>(width) * height, rgb));
}
