// The kit's conversions in-process: text to message, pictures to keyed and quantised pixels, glyph sheets.
#include <gtest/gtest.h>
#include <png.h>
#include <stb_image_write.h>
#include <zlib.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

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
#include "display/pixel_format.h"
#include "tests/support/xm_builder.h"
#include "tools/quarn-kit/content_conversion.h"
#include "tools/quarn-kit/executable_install.h"
#include "tools/quarn-kit/glyph_charset.h"
#include "tools/quarn-kit/glyph_sheet.h"
#include "tools/quarn-kit/intro_name.h"
#include "tools/quarn-kit/module_check.h"
#include "tools/quarn-kit/picture_conversion.h"
#include "tools/quarn-kit/picture_input.h"
#include "tools/quarn-kit/scroll_message.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary; one that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder of this process's own, deleted with its contents when the object goes. The name holds
// only the process number, so two objects alive at once would share the folder and the first to go
// would delete it for the other: each test holds a single one.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("quarn-kit-" + std::to_string(getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
    // Writes the bytes and returns the full path. The stream is a temporary that closes at the end
    // of its statement, so the file is complete before the path is handed out.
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
    // A first call with no buffer only works out the size, the second writes; the final resize
    // drops what the second did not use. The zero row stride asks for rows packed without padding.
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

// A CR LF pair must give one space, not two: the ten bytes of the second case come out as nine
// characters. The last case fixes that an empty text is an empty message with no error.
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
        EXPECT_TRUE(read.errors.empty()) << c.bytes;
        EXPECT_EQ(read.message, c.message) << c.bytes;
    }
}

// Columns count characters, not bytes: the accented letter of the first case takes bytes 4 and 5
// but is column 4. A byte-order mark counts for nothing, so a tab, a, tab and b put the # in
// column 5. Malformed UTF-8 is placed at its first byte, and each case must give exactly one
// error.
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
        ASSERT_EQ(read.errors.size(), 1u) << c.bytes;
        EXPECT_EQ(read.errors[0].substr(0, c.error.size()), c.error) << read.errors[0];
    }
    // The length is given because the literal holds a zero byte, at which a plain conversion would
    // stop. This character is told by its code alone, without quotes.
    const ScrollMessage read = readScrollMessage(std::string("nul\0byte", 8));
    ASSERT_EQ(read.errors.size(), 1u);
    EXPECT_EQ(read.errors[0].rfind("line 1, column 4: U+0000 has no glyph", 0), 0u) << read.errors[0];
    const std::string missing = readScrollMessage("#").errors.at(0);
    EXPECT_NE(missing.find("abcdefghijklmnopqrstuvwxyz0123456789:'(),-.\"/!?"), std::string::npos)
        << "the error lists the characters there are";
    EXPECT_NE(missing.find("--glyphs with --charset adds glyphs"), std::string::npos) << missing;
}

TEST(ScrollMessage, EveryCharacterWithoutAGlyphIsToldOnceAtItsFirstPlace) {
    const ScrollMessage read = readScrollMessage("Z\xC3\xBCrich #1 \xE2\x82\xAC #2\nSe\xC3\xB1or $");
    ASSERT_EQ(read.errors.size(), 5u);
    EXPECT_EQ(read.errors[4].rfind("line 2, column 7: '$' (U+0024)", 0), 0u) << read.errors[4];
    EXPECT_EQ(read.errors[0].rfind("line 1, column 2: '\xC3\xBC' (U+00FC) has no glyph", 0), 0u)
        << read.errors[0];
    EXPECT_EQ(read.errors[1].rfind("line 1, column 8: '#' (U+0023)", 0), 0u) << read.errors[1];
    EXPECT_EQ(read.errors[2].rfind("line 1, column 11: '\xE2\x82\xAC' (U+20AC)", 0), 0u) << read.errors[2];
    EXPECT_EQ(read.errors[3].rfind("line 2, column 3: '\xC3\xB1' (U+00F1)", 0), 0u) << read.errors[3];
}

// Every accepted message gives one fixed length: message, marker, blanks, second marker and a
// closing zero byte. A shorter message puts its marker right behind itself and has spaces up to
// the second marker. An empty result is the refusal: for one character too many, for a capital,
// since folding is readScrollMessage's work, and for the marker character inside a message.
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

// A pixel is keyed only when all three channels lie below the threshold; one channel at the
// threshold keeps it, as in the second and third pixel.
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
    // Steps of two give 128 values each for red and green, so no two pixels share a colour, and
    // the + 1 keeps both channels from reaching zero.
    for (int y = 0; y < many.height; ++y)
        for (int x = 0; x < many.width; ++x)
            pixelAt(many, x, y) = Rgb{static_cast<uint8_t>(x * 2 + 1), static_cast<uint8_t>(y * 2 + 1), 128};
    quantised = many;
    ASSERT_TRUE(quantisePalette(quantised, error)) << error;
    EXPECT_LE(coloursOf(quantised).size(), 256u);
    // A palette of 256 colours without black would need a 257th entry, so the reduction has to
    // leave room for it.
    EXPECT_FALSE(encodeBmp8(quantised).empty()) << "black and the picture's colours fit one palette";
    // The largest error in any single channel. 256 colours spread as 16 by 16 over the red and
    // green plane would leave cells about 16 wide, so the bound is attainable.
    int worst = 0;
    for (size_t i = 0; i < many.pixels.size(); ++i) {
        worst = std::max({worst, std::abs(many.pixels[i].r - quantised.pixels[i].r),
                          std::abs(many.pixels[i].g - quantised.pixels[i].g),
                          std::abs(many.pixels[i].b - quantised.pixels[i].b)});
    }
    EXPECT_LE(worst, 16) << "each pixel near its own colour";
}

// Any size goes: the reader alone is under test.
bool readAnySize(const std::string& path, RgbImage& image, std::string& error) {
    return readPicture(
        path, size_t{1} << 20, [](int, int) { return std::string(); }, image, error);
}

