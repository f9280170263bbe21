// Small BMP images built in memory for the display and scene tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Offsets of header fields a test may spoil.
inline constexpr size_t BmpPixelOffsetField = 10;
inline constexpr size_t BmpWidthField = 18;
inline constexpr size_t BmpHeightField = 22;
inline constexpr size_t BmpBitsField = 28;
inline constexpr size_t BmpCompressionField = 30;
inline constexpr size_t BmpColorsUsedField = 46;

// An uncompressed bottom-up BMP. rows holds top row first: palette indices (8 bits), 5-5-5 words
// (16 bits) or 0xRRGGBB (24 bits). palette holds 0xRRGGBB entries, used for 8 bits only.
std::vector<uint8_t> makeBmp(int32_t width, int32_t height, int32_t bits, const std::vector<uint32_t>& pixels,
                             const std::vector<uint32_t>& palette = {});
// A width x height 24-bit BMP of one colour 0xRRGGBB.
std::vector<uint8_t> makeSolidBmp(int32_t width, int32_t height, uint32_t rgb);
// Writes value little-endian at offset.
void putU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
void putU16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value);
