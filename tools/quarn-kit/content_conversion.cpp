#include "tools/quarn-kit/content_conversion.h"

#include "assets/generator/asset_files.h"
#include "assets/generator/bmp_writer.h"
#include "assets/generator/glyph_pack.h"
#include "assets/generator/scroll_text.h"
#include "tools/quarn-kit/glyph_sheet.h"
#include "tools/quarn-kit/input_file.h"
#include "tools/quarn-kit/picture_conversion.h"
#include "tools/quarn-kit/picture_input.h"
#include "tools/quarn-kit/scroll_message.h"

namespace {

constexpr int TitleWidth = 640, TitleHeight = 169;
constexpr int LogoWidth = 67, LogoHeight = 21;
constexpr int SmokeSide = 64;

// The picture at path, of exactly width x height, with its dark pixels keyed.
bool readKeyedPicture(const std::string& path, int width, int height, RgbImage& image,
                      std::string& errorText) {
    if (!readPicture(path, image, errorText)) return false;
    const std::string wrongSize = sizeError(image, width, height);
    if (!wrongSize.empty()) {
        errorText = path + " " + wrongSize;
        return false;
    }
    keyDarkPixels(image);
    return true;
}

// Quantised colours near black are keyed as well, so that no dark speck survives the palette.
bool toPalette(RgbImage& image, const std::string& path, std::string& errorText) {
    if (!quantisePalette(image, errorText)) {
        errorText = path + ": " + errorText;
        return false;
    }
    keyDarkPixels(image);
    return true;
}

} // namespace

bool convertTitle(const std::string& path, std::vector<uint8_t>& bytes, std::string& errorText) {
    RgbImage image;
    if (!readKeyedPicture(path, TitleWidth, TitleHeight, image, errorText)) return false;
    bytes = encodeBmp555(image, TitleTrailingBytes);
    return true;
}

bool convertLogo(const std::string& path, std::vector<uint8_t>& bytes, std::string& errorText) {
    RgbImage image;
    if (!readKeyedPicture(path, LogoWidth, LogoHeight, image, errorText) ||
        !toPalette(image, path, errorText))
        return false;
    bytes = encodeBmp8(image);
    return true;
}

bool convertSmoke(const std::string& path, std::vector<uint8_t>& bytes, std::string& errorText) {
    RgbImage image;
    if (!readKeyedPicture(path, SmokeSide, SmokeSide, image, errorText)) return false;
    bytes = encodeBmp24(image);
    return true;
}

bool convertGlyphSheet(const std::string& path, std::vector<uint8_t>& bytes, std::string& errorText) {
    RgbImage sheet;
    if (!readPicture(path, sheet, errorText)) return false;
    std::vector<RgbImage> glyphs;
    if (!splitGlyphSheet(sheet, glyphs, errorText)) {
        errorText = path + " " + errorText + ": one row of the 48 glyphs (--glyph-template writes one)";
        return false;
    }
    for (RgbImage& glyph : glyphs) {
        keyDarkPixels(glyph);
        if (!toPalette(glyph, path, errorText)) return false;
    }
    bytes = packGlyphs(glyphs);
    return true;
}

bool convertText(const std::string& path, std::vector<uint8_t>& bytes, std::string& errorText) {
    std::string raw;
    if (!readInputFile(path, raw, errorText)) return false;
    const ScrollMessage read = readScrollMessage(raw);
    if (!read.error.empty()) {
        errorText = path + ", " + read.error;
        return false;
    }
    if (read.message.find_first_not_of(' ') == std::string::npos) {
        errorText = path + " holds no text to scroll";
        return false;
    }
    if (read.message.size() > ScrollMessageLength) {
        errorText = path + " holds " + std::to_string(read.message.size()) +
                    " characters; the scroll text takes at most " + std::to_string(ScrollMessageLength) +
                    " (line breaks count as one space each)";
        return false;
    }
    const std::string text = formatScrollText(read.message);
    bytes.assign(text.begin(), text.end());
    return !bytes.empty();
}