// Appends the low bytes of value, least significant first, as BMP stores numbers: put(out, 2835,
// 4) appends 0x13, 0x0B, 0, 0.
void put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The test cases fill this by position, so the order of the fields is part of every case: width,
// height, bits, compression, header size, palette, masks. The palette and the masks may stay
// empty.
struct BmpLayout {
    int width, height; // a negative height: rows top down
    int bits;
    uint32_t compression; // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    uint32_t infoSize;    // 12 (OS/2), 40, or 124 (version 5, as ImageMagick writes it)
    std::vector<Rgb> palette;
    std::vector<uint32_t> masks; // red, green, blue, alpha for bit fields and version 5
};

// A BMP file as the painting programs write one, around pixel data given as it is stored.
std::vector<uint8_t> bmpFile(const BmpLayout& layout, const std::vector<uint8_t>& data) {
    // An info size of 12 marks the OS/2 header, which has 16-bit sizes, no compression field and
    // palette entries of 3 bytes in place of 4.
    const bool core = layout.infoSize == 12;
    // The OS/2 header counts no colours: its palette always has an entry for every pixel value.
    std::vector<Rgb> palette = layout.palette;
    // The entries added are black: 4 colours at 8 bits grow to 256 entries, 768 bytes.
    if (core && !palette.empty()) palette.resize(size_t{1} << layout.bits);
    const uint32_t paletteBytes = static_cast<uint32_t>(palette.size()) * (core ? 3 : 4);
    // With the 40-byte header the three masks follow it as 12 extra bytes; the 124-byte header
    // holds its masks inside and needs none.
    const uint32_t maskBytes = layout.compression == 3 && layout.infoSize == 40 ? 12 : 0;
    // Where the pixels start, counted from the first byte of the file: 14 + 40 + 16 = 70 with the
    // 40-byte header and 4 palette colours, 14 + 12 + 768 = 794 with the OS/2 header and 256
    // entries. It must match the bytes written below, or a reader takes palette for pixels.
    const uint32_t offset = 14 + layout.infoSize + maskBytes + paletteBytes;
    std::vector<uint8_t> out = {'B', 'M'};
    put(out, offset + static_cast<uint32_t>(data.size()), 4);
    put(out, 0, 4);
    put(out, offset, 4);
    put(out, layout.infoSize, 4);
    if (core) {
        put(out, static_cast<uint32_t>(layout.width), 2);
        put(out, static_cast<uint32_t>(layout.height), 2);
        put(out, 1, 2);
        put(out, static_cast<uint32_t>(layout.bits), 2);
    } else {
        put(out, static_cast<uint32_t>(layout.width), 4);
        // A negative height goes in as two's complement: -2 becomes 0xFFFFFFFE, which marks rows
        // stored top down.
        put(out, static_cast<uint32_t>(layout.height), 4);
        put(out, 1, 2);
        put(out, static_cast<uint32_t>(layout.bits), 2);
        put(out, layout.compression, 4);
        put(out, static_cast<uint32_t>(data.size()), 4);
        put(out, 2835, 4);
        put(out, 2835, 4);
        put(out, static_cast<uint32_t>(layout.palette.size()), 4);
        put(out, 0, 4);
        if (layout.infoSize > 40) {
            for (size_t i = 0; i < 4; ++i) put(out, i < layout.masks.size() ? layout.masks[i] : 0, 4);
            out.push_back('B'), out.push_back('G'), out.push_back('R'), out.push_back('s'); // sRGB
            out.resize(14 + layout.infoSize, 0);
        } else {
            for (size_t i = 0; i < layout.masks.size() && maskBytes; ++i) put(out, layout.masks[i], 4);
        }
    }
    // Entries are stored blue, green, red; the fourth byte of the longer form is reserved and
    // zero.
    for (const Rgb& c : palette) {
        out.push_back(c.b), out.push_back(c.g), out.push_back(c.r);
        if (!core) out.push_back(0);
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A JPEG through stb's writer.
std::vector<uint8_t> encodeJpeg(const RgbImage& image) {
    std::vector<uint8_t> rgb, out;
    for (const Rgb& c : image.pixels) rgb.insert(rgb.end(), {c.r, c.g, c.b});
    // stb hands over the file in pieces through this callback, so each piece is appended at the
    // end. The lambda captures nothing, as it has to convert to a plain function pointer; the
    // vector comes in through context.
    const auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(context);
        bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    EXPECT_TRUE(stbi_write_jpg_to_func(append, &out, image.width, image.height, 3, rgb.data(), 100));
    return out;
}

// Writes small pictures in each format, reads them through readAnySize and compares the pixels,
// top row first. The palette BMPs except the 1-bit one hold the same picture in different
// encodings, so a wrong row order, padding or run length shows at once.
TEST(PictureInput, ReadsPngOfEveryKindJpegAndBmpOfEveryCommonKind) {
    const TempDir dir;
    const std::vector<uint8_t> grey = {0, 128, 255, 77};
    const std::vector<uint8_t> greyAlpha = {255, 255, 255, 0, 90, 255, 200, 255}; // transparent lies on black
    const std::vector<uint16_t> linear = {0, 65535, 32768, 65535, 65535, 65535, 0, 0, 0, 65535, 0, 65535};
    const std::vector<uint8_t> rgba = {10, 20, 30, 255, 200, 100, 50, 255, 1, 2, 3, 255, 255, 0, 255, 0};
    RgbImage source = makeImage(2, 2);
    source.pixels = {Rgb{248, 0, 0}, Rgb{0, 252, 0}, Rgb{0, 0, 248}, Rgb{248, 252, 248}};
    // The BMPs hold a 4 x 2 picture of palette colours: top row 1 2 3 0, bottom row 3 3 1 1.
    const Rgb black{}, red{200, 30, 30}, green{40, 220, 60}, blue{20, 40, 250}, white{255, 255, 255};
    const std::vector<Rgb> palette = {black, red, green, blue};
    const std::vector<Rgb> shown = {red, green, blue, black, blue, blue, red, red};
    const std::vector<Rgb> full = {Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255}, black,
                                   Rgb{0, 0, 255}, Rgb{0, 0, 255}, Rgb{255, 0, 0}, Rgb{255, 0, 0}};
    // The same picture at 16 and 32 bits per pixel, rows bottom up, from a pixel's stored value.
    const auto direct = [&](int bits, const std::vector<uint32_t>& values) {
        std::vector<uint8_t> data;
        // The bottom row goes first. Each row is padded to a multiple of 4 bytes; testing the
        // whole length works because every earlier row already ends on such a boundary.
        for (int row : {1, 0}) {
            for (int x = 0; x < 4; ++x) put(data, values[row * 4 + x], bits / 8);
            while (data.size() % 4) data.push_back(0);
        }
        return data;
    };
    const uint32_t r565 = 0xF800, g565 = 0x07E0, b565 = 0x001F;
    const uint32_t r32 = 0x00FF0000, g32 = 0x0000FF00, b32 = 0x000000FF, a32 = 0xFF000000;
    // The stored bytes can be traced by hand. In the 1-bit case 0x30 is 0011, the bottom row black
    // black white white, and 0xA0 is 1010, the top row. In the RLE cases each pair is a count and
    // a value, 0 0 ends a row and 0 1 ends the picture. In the 32-bit alpha case green at alpha
    // 0x80 comes out as 128, and pixels with alpha 0 come out black.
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
        {"24.bmp", encodeBmp24(source), source.pixels},
        {"8.bmp", encodeBmp8(source), source.pixels},
        {"1-bit.bmp",
         bmpFile({4, 2, 1, 0, 40, {black, white}, {}}, {0x30, 0, 0, 0, 0xA0, 0, 0, 0}),
         {white, black, white, black, black, black, white, white}},
        {"4-bit.bmp", bmpFile({4, 2, 4, 0, 40, palette, {}}, {0x33, 0x11, 0, 0, 0x12, 0x30, 0, 0}), shown},
        {"8-bit.bmp", bmpFile({4, 2, 8, 0, 40, palette, {}}, {3, 3, 1, 1, 1, 2, 3, 0}), shown},
        {"rle8.bmp", bmpFile({4, 2, 8, 1, 40, palette, {}}, {2, 3, 2, 1, 0, 0, 1, 1, 1, 2, 1, 3, 1, 0, 0, 1}),
         shown},
        {"rle4.bmp", bmpFile({4, 2, 4, 2, 40, palette, {}}, {2, 0x33, 2, 0x11, 0, 0, 2, 0x12, 2, 0x30, 0, 1}),
         shown},
        {"os2.bmp", bmpFile({4, 2, 8, 0, 12, palette, {}}, {3, 3, 1, 1, 1, 2, 3, 0}), shown},
        {"565.bmp",
         bmpFile({4, 2, 16, 3, 40, {}, {r565, g565, b565}},
                 direct(16, {r565, r565 | b565, b565, 0, b565, b565, r565, r565})),
         {Rgb{255, 0, 0}, Rgb{255, 0, 255}, Rgb{0, 0, 255}, black, Rgb{0, 0, 255}, Rgb{0, 0, 255},
          Rgb{255, 0, 0}, Rgb{255, 0, 0}}},
        {"32-bit.bmp", // the fourth byte unused and zero, as most programs leave it
         bmpFile({4, 2, 32, 0, 40, {}, {}}, direct(32, {r32, g32, b32, 0, b32, b32, r32, r32})), full},
        {"32-bit-alpha.bmp", // version 5 with an alpha mask, as ImageMagick writes it: transparency on black
         bmpFile({4, 2, 32, 3, 124, {}, {r32, g32, b32, a32}},
                 direct(32, {r32 | a32, g32 | 0x80000000, b32, a32, b32 | a32, b32 | a32, r32 | a32, r32})),
         {Rgb{255, 0, 0}, Rgb{0, 128, 0}, Rgb{0, 0, 0}, black, Rgb{0, 0, 255}, Rgb{0, 0, 255}, Rgb{255, 0, 0},
          black}},
        {"top-down.bmp", bmpFile({4, -2, 8, 0, 40, palette, {}}, {1, 2, 3, 0, 3, 3, 1, 1}), shown},
        {"one.gif", // 1 x 1, a two-colour palette of white and black, the pixel white
         {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 255, 255, 0,  0,
          0,   ',', 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 'D', 1,   0,   ';'},
         {white}},
    };
    for (const Case& c : cases) {
        RgbImage image;
        std::string error;
        ASSERT_TRUE(readAnySize(dir.file(c.name, c.bytes), image, error)) << c.name << ": " << error;
        ASSERT_EQ(image.width * image.height, static_cast<int>(c.pixels.size())) << c.name;
        for (size_t i = 0; i < c.pixels.size(); ++i)
            EXPECT_EQ(image.pixels[i], c.pixels[i]) << c.name << " " << i;
    }
    RgbImage wide;
    std::string error;
    // Linear samples pass through a transfer curve on their way to 8 bits. The ends of the range
    // come out as 0 and 255 in any case, so the first pixel, which holds the middle value 32768,
    // is left unchecked.
    ASSERT_TRUE(readAnySize(dir.file("16bit.png", encodePng(2, 2, PNG_FORMAT_LINEAR_RGB, linear.data())),
                            wide, error))
        << error;
    EXPECT_EQ(wide.pixels[1], (Rgb{255, 255, 255}));
    EXPECT_EQ(wide.pixels[2], (Rgb{0, 0, 0}));
    EXPECT_EQ(wide.pixels[3], (Rgb{255, 0, 255}));

    // JPEG is lossy: flat blocks come back near their colour.
    RgbImage blocks = makeImage(16, 16);
    // The four 8 x 8 quadrants line up with JPEG's own blocks, so no 8 x 8 block of brightness
    // mixes the two colours and the error stays small.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) pixelAt(blocks, x, y) = (x < 8) == (y < 8) ? red : blue;
    RgbImage jpeg;
    ASSERT_TRUE(readAnySize(dir.file("photo.jpg", encodeJpeg(blocks)), jpeg, error)) << error;
    ASSERT_EQ(jpeg.width, 16);
    int worst = 0;
    for (size_t i = 0; i < blocks.pixels.size(); ++i)
        worst = std::max({worst, std::abs(jpeg.pixels[i].r - blocks.pixels[i].r),
                          std::abs(jpeg.pixels[i].g - blocks.pixels[i].g),
                          std::abs(jpeg.pixels[i].b - blocks.pixels[i].b)});
    EXPECT_LE(worst, 24);
}

