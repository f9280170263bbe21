// The kit's conversions in-process: text to message, pictures to keyed and quantised pixels, glyph sheets.
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "assets/generator/bmp_writer.h"
#include "assets/generator/scroll_text.h"
#include "assets/glyph_set.h"
#include "display/bmp_image.h"
#include "tools/quarn-kit/content_conversion.h"
#include "tools/quarn-kit/glyph_sheet.h"
#include "tools/quarn-kit/picture_conversion.h"
#include "tools/quarn-kit/picture_input.h"
#include "tools/quarn-kit/scroll_message.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TempDir {
    fs::path path = fs::temp_directory_path() / ("quarn-kit-" + std::to_string(getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
    std::string file(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(path / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return (path / name).string();
    }
};

// A PNG through libpng's own writer in the given format (grey, grey+alpha, RGBA, 16-bit linear, ...).
std::vector<uint8_t> encodePng(int width, int height, png_uint_32 format, const void* pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr));
    std::vector<uint8_t> bytes(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, nullptr));
    bytes.resize(size);
    return bytes;
}

std::set<std::tuple<int, int, int>> coloursOf(const RgbImage& image) {
    std::set<std::tuple<int, int, int>> colours;
    for (const Rgb& c : image.pixels) colours.insert({c.r, c.g, c.b});
    return colours;
}

TEST(ScrollMessage, FoldsCapitalsAndTurnsLineBreaksAndTabsIntoSpaces) {
    struct Case {
        std::string bytes, message;
    } cases[] = {
        {"Hello World", "hello world"},
        {"a\nb\r\nc\rd\te", "a b c d e"},                       // LF, CR LF and CR are one break each
        {"\xEF\xBB\xBFQuarn!", "quarn!"},                       // a leading byte-order mark is no character
        {" abcXYZ0189:'(),-.\"/!?", " abcxyz0189:'(),-.\"/!?"}, // every kind of glyph passes
        {"", ""},
    };
    for (const Case& c : cases) {
        const ScrollMessage read = readScrollMessage(c.bytes);
        EXPECT_EQ(read.error, "") << c.bytes;
        EXPECT_EQ(read.message, c.message) << c.bytes;
    }
}

TEST(ScrollMessage, ACharacterWithoutAGlyphOrABadByteIsPlacedByLineAndColumn) {
    struct Case {
        std::string bytes, error;
    } cases[] = {
        {"caf\xC3\xA9", "line 1, column 4: '\xC3\xA9' (U+00E9) has no glyph"},
        {"ok\nab @", "line 2, column 4: '@' (U+0040) has no glyph"},
        {"\xEF\xBB\xBF\ta\tb#", "line 1, column 5: '#' (U+0023) has no glyph"}, // a tab is one column
        {"one\r\ntwo\r\n#", "line 3, column 1: '#' (U+0023) has no glyph"},
        {"x\xF0\x9F\x98\x80", "line 1, column 2: '\xF0\x9F\x98\x80' (U+1F600) has no glyph"},
        {"ab\xFF", "line 1, column 3: the text is not UTF-8"},
        {"ab\xC3", "line 1, column 3: the text is not UTF-8"},       // cut short
        {"\xC0\xA0", "line 1, column 1: the text is not UTF-8"},     // overlong space
        {"\xED\xA0\x80", "line 1, column 1: the text is not UTF-8"}, // a surrogate
    };
    for (const Case& c : cases) {
        const ScrollMessage read = readScrollMessage(c.bytes);
        EXPECT_EQ(read.error.substr(0, c.error.size()), c.error) << read.error;
    }
    const ScrollMessage read = readScrollMessage(std::string("nul\0byte", 8));
    EXPECT_EQ(read.error.rfind("line 1, column 4: U+0000 has no glyph", 0), 0u) << read.error;
    EXPECT_NE(readScrollMessage("#").error.find("abcdefghijklmnopqrstuvwxyz0123456789:'(),-.\"/!?"),
              std::string::npos)
        << "the error lists the characters there are";
}

TEST(ScrollText, AnyGlyphMessageTakesTheFormAndALongerOneIsRefused) {
    const std::string text = formatScrollText("kit (2)!");
    ASSERT_EQ(text.size(), size_t{ScrollMessageLength + 1 + ScrollBlankLength + 1 + 1});
    EXPECT_EQ(text.substr(0, 8), "kit (2)!");
    EXPECT_EQ(text[8], ScrollMarker) << "the scroller starts over right after the message";
    EXPECT_EQ(text.find_first_not_of(' ', 9), text.size() - 2);
    EXPECT_EQ(text[text.size() - 2], ScrollMarker);
    EXPECT_EQ(text.back(), '\0');
    const std::string longest = formatScrollText(std::string(ScrollMessageLength, 'a'));
    EXPECT_EQ(longest.size(), text.size());
    EXPECT_EQ(longest[ScrollMessageLength], ScrollMarker);
    EXPECT_EQ(formatScrollText(std::string(ScrollMessageLength + 1, 'a')), "");
    EXPECT_EQ(formatScrollText("caps A"), "");
    EXPECT_EQ(formatScrollText("at @"), "");
}

