// What the browser back end turns into the program's terms: RGB565 frames into canvas pixels, the page's
// key names into the desktop's scan codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/web/dom_keys.h"
#include "platform/web/rgba_frame.h"

namespace {

// Checks the two conversions of the browser back end against fixed values. Pixels are compared as
// the bytes they occupy in memory, through Rgba and bytesOf, first one by one and then as a whole
// frame; key names are compared with numeric scan codes.
struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

// Copies the bytes in memory order, so the tests require red to come first in memory whatever the
// machine's byte order.
Rgba bytesOf(uint32_t rgba) {
    Rgba out;
    std::memcpy(&out, &rgba, sizeof out);
    return out;
}

TEST(RgbaFrame, EachComponentIsWidenedByRepeatingItsTopBits) {
    struct Case {
        uint16_t pixel;
        Rgba rgba;
    };
    // In 0x8410 red is 16 of 31: 16 << 3 | 16 >> 2 = 132. Green is 32 of 63: 32 << 2 | 32 >> 4 =
    // 130. Repeating the top bits takes full scale to exactly 255.
    const Case cases[] = {
        {0x0000, {0, 0, 0, 255}},       {0xFFFF, {255, 255, 255, 255}}, {0xF800, {255, 0, 0, 255}},
        {0x07E0, {0, 255, 0, 255}},     {0x001F, {0, 0, 255, 255}},     {0x0800, {8, 0, 0, 255}},
        {0x0020, {0, 4, 0, 255}},       {0x0001, {0, 0, 8, 255}},       {0x8410, {132, 130, 132, 255}},
        {0x7BEF, {123, 125, 123, 255}},
    };
    for (const Case& c : cases) EXPECT_EQ(bytesOf(rgbaOfRgb565(c.pixel)), c.rgba) << std::hex << c.pixel;
}

TEST(RgbaFrame, AWholeFrameConvertsPixelByPixelInOrder) {
    std::vector<uint16_t> frame(640 * 480);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
    // One element more than the frame, as a guard against writing too far.
    std::vector<uint32_t> rgba(frame.size() + 1, 0xDEADBEEF);
    convertRgb565ToRgba(frame.data(), static_cast<int32_t>(frame.size()), rgba.data());
    for (size_t i = 0; i < frame.size(); ++i) ASSERT_EQ(rgba[i], rgbaOfRgb565(frame[i])) << i;
    EXPECT_EQ(rgba.back(), 0xDEADBEEFu); // nothing past the count
    // Every 5- and 6-bit value gives a distinct 8-bit one, so no two pixels merge on the canvas.
    std::vector<bool> seen(1 << 24);
    for (uint32_t p = 0; p < (1u << 16); ++p) {
        const Rgba c = bytesOf(rgbaOfRgb565(static_cast<uint16_t>(p)));
        // Alpha is left out of the key, so pixels have to differ in colour itself.
        const uint32_t key = uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
        ASSERT_FALSE(seen[key]) << p;
        seen[key] = true;
    }
}

TEST(DomKeys, KeysGiveTheirScanCodesAndUnknownNamesGiveNone) {
    struct Case {
        const char* code;
        int32_t scanCode;
    };
    // Names must match exactly, including case and trailing blanks; anything else gives 0.
    const Case cases[] = {
        {"Escape", 0x01},
        {"Digit1", 0x02},
        {"Digit0", 0x0B},
        {"KeyQ", 0x10},
        {"KeyA", 0x1E},
        {"KeyZ", 0x2C},
        {"Space", 0x39},
        {"Enter", 0x1C},
        {"F1", 0x3B},
        {"F12", 0x58},
        {"ArrowUp", 0xC8},
        {"ArrowDown", 0xD0},
        {"NumpadEnter", 0x9C},
        {"ControlRight", 0x9D},
        {"MetaLeft", 0xDB},
        {"escape", 0},
        {"Esc", 0},
        {"", 0},
        {"KeyA ", 0},
        {"Unidentified", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(scanCodeOfDomCode(c.code), c.scanCode) << c.code;
    // A null name is allowed and counts as unknown.
    EXPECT_EQ(scanCodeOfDomCode(nullptr), 0);
}

} // namespace