// PNG numbers are stored most significant byte first, unlike those of put. The length counts the
// data only, while the checksum covers the four type letters and the data but not the length. With
// a wrong checksum a file could be refused for that and not for what the test is about.
void pngChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(data.size() >> shift));
    std::vector<uint8_t> chunk(type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    const uLong crc = crc32(0, chunk.data(), static_cast<uInt>(chunk.size()));
    png.insert(png.end(), chunk.begin(), chunk.end());
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(crc >> shift));
}

// A PNG of the given size whose header is whole and whose pixels stop right after they start.
std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<uint8_t>(v >> shift));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    pngChunk(png, "IHDR", header);
    // These two bytes are the start of a zlib stream with nothing behind it, so the size can be
    // read but no pixel can be decoded.
    pngChunk(png, "IDAT", {0x78, 0x9C});
    return png;
}

// Passing means the complaint is about the size and not about damage, so the size was looked at
// first. In the JPEG 8000 appears as the bytes 0x1F 0x40, height then width.
TEST(PictureInput, TheSizeIsCheckedFromTheHeaderBeforeAnyPixelIsDecoded) {
    const TempDir dir;
    // Each header promises 8000 x 8000 pixels and holds none: a decoder would call it damaged.
    // The JPEG's frame header, then the scan header, where a reader learns the size, and no scan.
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0, 17,   8,    0x1F, 0x40, 0x1F, 0x40, 3,  1,
                                       0x11, 0,    2,    0x11, 0, 3,    0x11, 0,    0xFF, 0xDA, 0,    12, 3,
                                       1,    0,    2,    0x11, 3, 0x11, 0,    0x3F, 0,    0xFF, 0xD9};
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"huge.png", pngHeaderOnly(8000, 8000)},
        {"huge.bmp", bmpFile({8000, 8000, 24, 0, 40, {}, {}}, {})},
        {"huge.jpg", jpeg},
    };
    for (const auto& [name, bytes] : cases) {
        std::vector<uint8_t> converted;
        std::string error;
        EXPECT_FALSE(convertTitle(dir.file(name, bytes), converted, error)) << name;
        EXPECT_NE(error.find("is 8000 x 8000 pixels; it must be 640 x 169"), std::string::npos) << error;
    }
}

