// Reads the header fields and pixels of the embedded BMP files, independently of the display layer.
#pragma once
#include "assets/embedded_assets.h"
#include <cstdint>

struct BmpView {
    EmbeddedBytes bytes;

    uint32_t u32(size_t at) const {
        return uint32_t{bytes.data[at]} | uint32_t{bytes.data[at + 1]} << 8 |
               uint32_t{bytes.data[at + 2]} << 16 | uint32_t{bytes.data[at + 3]} << 24;
    }
    uint16_t u16(size_t at) const { return static_cast<uint16_t>(bytes.data[at] | bytes.data[at + 1] << 8); }
    uint32_t fileSize() const { return u32(2); }
    uint32_t pixelOffset() const { return u32(10); }
    uint32_t infoSize() const { return u32(14); }
    int32_t width() const { return static_cast<int32_t>(u32(18)); }
    int32_t height() const { return static_cast<int32_t>(u32(22)); }
    uint16_t planes() const { return u16(26); }
    uint16_t bitsPerPixel() const { return u16(28); }
    uint32_t compression() const { return u32(30); }
    uint32_t coloursUsed() const { return u32(46); }
    uint32_t rowBytes() const { return (static_cast<uint32_t>(width()) * bitsPerPixel() + 31) / 32 * 4; }

    // The pixel at (x, y), y counted from the top, as 8-bit components.
    void rgb(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b) const {
        const size_t row = pixelOffset() + static_cast<size_t>(height() - 1 - y) * rowBytes();
        const uint8_t* p = bytes.data + row + static_cast<size_t>(x) * bitsPerPixel() / 8;
        if (bitsPerPixel() == 8) p = bytes.data + 54 + size_t{*p} * 4;
        if (bitsPerPixel() == 16) {
            const uint16_t v = static_cast<uint16_t>(p[0] | p[1] << 8);
            r = static_cast<uint8_t>((v >> 10 & 31) << 3);
            g = static_cast<uint8_t>((v >> 5 & 31) << 3);
            b = static_cast<uint8_t>((v & 31) << 3);
            return;
        }
        b = p[0];
        g = p[1];
        r = p[2];
    }
    // The pixel as the screen's 5-6-5 value, each component keeping its top bits.
    uint16_t rgb565(int x, int y) const {
        uint8_t r, g, b;
        rgb(x, y, r, g, b);
        return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    }
};
