#include "intro/frame_dump.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "display/back_buffer.h"
#include "display/pixel_format.h"
#include "display/video.h"

namespace {

constexpr int32_t FileHeaderBytes = 14;
constexpr int32_t InfoHeaderBytes = 40;
constexpr int32_t BytesPerPixel = 3;
constexpr int32_t RowAlignment = 4;
constexpr uint16_t BitsPerPixel = 24;
constexpr int32_t PixelsPerMetre = 2835; // 72 dots per inch

void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// A 5- or 6-bit component widened to 8 bits: its top bits repeated below it, so full stays full.
uint8_t widen(uint32_t component, int bits) {
    return static_cast<uint8_t>(component << (8 - bits) | component >> (2 * bits - 8));
}

} // namespace

std::vector<uint8_t> encodeFrameBmp(const uint16_t* pixels, int32_t width, int32_t height) {
    const int32_t rowBytes = (width * BytesPerPixel + RowAlignment - 1) / RowAlignment * RowAlignment;
    const auto imageBytes = static_cast<uint32_t>(rowBytes) * static_cast<uint32_t>(height);
    std::vector<uint8_t> out;
    out.reserve(FileHeaderBytes + InfoHeaderBytes + imageBytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, FileHeaderBytes + InfoHeaderBytes + imageBytes);
    put32(out, 0);
    put32(out, FileHeaderBytes + InfoHeaderBytes);
    put32(out, InfoHeaderBytes);
    put32(out, static_cast<uint32_t>(width));
    put32(out, static_cast<uint32_t>(height)); // positive: rows bottom up
    put16(out, 1);                             // planes
    put16(out, BitsPerPixel);
    put32(out, 0); // uncompressed
    put32(out, imageBytes);
    put32(out, PixelsPerMetre);
    put32(out, PixelsPerMetre);
    put32(out, 0); // no palette
    put32(out, 0);
    for (int32_t y = height - 1; y >= 0; --y) {
        const uint16_t* row = pixels + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            const uint16_t p = row[x];
            out.push_back(widen(p & BlueMask, 5));
            out.push_back(widen((p & GreenMask) >> GreenShift, 6));
            out.push_back(widen((p & RedMask) >> RedShift, 5));
        }
        out.insert(out.end(), static_cast<size_t>(rowBytes - width * BytesPerPixel), 0);
    }
    return out;
}

bool writeFrameBmp(const char* path, const uint16_t* pixels, int32_t width, int32_t height) {
    if (path == nullptr || pixels == nullptr || width <= 0 || height <= 0) return false;
    const std::vector<uint8_t> bytes = encodeFrameBmp(pixels, width, height);
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

void dumpLastFrameIfAsked() {
    const char* path = std::getenv(DumpLastFrameVariable);
    if (path == nullptr || *path == '\0') return;
    writeFrameBmp(path, presentedFramePixels(), backBufferWidth(), backBufferHeight());
}