// A picture whose file ends before its last rows is refused, whichever format it is: no intro shows a
// logo half black.
TEST(PictureInput, APictureCutShortIsRefused) {
    const TempDir dir;
    RgbImage logo = makeImage(67, 21);
    for (int y = 0; y < logo.height; ++y)
        for (int x = 0; x < logo.width; ++x)
            pixelAt(logo, x, y) = Rgb{static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 12),
                                      static_cast<uint8_t>((x * y) % 256)};
    std::vector<uint8_t> rgb;
    for (const Rgb& c : logo.pixels) rgb.insert(rgb.end(), {c.r, c.g, c.b});
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"logo.png", encodePng(67, 21, PNG_FORMAT_RGB, rgb.data())},
        {"logo.bmp", encodeBmp24(logo)},
        {"logo.jpg", encodeJpeg(logo)},
    };
    for (const auto& [name, whole] : cases) {
        std::vector<uint8_t> converted;
        std::string error;
        // The whole file must convert first, so that the refusal below can only come from the cut.
        EXPECT_TRUE(convertLogo(dir.file(name, whole), converted, error)) << name << ": " << error;
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
        EXPECT_FALSE(convertLogo(dir.file(name, cut), converted, error)) << name;
        EXPECT_NE(error.find(std::string(name) + ": "), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// A small PNG whose text chunk declares 2 GiB is refused with the memory its file needs, not what it
// declares: read in a child whose address space is far below 2 GiB.
TEST(PictureInput, AChunkDeclaringGigabytesIsRefusedWithinTheFilesOwnMemory) {
    const TempDir dir;
    std::vector<uint8_t> png = pngHeaderOnly(640, 169);
    // The IDAT chunk is 14 bytes: 4 of length, 4 of type, 2 of data and 4 of checksum.
    png.resize(png.size() - 14); // without its IDAT
    // As a big-endian length this is 2 147 483 632, only 16 below 2 GiB, while the file ends after
    // 15 000 bytes of it.
    for (uint8_t b : {0x7F, 0xFF, 0xFF, 0xF0}) png.push_back(b);
    png.insert(png.end(), {'t', 'E', 'X', 't'});
    png.resize(png.size() + 15000, 'x');
    const std::string path = dir.file("text.png", png);
    // The limit set below lowers the hard bound too, which an ordinary process cannot raise again,
    // so it is set in a child and the tests after this one keep their memory.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__) // its shadow memory alone is past any such bound: the refusal is still told
        const rlimit space{size_t{768} << 20, size_t{768} << 20};
        setrlimit(RLIMIT_AS, &space);
#endif
        std::vector<uint8_t> converted;
        std::string error;
        const bool read = convertTitle(path, converted, error);
        // The child reports by exit status alone, since a failed EXPECT in it would not reach the
        // parent. _exit leaves at once, without running the rest of the suite a second time or
        // flushing the parent's buffered output twice.
        _exit(!read && error.find("damaged PNG") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WIFEXITED is false for a child killed by a signal, so a crash counts as a failure and not as
    // a refusal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(PictureInput, AFormatNotReadGetsTheConvertCommandThatMakesOneAndAnEndlessFileItsLimit) {
    const TempDir dir;
    // The folder with its opening shell quote; the command in each case goes on from there and
    // closes the quote.
    const std::string at = "'" + dir.path.string() + "/";
    const struct {
        const char* name;
        std::string bytes;
        std::string says;
        std::string command; // the folder's part of the paths left out
    } cases[] = {
        {"logo.gif", "GIF89a\x43\x00\x15\x00", "a GIF that cannot be read", "logo.gif' " + at + "logo.png'"},
        {"logo.tiff", std::string("II*\0\x08\0\0\0", 8), "a TIFF picture", "logo.tiff' " + at + "logo.png'"},
        {"logo.webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "a WebP picture",
         "logo.webp' " + at + "logo.png'"},
        {"it's a logo", "plain words", "neither a PNG, a JPEG, a BMP nor a GIF picture",
         "it'\\''s a logo' " + at + "it'\\''s a logo.png'"},
    };
    // A file name that holds a quote is the hard case: inside single quotes it has to be written
    // as quote, backslash, quote, quote, or the suggested command would break apart in a shell.
    // That name has no extension, so .png is added to it rather than put in place of one.
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        std::vector<uint8_t> converted;
        std::string error;
        EXPECT_FALSE(convertLogo(path, converted, error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(error.find("`convert " + at + c.command + "` makes a PNG of it that is read"),
                  std::string::npos)
            << error;
    }
    // A BMP kind no reader takes (a JPEG inside a BMP) is told the same way.
    std::vector<uint8_t> converted;
    std::string error;
    EXPECT_FALSE(convertLogo(dir.file("inner.bmp", bmpFile({67, 21, 0, 4, 40, {}, {}}, {0xFF, 0xD8})),
                             converted, error));
    EXPECT_NE(error.find("a BMP that cannot be read"), std::string::npos) << error;
    EXPECT_NE(error.find("`convert " + at + "inner.bmp' " + at + "inner.png'` makes a PNG"),
              std::string::npos)
        << error;
    // A device that never ends stands for a file too large; the call returns only if reading stops
    // at a limit.
    EXPECT_FALSE(convertTitle("/dev/zero", converted, error));
    EXPECT_EQ(error,
              "/dev/zero is larger than 1 913 856 bytes: more than any picture of the size wanted needs");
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
    // The pixels alone take 640 * 169 * 2 = 216 320 bytes, which leaves 56 for the headers. Byte
    // 28 of a BMP is the low byte of its bits per pixel.
    EXPECT_EQ(bytes.size(), 216376u);
    EXPECT_EQ(bytes[28], 16) << "bits per pixel";
    Rgb565Image decoded{};
    ASSERT_TRUE(decodeBmp(bytes.data(), bytes.size(), decoded));
    EXPECT_EQ(decoded.pixels[100 * 640 + 600], 0) << "near-black keyed";
    EXPECT_NE(decoded.pixels[100 * 640 + 601], 0);

    RgbImage smoke = makeImage(64, 64);
    pixelAt(smoke, 32, 32) = Rgb{255, 240, 255};
    ASSERT_TRUE(convertSmoke(dir.file("smoke.bmp", encodeBmp24(smoke)), bytes, error)) << error;
    // 54 bytes of headers and 64 * 64 * 3 = 12 288 of pixels, with no row padding since 192
    // divides by 4.
    EXPECT_EQ(bytes.size(), 12342u);
    EXPECT_EQ(bytes[28], 24);

    RgbImage logo = makeImage(67, 21);
    // At x = 0 the red is 0 too, yet green 200 and blue 255 must save the pixel from being keyed.
    for (int x = 0; x < 67; ++x) pixelAt(logo, x, 10) = Rgb{static_cast<uint8_t>(x * 3), 200, 255};
    pixelAt(logo, 30, 5) = Rgb{12, 14, 15};
    ASSERT_TRUE(convertLogo(dir.file("logo.bmp", encodeBmp24(logo)), bytes, error)) << error;
    // Rows of 67 pixels are padded to 68 bytes: 54 for the headers, 256 * 4 = 1024 for the palette
    // and 68 * 21 = 1428 for the rows.
    EXPECT_EQ(bytes.size(), 2506u);
    EXPECT_EQ(bytes[28], 8);
    ASSERT_TRUE(decodeBmp(bytes.data(), bytes.size(), decoded));
    EXPECT_EQ(decoded.pixels[0], 0) << "background keyed";
    EXPECT_EQ(decoded.pixels[5 * 67 + 30], 0) << "near-black keyed";
    EXPECT_NE(decoded.pixels[10 * 67 + 0], 0)
        << "a dark red is no near-black while green and blue are bright";
}

// Goes round once: the committed pack becomes a sheet, the sheet becomes a pack again, and both
// packs are decoded glyph by glyph. With glyphs 17 and 18 wide the sheet is 45 * 17 + 3 * 18 = 819
// pixels across.
TEST(GlyphSheet, TheTemplateOfTheCommittedGlyphsReadsBackAsTheSameGlyphs) {
    const std::vector<uint8_t> pack = readBytes(fs::path(QUARN_SOURCE_TREE) / "assets/data/glyphs.bin");
    RgbImage sheet;
    std::string error;
    ASSERT_TRUE(glyphTemplate(pack, 0, sheet, error)) << error;
    EXPECT_EQ(sheet.width, 45 * GlyphWidth + 3 * WideGlyphWidth);
    EXPECT_EQ(sheet.height, GlyphHeight);
    EXPECT_NE(coloursOf(sheet).size(), 1u);

    const TempDir dir;
    std::vector<uint8_t> converted;
    RgbImage copy = sheet;
    ASSERT_TRUE(
        convertGlyphSheet(dir.file("sheet.bmp", encodeBmp24(copy)), glyphSetCharacters(), converted, error))
        << error;
    // Glyph by glyph the pixels the display loads match; only the palettes' order may differ.
    size_t a = 0, b = 0;
    for (int i = 0; i < GlyphSetSize; ++i) {
        Rgb565Image before{}, after{};
        // Each glyph is a whole BMP file and the pack is these files end to end. The way to the
        // next one is the file size that a BMP keeps from byte 2 on, lowest byte first; the three
        // bytes read here are enough for sizes below 16 MiB.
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

namespace {

const std::string Glyphs48(GlyphSet, GlyphSetSize);
// Among these eight is the @ that also marks the end of the scroll text, so it cannot keep its own
// code.
const std::string Extras = "&+*#@=;%";

// Printable ASCII from ! to ~ is 94 characters. Of the 48 glyph characters all but the space lie
// in that range, so 94 - 47 = 47 remain, one below the limit of 48.
std::string EveryOtherPrintable() {
    std::string others;
    for (char c = '!'; c <= '~'; ++c)
        if (Glyphs48.find(c) == std::string::npos) others += c;
    return others;
}

// The characters a --charset text adds, failing the test when it is refused.
GlyphCharacters charsetOf(const std::string& text) {
    GlyphCharacters characters;
    EXPECT_EQ(readCharset(text, characters), "") << text;
    return characters;
}

std::string beyondLatin1(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += utf8Of(static_cast<char32_t>(0x0400 + i)); // Cyrillic
    return text;
}

// The counts in the table are of the characters accepted even where the text is refused: & + &
// keeps two, and 49 times # keeps one although the text is too long. Errors are compared by a
// part, since the message may hold more around it.
TEST(GlyphCharset, AddsUpToFortyEightPrintableUtf8CharactersOnceAndNamesEachOneItRefuses) {
    const struct {
        std::string charset;
        size_t added;
        std::string error;
    } cases[] = {
        {Extras, Extras.size(), ""},
        {Glyphs48 + Extras, Extras.size(), ""}, // the 48 may still come first
        {"", 0, ""},
        {EveryOtherPrintable(), EveryOtherPrintable().size(), ""}, // capitals get glyphs of their own
        {"\xC3\xBC\xC3\xB1\xC3\x9C\xC3\x9F\xC2\xA9", 5, ""},       // ü ñ Ü ß ©
        {beyondLatin1(31), 31, ""},
        {beyondLatin1(32), 31, "names '\xD0\x9F' (U+041F) past the 31 characters beyond Latin-1"},
        {"&+&", 2, "names '&' (U+0026) twice"},
        {"x", 0, "names 'x' (U+0078), one of the 48 glyph characters: it adds to them"},
        {"#\t", 1, "names U+0009 is a space or a control character"},
        {"\xC2\x85", 0, "names U+0085 is a control character"},
        {"ab\xFF", 0, "is not UTF-8"},
        {std::string(49, '#'), 1, "names 49 characters after the 48; at most 48"},
    };
    for (const auto& c : cases) {
        GlyphCharacters characters;
        const std::string error = readCharset(c.charset, characters);
        if (c.error.empty())
            EXPECT_EQ(error, "") << c.charset;
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << c.charset << ": " << error;
        EXPECT_EQ(characters.size(), GlyphSetSize + c.added) << c.charset << ": the valid ones stay";
    }
    // The codes: ASCII and Latin-1 their own, '@' and characters beyond Latin-1 the free ones between.
    const std::vector<uint8_t> codes = extraGlyphCodes(charsetOf("@\xC3\xBC\xD0\x80#\xD0\x81"));
    EXPECT_EQ(codes, (std::vector<uint8_t>{0x80, 0xFC, 0x81, '#', 0x82}));
}

TEST(GlyphCharset, ASheetOfExtraCellsIsCutInTheUsualLayoutOrInCellsOfOneWidth) {
    // 48 + 8 = 56 cells. The usual layout is 819 pixels for the 48 and 8 * 17 = 136 for the
    // extras, 955 in all.
    const int cells = GlyphSetSize + static_cast<int>(Extras.size());
    const int usual = 45 * GlyphWidth + 3 * WideGlyphWidth + static_cast<int>(Extras.size()) * GlyphWidth;
    EXPECT_EQ(glyphSheetWidth(cells), usual);
    // 955 divided by 56 leaves a remainder of 3, so the usual width cannot be taken for cells of
    // one width; 1120 and 672 are 56 cells of 20 and of 12.
    for (const int width : {usual, cells * 20, cells * 12}) {
        RgbImage sheet = makeImage(width, GlyphHeight);
        std::vector<RgbImage> glyphs;
        std::string error;
        ASSERT_TRUE(splitGlyphSheet(sheet, cells, glyphs, error)) << width << ": " << error;
        ASSERT_EQ(static_cast<int>(glyphs.size()), cells);
        int total = 0;
        for (const RgbImage& glyph : glyphs) total += glyph.width;
        EXPECT_EQ(total, width);
        EXPECT_EQ(glyphs.back().width, width == usual ? GlyphWidth : width / cells);
    }
    const std::string wrong = glyphSheetSizeError(usual + 1, GlyphHeight, cells);
    EXPECT_NE(wrong.find("it must be " + std::to_string(usual) +
                         " x 22 (the 48 glyphs, then 8 cells 17 wide) or 56 "
                         "cells of one width side by side, 22 high"),
              std::string::npos)
        << wrong;
    EXPECT_NE(glyphSheetSizeError(cells * (MaxGlyphCellWidth + 1), GlyphHeight, cells), "");
    EXPECT_NE(glyphSheetSizeError(usual, GlyphHeight + 1, cells), "");
}

TEST(GlyphCharset, TheTemplateHasRoomForTheExtrasAndReadsBackWithThemUnderTheirCodes) {
    const std::vector<uint8_t> pack = readBytes(fs::path(QUARN_SOURCE_TREE) / "assets/data/glyphs.bin");
    RgbImage sheet;
    std::string error;
    ASSERT_TRUE(glyphTemplate(pack, static_cast<int>(Extras.size()), sheet, error)) << error;
    EXPECT_EQ(sheet.width, glyphSheetWidth(GlyphSetSize + static_cast<int>(Extras.size())));
    // Paint the extra cells, as a group would.
    for (int x = glyphSheetWidth(); x < sheet.width; ++x)
        for (int y = 5; y < 15; ++y) pixelAt(sheet, x, y) = Rgb{250, 200, 20};
    const TempDir dir;
    std::vector<uint8_t> converted;
    // The sheet goes through a PNG this time. The inner lambda flattens the pixels and is called
    // on the spot; the vector it returns is a temporary that lives until the whole expression
    // ends, so its data pointer holds while encodePng runs.
    ASSERT_TRUE(
        convertGlyphSheet(dir.file("sheet.png", encodePng(sheet.width, sheet.height, PNG_FORMAT_RGB,
                                                          [&] {
                                                              std::vector<uint8_t> rgb;
                                                              for (const Rgb& c : sheet.pixels)
                                                                  rgb.insert(rgb.end(), {c.r, c.g, c.b});
                                                              return rgb;
                                                          }()
                                                              .data())),
                          charsetOf(Extras), converted, error))
        << error;
    size_t at = 0;
    int pictures = 0;
    // Walks the pack file by file by the length in each BMP header. The bound of 6 leaves room for
    // the size field, so a short tail is not read as a header but shows up in the final check of
    // at.
    for (; at + 6 <= converted.size(); ++pictures) {
        const size_t length =
            size_t{converted[at + 2]} | size_t{converted[at + 3]} << 8 | size_t{converted[at + 4]} << 16;
        Rgb565Image glyph{};
        ASSERT_TRUE(decodeBmp(converted.data() + at, length, glyph)) << pictures;
        // Row 10, column 3 lies in the painted rows 5 to 14 of an extra cell, so it must hold the
        // paint colour; the first 48 glyphs are only checked to decode.
        if (pictures >= GlyphSetSize) {
            EXPECT_EQ(glyph.width, GlyphWidth);
            EXPECT_EQ(glyph.pixels[10 * GlyphWidth + 3], packRgb565(250, 200, 20)) << "extra " << pictures;
        }
        at += length;
    }
    EXPECT_EQ(pictures, GlyphSetSize + static_cast<int>(Extras.size()));
    EXPECT_EQ(at, converted.size());
    const std::vector<uint8_t> codes = extraGlyphCodes(charsetOf(Extras));
    EXPECT_EQ(std::string(codes.begin(), codes.end()), std::string("&+*#\x80=;%"))
        << "'@' ends the scroll text: its glyph goes under a code of its own";
}

// The same 11-byte text is tried against four sets. With the extras the @ turns into 0x80 and the
// M is folded to m, and 11 characters with the marker make the 12 compared.
TEST(GlyphCharset, TextInTheExtendedSetTakesTheGlyphCodesAndWithoutItIsRefused) {
    const TempDir dir;
    const std::string path = dir.file("text.txt", {'M', 'a', 'i', 'l', ' ', '@', ' ', '#', '1', '&', '2'});
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(convertText(path, charsetOf(Extras), bytes, error)) << error;
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 12), std::string("mail \x80 #1&2@"));
    EXPECT_EQ(bytes.size(), size_t{ScrollMessageLength + 1 + ScrollBlankLength + 1 + 1});
    // Without the extras the text is refused, and a further missing character is told on a line of
    // its own that begins with the path.
    EXPECT_FALSE(convertText(path, glyphSetCharacters(), bytes, error));
    EXPECT_NE(error.find("line 1, column 6: '@' (U+0040) has no glyph"), std::string::npos) << error;
    EXPECT_NE(error.find("\n" + path + ", line 1, column 8: '#' (U+0023) has no glyph"), std::string::npos)
        << "each character is told: " << error;
    ASSERT_TRUE(convertText(path, charsetOf(Extras + "M"), bytes, error)) << error;
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "Mail")
        << "a capital with a glyph of its own keeps it";
    EXPECT_FALSE(convertText(path, charsetOf("@"), bytes, error));
    EXPECT_NE(error.find("'#' (U+0023) has no glyph; the glyphs are space and " + Glyphs48.substr(1) + "@"),
              std::string::npos)
        << error;
}

// A module cut inside its sample data loads, but is refused naming what is missing unless it is allowed.
TEST(ModuleCheck, AModuleCutInItsSampleDataIsRefusedWithTheMissingBytesUnlessAllowed) {
    const TempDir dir;
    xmb::Module song;
    // One pattern of 4 rows and one sample of 1000 frames of 16 bits: 2000 bytes of sample data,
    // at the end of the file. Taking up to 2000 bytes off the end therefore touches nothing but
    // samples, and the bytes missing equal the cut.
    song.patterns.resize(1);
    song.patterns[0].rows = 4;
    song.instruments.push_back(
        xmb::instrumentWith({xmb::Sample{.frames = std::vector<int16_t>(1000, 100), .sixteenBit = true}}));
    const std::vector<uint8_t> whole = xmb::build(song);
    const struct {
        size_t cut; // bytes taken off the end
        std::string error;
    } cases[] = {
        {0, ""},
        {600, "is cut short: its samples lack 600 bytes of their data"},
        {2000, "is cut short: its samples lack 2 000 bytes of their data"}, // all of them: cut before them
    };
    for (const auto& c : cases) {
        const std::string path =
            dir.file("cut.xm", std::vector<uint8_t>(whole.begin(), whole.end() - static_cast<long>(c.cut)));
        ModuleFacts facts;
        std::string bytes;
        const std::string error = checkModule(path, false, facts, bytes);
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_NE(error.find("--allow-cut-module"), std::string::npos) << error;
        }
        // Allowed, the same file passes, but the facts still report how much is missing.
        EXPECT_EQ(checkModule(path, true, facts, bytes), "");
        EXPECT_EQ(facts.missingSampleBytes, static_cast<int64_t>(c.cut));
    }
}

// Three sources in order: the name given, the module's title, then Quarn. Blanks around a given
// name are cut. A title of blanks counts as none, while a given name of blanks ends in an empty
// result, so nullopt and a blank name are not the same. introNameError then judges a name: 64
// characters pass and 65 do not.
TEST(IntroName, TheNameGivenElseTheModulesTitleElseQuarnAndOnlyAPrintableOne) {
    EXPECT_EQ(introNameFor("  Neon Harbour ", "tune"), "Neon Harbour");
    EXPECT_EQ(introNameFor(std::nullopt, "tekilla2"), "tekilla2");
    EXPECT_EQ(introNameFor(std::nullopt, "   "), "Quarn");
    EXPECT_EQ(introNameFor(std::nullopt, ""), "Quarn");
    EXPECT_EQ(introNameFor(" ", "tune"), "") << "a name given blank is refused, not replaced";
    const struct {
        std::string name, error;
    } cases[] = {
        {"Caf\xC3\xA9 & \"Crew\" <3", ""},
        {std::string(MaxIntroNameLength, 'x'), ""},
        {std::string(MaxIntroNameLength + 1, 'x'), "the name has 65 characters; at most 64"},
        {"", "the name is empty"},
        {"two\nlines", "the name holds a control character"},
        {"bad \xFF", "the name is not UTF-8"},
    };
    for (const auto& c : cases) EXPECT_EQ(introNameError(c.name), c.error) << c.name;
}

// Both devices never end, so the calls return only because reading stops. 658 characters of at
// most 4 UTF-8 bytes are 2632, and a byte-order mark of 3 makes 2635; the module's limit is 64
// MiB.
TEST(InputLimits, AnEndlessTextOrModuleIsRefusedAtItsLimitWithoutBeingReadWhole) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(convertText("/dev/zero", glyphSetCharacters(), bytes, error));
    EXPECT_EQ(error, "/dev/zero is larger than 2 635 bytes: the scroll text takes at most 658 characters");
    ModuleFacts facts;
    std::string module;
    EXPECT_EQ(checkModule("/dev/urandom", false, facts, module),
              "/dev/urandom is larger than 67 108 864 bytes: far larger than any XM module");
    EXPECT_TRUE(module.empty());
}

} // namespace

namespace {

// The permission bits of path.
fs::perms modeOf(const fs::path& path) {
    return fs::status(path).permissions();
}

// Takes the installer through a plain file, a copy that fails half way, a link, a FIFO and a
// missing folder. In each case the target is either replaced whole or stays as it was.
TEST(ExecutableInstall, TheCopyIsExecutableAndAFailedOneLeavesTheOlderFileWhole) {
    const TempDir dir;
    const std::string program = dir.file("program", std::vector<uint8_t>(256 * 1024, 0x7F));
    const std::string out = dir.file("intro", {'o', 'l', 'd'});
    fs::permissions(out, fs::perms(0644));
    std::string error;
    ASSERT_TRUE(installExecutable(program, out, error)) << error;
    EXPECT_TRUE(readBytes(out) == readBytes(program));
    EXPECT_NE(modeOf(out) & fs::perms::owner_exec, fs::perms::none) << "an executable over a 0644 file";

    // A disk that fills up (here a file size limit) in the middle of the copy: nothing is replaced.
    const std::string older = dir.file("older", {'o', 'l', 'd', 'e', 'r'});
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Writing past a file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error that the installer can report, so the signal has to be
    // ignored before the limit drops.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Only the soft limit is lowered, so it can be raised again afterwards. 64 KiB stops the 256
    // KiB copy after a quarter.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = installExecutable(program, older, error);
    // The limit is put back before any check runs, as the test's own output may go to a file under
    // the same limit.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_NE(error.find("cannot write " + older), std::string::npos) << error;
    EXPECT_NE(error.find("nothing was replaced"), std::string::npos) << error;
    EXPECT_EQ(readBytes(older), (std::vector<uint8_t>{'o', 'l', 'd', 'e', 'r'}));
    // The files this test made have names without a leading dot, so one that has it was left by
    // the copy.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path))
        EXPECT_NE(entry.path().filename().string().front(), '.') << "left behind: " << entry.path();

    // Through a link the older intro is replaced and the link stays; a FIFO is never replaced.
    const std::string linked = dir.file("linked", {'o', 'l', 'd'});
    fs::create_symlink(linked, dir.path / "link");
    ASSERT_TRUE(installExecutable(program, (dir.path / "link").string(), error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir.path / "link"));
    EXPECT_TRUE(readBytes(linked) == readBytes(program));
    // Opening a FIFO for writing waits for a reader, so one that was treated as a plain file could
    // hang the test.
    ASSERT_EQ(mkfifo((dir.path / "fifo").c_str(), 0644), 0);
    EXPECT_FALSE(installExecutable(program, (dir.path / "fifo").string(), error));
    EXPECT_NE(error.find("is not a regular file (nothing was replaced)"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_fifo(dir.path / "fifo"));

    EXPECT_FALSE(installExecutable(program, (dir.path / "no-folder/intro").string(), error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

} // namespace
