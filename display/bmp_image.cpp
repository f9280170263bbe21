/*
 * Decodes in two stages. readLayout checks the header against the data's size and turns it into a
 * BmpLayout; decodeBmp then builds the palette and has convertRow translate one row at a time. The
 * second stage checks no bounds itself, so whatever it reads must first be covered in readLayout.
 * The image is written only after those checks, so a refused file leaves it unchanged.
 */
#include "display/bmp_image.h"

#include "display/pixel_format.h"

namespace {

constexpr size_t FileHeaderSize = 14;
constexpr uint32_t MinInfoHeaderSize = 40;
constexpr uint32_t UncompressedRgb = 0;
constexpr uint32_t MaxPaletteEntries = 256;
constexpr size_t PaletteEntrySize = 4;

// Byte offsets of the header fields read, from the start of the file.
constexpr size_t PixelOffsetField = 10;
constexpr size_t InfoSizeField = 14;
constexpr size_t WidthField = 18;
constexpr size_t HeightField = 22;
constexpr size_t PlanesField = 26;
constexpr size_t BitsField = 28;
constexpr size_t CompressionField = 30;
constexpr size_t ColorsUsedField = 46;

// BMP fields are little-endian. Putting them together byte by byte works at any alignment and on
// any host byte order.
uint16_t readU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t readU32(const uint8_t* p) {
    // Each byte is widened to unsigned before its shift, as a high byte shifted by 24 would not
    // fit a signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Offsets count bytes from the start of the file, and rowStride includes the padding at a row's
// end.
struct BmpLayout {
    int32_t width;
    int32_t height;
    bool bottomUp;
    uint32_t bitsPerPixel;
    uint64_t pixelOffset;
    uint64_t rowStride;
    uint64_t paletteOffset;
    uint32_t paletteEntries;
};

bool readLayout(const uint8_t* data, size_t size, BmpLayout& layout) {
    // 54 bytes cover every fixed field read below, the last of which ends at byte 50.
    if (data == nullptr || size < FileHeaderSize + MinInfoHeaderSize) return false;
    if (data[0] != 'B' || data[1] != 'M') return false;
    const uint32_t infoSize = readU32(data + InfoSizeField);
    const int32_t width = static_cast<int32_t>(readU32(data + WidthField));
    const int32_t height = static_cast<int32_t>(readU32(data + HeightField));
    const uint16_t planes = readU16(data + PlanesField);
    const uint16_t bits = readU16(data + BitsField);
    const uint32_t compression = readU32(data + CompressionField);
    const uint32_t colorsUsed = readU32(data + ColorsUsedField);
    if (infoSize < MinInfoHeaderSize || FileHeaderSize + infoSize > size) return false;
    if (planes != 1 || compression != UncompressedRgb) return false;
    if (bits != 8 && bits != 16 && bits != 24) return false;
    // Checked before negation: -INT32_MIN does not exist.
    if (width <= 0 || width > MaxImageSide || height == 0 || height < -MaxImageSide || height > MaxImageSide)
        return false;

    layout.width = width;
    // The sign of the height gives only the row order: -480 means 480 rows stored top row first.
    layout.height = height > 0 ? height : -height;
    layout.bottomUp = height > 0;
    layout.bitsPerPixel = bits;
    layout.pixelOffset = readU32(data + PixelOffsetField);
    // Rows are padded to a multiple of 4 bytes. Three 24-bit pixels are 72 bits: (72 + 31) / 32 =
    // 3 words, so 12 bytes, of which 9 hold pixels.
    layout.rowStride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
    layout.paletteOffset = FileHeaderSize + infoSize;
    layout.paletteEntries = 0;
    if (bits == 8) {
        // Zero colours used stands for the full palette of 256. More than 256 is refused, since
        // decodeBmp's table has no room for them.
        layout.paletteEntries = colorsUsed == 0 ? MaxPaletteEntries : colorsUsed;
        if (layout.paletteEntries > MaxPaletteEntries) return false;
        if (layout.paletteOffset + layout.paletteEntries * PaletteEntrySize > size) return false;
    }
    // The last row must be present with its padding. The sum is 64-bit, so a large offset cannot
    // wrap round and pass.
    return layout.pixelOffset + layout.rowStride * static_cast<uint64_t>(layout.height) <= size;
}

void convertRow(const BmpLayout& layout, const uint8_t* row, const uint16_t* palette, uint16_t* out) {
    const int32_t width = layout.width;
    switch (layout.bitsPerPixel) {
    case 8:
        for (int32_t x = 0; x < width; ++x) out[x] = palette[row[x]];
        break;
    case 16:
        for (int32_t x = 0; x < width; ++x) out[x] = rgb555ToRgb565(readU16(row + 2 * x));
        break;
    // Only 24-bit rows get here, as readLayout accepts no other depth. The file stores blue,
    // green, red, hence the reversed indices.
    default:
        for (int32_t x = 0; x < width; ++x) out[x] = packRgb565(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        break;
    }
}

} // namespace

bool decodeBmp(const uint8_t* data, size_t size, Rgb565Image& image) {
    BmpLayout layout{};
    if (!readLayout(data, size, layout)) return false;

    // Indices past the palette's end show black rather than reading beyond it.
    uint16_t palette[MaxPaletteEntries] = {};
    for (uint32_t i = 0; i < layout.paletteEntries; ++i) {
        // Palette entries are blue, green, red and a fourth byte that is not used.
        const uint8_t* entry = data + layout.paletteOffset + i * PaletteEntrySize;
        palette[i] = packRgb565(entry[2], entry[1], entry[0]);
    }

    image.width = layout.width;
    image.height = layout.height;
    image.pixels.assign(static_cast<size_t>(layout.width) * layout.height, 0);
    for (int32_t y = 0; y < layout.height; ++y) {
        // The output has its top row first, so a bottom-up file is read from its last row: with 4
        // rows, output row 0 comes from file row 3.
        const int32_t fileRow = layout.bottomUp ? layout.height - 1 - y : y;
        const uint8_t* row = data + layout.pixelOffset + layout.rowStride * static_cast<uint64_t>(fileRow);
        convertRow(layout, row, palette, image.pixels.data() + static_cast<size_t>(y) * layout.width);
    }
    return true;
}
