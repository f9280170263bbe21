/*
 * Checks that RGB565 frames become 24-bit BMP data without losing a colour level. A generated
 * frame is encoded and decoded back, and a tiny one is compared with bytes worked out by hand. The
 * file on disk is then held against the encoder's output in memory.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "display/bmp_image.h"
#include "intro/frame_dump.h"

namespace {

// Every 5- and 6-bit level somewhere, on a width whose rows need padding.
std::vector<uint16_t> levelsFrame(int32_t width, int32_t height) {
    std::vector<uint16_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const auto v = static_cast<uint32_t>(i);
        // 7 and 3 share no factor with 64 and 32, so green takes every level within 64 pixels and
        // blue within 32; pixel 10 gets red 10, green 70 % 64 = 6, blue 30.
        pixels[i] = static_cast<uint16_t>((v % 32) << 11 | (v * 7 % 64) << 5 | (v * 3 % 32));
    }
    return pixels;
}

TEST(FrameDump, AFileOfOurOwnThatDecodesToTheSamePixels) {
    const std::vector<uint16_t> pixels = levelsFrame(67, 5);
    const std::vector<uint8_t> bytes = encodeFrameBmp(pixels.data(), 67, 5);
    ASSERT_EQ(bytes.size(), 14u + 40 + 5 * 204) << "rows of 67 x 3 bytes padded to 204";
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[28], 24) << "bits per pixel";
    Rgb565Image decoded{};
    ASSERT_TRUE(decodeBmp(bytes.data(), bytes.size(), decoded));
    EXPECT_EQ(decoded.width, 67);
    EXPECT_EQ(decoded.height, 5);
    EXPECT_EQ(decoded.pixels, pixels);
}

TEST(FrameDump, FullComponentsStayFullAndTheBottomRowComesFirst) {
    const std::vector<uint16_t> pixels = {0xFFFF, 0x0000, 0xF800, 0x07E0}; // 2 x 2: white, black / red, green
    const std::vector<uint8_t> bytes = encodeFrameBmp(pixels.data(), 2, 2);
    // Pixels start after the 14-byte file header and the 40-byte info header.
    const size_t data = 54;
    // Bottom row first, blue-green-red: red then green, then (row padded to 8 bytes) white then black.
    const std::vector<uint8_t> expected = {0, 0, 255, 0, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + data, bytes.end()), expected);
}

TEST(FrameDump, WritesTheFileAndReportsOneThatCannotBeWritten) {
    const std::vector<uint16_t> pixels = levelsFrame(8, 4);
    const std::string path = testing::TempDir() + "frame_dump_" + std::to_string(getpid()) + ".bmp";
    ASSERT_TRUE(writeFrameBmp(path.c_str(), pixels.data(), 8, 4));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
    EXPECT_EQ(written, encodeFrameBmp(pixels.data(), 8, 4));
    std::remove(path.c_str());
    EXPECT_FALSE(writeFrameBmp("/no-such-directory/frame.bmp", pixels.data(), 8, 4));
    // The path was writable above, so only the null pixels can make this call fail.
    EXPECT_FALSE(writeFrameBmp(path.c_str(), nullptr, 8, 4));
}

} // namespace