TEST(PictureConversion, DarkPixelsBecomeTheKeyColourUpToTheThreshold) {
    RgbImage image = makeImage(5, 1);
    const Rgb below = Rgb{KeyThreshold - 1, KeyThreshold - 1, KeyThreshold - 1};
    image.pixels = {below, Rgb{KeyThreshold, 0, 0}, Rgb{0, 0, KeyThreshold}, Rgb{3, 2, 1}, Rgb{200, 100, 50}};
    keyDarkPixels(image);
    EXPECT_EQ(image.pixels[0], Rgb{});
    EXPECT_EQ(image.pixels[1], (Rgb{KeyThreshold, 0, 0}));
    EXPECT_EQ(image.pixels[2], (Rgb{0, 0, KeyThreshold}));
    EXPECT_EQ(image.pixels[3], Rgb{});
    EXPECT_EQ(image.pixels[4], (Rgb{200, 100, 50}));
}

TEST(PictureConversion, QuantisingKeepsFewColoursExactlyAndBringsManyDownTo256WithBlack) {
    RgbImage few = makeImage(67, 21);
    const Rgb stripes[] = {Rgb{}, Rgb{200, 30, 30}, Rgb{230, 200, 40}, Rgb{40, 60, 220}};
    for (int y = 0; y < few.height; ++y)
        for (int x = 0; x < few.width; ++x) pixelAt(few, x, y) = stripes[(x / 5 + y / 7) % 4];
    RgbImage quantised = few;
    std::string error;
    ASSERT_TRUE(quantisePalette(quantised, error)) << error;
    EXPECT_TRUE(quantised.pixels == few.pixels);

    RgbImage many = makeImage(128, 128); // 16 384 colours, none of them black
    for (int y = 0; y < many.height; ++y)
        for (int x = 0; x < many.width; ++x)
            pixelAt(many, x, y) = Rgb{static_cast<uint8_t>(x * 2 + 1), static_cast<uint8_t>(y * 2 + 1), 128};
    quantised = many;
    ASSERT_TRUE(quantisePalette(quantised, error)) << error;
    EXPECT_LE(coloursOf(quantised).size(), 256u);
    EXPECT_FALSE(encodeBmp8(quantised).empty()) << "black and the picture's colours fit one palette";
    int worst = 0;
    for (size_t i = 0; i < many.pixels.size(); ++i) {
        worst = std::max({worst, std::abs(many.pixels[i].r - quantised.pixels[i].r),
                          std::abs(many.pixels[i].g - quantised.pixels[i].g),
                          std::abs(many.pixels[i].b - quantised.pixels[i].b)});
    }
    EXPECT_LE(worst, 16) << "each pixel near its own colour";
}

TEST(PictureInput, ReadsPngOfEveryKindAndTheBmpsTheDisplayLoads) {
    const TempDir dir;
    const std::vector<uint8_t> grey = {0, 128, 255, 77};
    const std::vector<uint8_t> greyAlpha = {255, 255, 255, 0, 90, 255, 200, 255}; // transparent lies on black
    const std::vector<uint16_t> linear = {0, 65535, 32768, 65535, 65535, 65535, 0, 0, 0, 65535, 0, 65535};
    const std::vector<uint8_t> rgba = {10, 20, 30, 255, 200, 100, 50, 255, 1, 2, 3, 255, 255, 0, 255, 0};
    RgbImage source = makeImage(2, 2);
    source.pixels = {Rgb{248, 0, 0}, Rgb{0, 252, 0}, Rgb{0, 0, 248}, Rgb{248, 252, 248}};
    const std::vector<Rgb> primaries = {Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255}, Rgb{255, 255, 255}};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<Rgb> pixels;
    } cases[] = {
        {"grey.png",
         encodePng(2, 2, PNG_FORMAT_GRAY, grey.data()),
         {Rgb{0, 0, 0}, Rgb{128, 128, 128}, Rgb{255, 255, 255}, Rgb{77, 77, 77}}},
        {"grey-alpha.png",
         encodePng(2, 2, PNG_FORMAT_GA, greyAlpha.data()),
         {Rgb{255, 255, 255}, Rgb{0, 0, 0}, Rgb{90, 90, 90}, Rgb{200, 200, 200}}},
        {"rgba.png",
         encodePng(2, 2, PNG_FORMAT_RGBA, rgba.data()),
         {Rgb{10, 20, 30}, Rgb{200, 100, 50}, Rgb{1, 2, 3}, Rgb{0, 0, 0}}},
        // BMPs pass through the display's 16 bits; 5-5-5 green lacks the sixth bit.
        {"24.bmp", encodeBmp24(source), primaries},
        {"555.bmp",
         encodeBmp555(source, 0),
         {Rgb{255, 0, 0}, Rgb{0, 251, 0}, Rgb{0, 0, 255}, Rgb{255, 251, 255}}},
        {"8.bmp", encodeBmp8(source), primaries},
    };
    for (const Case& c : cases) {
        RgbImage image;
        std::string error;
        ASSERT_TRUE(readPicture(dir.file(c.name, c.bytes), image, error)) << c.name << ": " << error;
        ASSERT_EQ(image.width, 2) << c.name;
        ASSERT_EQ(image.height, 2) << c.name;
        for (size_t i = 0; i < c.pixels.size(); ++i)
            EXPECT_EQ(image.pixels[i], c.pixels[i]) << c.name << " " << i;
    }
    RgbImage wide;
    std::string error;
    ASSERT_TRUE(readPicture(dir.file("16bit.png", encodePng(2, 2, PNG_FORMAT_LINEAR_RGB, linear.data())),
                            wide, error))
        << error;
    EXPECT_EQ(wide.pixels[1], (Rgb{255, 255, 255}));
    EXPECT_EQ(wide.pixels[2], (Rgb{0, 0, 0}));
    EXPECT_EQ(wide.pixels[3], (Rgb{255, 0, 255}));
}

TEST(KitConversion, PicturesComeOutInTheFormatsTheDisplayLoadsWithDarkPixelsKeyed) {
    const TempDir dir;
    RgbImage title = makeImage(640, 169);
    for (int y = 0; y < title.height; ++y)
        for (int x = 0; x < title.width; ++x)
            pixelAt(title, x, y) = Rgb{static_cast<uint8_t>(x * 255 / 639), static_cast<uint8_t>(y), 90};
    pixelAt(title, 600, 100) = Rgb{15, 15, 15};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(convertTitle(dir.file("title.bmp", encodeBmp24(title)), bytes, error)) << error;
    EXPECT_EQ(bytes.size(), 216376u);
    EXPECT_EQ(bytes[28], 16) << "bits per pixel";
    Rgb565Image decoded{};
    ASSERT_TRUE(decodeBmp(bytes.data(), bytes.size(), decoded));
    EXPECT_EQ(decoded.pixels[100 * 640 + 600], 0) << "near-black keyed";
    EXPECT_NE(decoded.pixels[100 * 640 + 601], 0);

    RgbImage smoke = makeImage(64, 64);
    pixelAt(smoke, 32, 32) = Rgb{255, 240, 255};
    ASSERT_TRUE(convertSmoke(dir.file("smoke.bmp", encodeBmp24(smoke)), bytes, error)) << error;
    EXPECT_EQ(bytes.size(), 12342u);
    EXPECT_EQ(bytes[28], 24);

    RgbImage logo = makeImage(67, 21);
    for (int x = 0; x < 67; ++x) pixelAt(logo, x, 10) = Rgb{static_cast<uint8_t>(x * 3), 200, 255};
    pixelAt(logo, 30, 5) = Rgb{12, 14, 15};
    ASSERT_TRUE(convertLogo(dir.file("logo.bmp", encodeBmp24(logo)), bytes, error)) << error;
    EXPECT_EQ(bytes.size(), 2506u);
    EXPECT_EQ(bytes[28], 8);
    ASSERT_TRUE(decodeBmp(bytes.data(), bytes.size(), decoded));
    EXPECT_EQ(decoded.pixels[0], 0) << "background keyed";
    EXPECT_EQ(decoded.pixels[5 * 67 + 30], 0) << "near-black keyed";
    EXPECT_NE(decoded.pixels[10 * 67 + 0], 0)
        << "a dark red is no near-black while green and blue are bright";
}

TEST(GlyphSheet, TheTemplateOfTheCommittedGlyphsReadsBackAsTheSameGlyphs) {
    const std::vector<uint8_t> pack = readBytes(fs::path(QUARN_SOURCE_TREE) / "assets/data/glyphs.bin");
    RgbImage sheet;
    std::string error;
    ASSERT_TRUE(glyphTemplate(pack, sheet, error)) << error;
    EXPECT_EQ(sheet.width, 45 * GlyphWidth + 3 * WideGlyphWidth);
    EXPECT_EQ(sheet.height, GlyphHeight);
    EXPECT_NE(coloursOf(sheet).size(), 1u);

    const TempDir dir;
    std::vector<uint8_t> converted;
    RgbImage copy = sheet;
    ASSERT_TRUE(convertGlyphSheet(dir.file("sheet.bmp", encodeBmp24(copy)), converted, error)) << error;
    // Glyph by glyph the pixels the display loads match; only the palettes' order may differ.
    size_t a = 0, b = 0;
    for (int i = 0; i < GlyphSetSize; ++i) {
        Rgb565Image before{}, after{};
        const auto length = [](const std::vector<uint8_t>& p, size_t at) {
            return size_t{p[at + 2]} | size_t{p[at + 3]} << 8 | size_t{p[at + 4]} << 16;
        };
        ASSERT_TRUE(decodeBmp(pack.data() + a, length(pack, a), before)) << i;
        ASSERT_TRUE(decodeBmp(converted.data() + b, length(converted, b), after)) << i;
        EXPECT_EQ(after.width, isWideGlyph(GlyphSet[i]) ? WideGlyphWidth : GlyphWidth) << GlyphSet[i];
        EXPECT_TRUE(before.pixels == after.pixels) << "glyph '" << GlyphSet[i] << "'";
        a += length(pack, a), b += length(converted, b);
    }
    EXPECT_EQ(b, converted.size());
}

} // namespace
