/*
 * Turns picture files and a text file into the bytes of the intro's assets: BMP images, packed
 * glyphs and the scroll text. Each conversion reads its input under a size limit, checks its form
 * and only then fills bytes; on a refusal it returns false with the reason in errorText. Dark
 * pixels are keyed in every picture, and once more after a palette has been made. The glyph
 * characters given to the sheet and to the text must agree, as the codes in the text follow from
 * them.
 */
#include "tools/quarn-kit/content_conversion.h"

#include "assets/generator/asset_files.h"
#include "assets/generator/bmp_writer.h"
#include "assets/generator/glyph_pack.h"
#include "assets/generator/scroll_text.h"
#include "assets/glyph_set.h"
#include "tools/quarn-kit/glyph_sheet.h"
#include "tools/quarn-kit/input_file.h"
#include "tools/quarn-kit/picture_conversion.h"
#include "tools/quarn-kit/picture_input.h"
#include "tools/quarn-kit/scroll_message.h"

namespace {

constexpr int TitleWidth = 640, TitleHeight = 169;
constexpr int LogoWidth = 67, LogoHeight = 21;
constexpr int SmokeSide = 64;
constexpr size_t LongestUtf8Character = 4;
constexpr size_t ByteOrderMarkBytes = 3;

// The picture at path, of exactly width x height, with its dark pixels keyed.
bool readKeyedPicture(const std::string& path, int width, int height, RgbImage& image,
                      std::string& errorText) {
    // sizeError takes an image but is needed here for the dimensions alone, so a header without
    // pixels is passed to it.
    const auto exactSize = [width, height](int w, int h) {
        RgbImage header;
        header.width = w, header.height = h;
        return sizeError(header, width, height);
    };
    if (!readPicture(path, pictureFileLimit(width, height), exactSize, image, errorText)) return false;
    keyDarkPixels(image);
    return true;
}

// Quantised colours near black are keyed as well, so that no dark speck survives the palette.
bool toPalette(RgbImage& image, const std::string& path, std::string& errorText) {
    if (!quantisePalette(image, errorText)) {
        // The reason from quantisePalette does not say which file it is about, so the path goes in
        // front.
        errorText = path + ": " + errorText;
        return false;
    }
    keyDarkPixels(image);
    return true;
}

} // namespace

// The most bytes an acceptable text can need if each character takes four, plus a byte order mark:
// 100 characters would give 100 * 4 + 3 = 403. It only bounds the reading; convertText counts the
// characters afterwards.
size_t textFileLimit() {
    return ScrollMessageLength * LongestUtf8Character + ByteOrderMarkBytes;
}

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

// The number of characters fixes the number of cells: the sheet's size is checked against it, then
// the sheet is cut into that many glyphs, which are packed in sheet order.
bool convertGlyphSheet(const std::string& path, const GlyphCharacters& characters,
                       std::vector<uint8_t>& bytes, std::string& errorText) {
    const int cells = static_cast<int>(characters.size());
    const std::string layout = cells == GlyphSetSize
                                   ? ": one row of the 48 glyphs (--glyph-template writes one)"
                                   : ": one row of the glyphs of --charset, in its order "
                                     "(--glyph-template with --charset writes one)";
    bool sizeRefused = false;
    const auto sheetSize = [&](int width, int height) {
        std::string wrong = glyphSheetSizeError(width, height, cells);
        // Remembers that the size was the reason, so that the layout hint is added for a wrong
        // sheet but not for a failure of another kind, such as a file that cannot be read.
        sizeRefused = !wrong.empty();
        return wrong;
    };
    RgbImage sheet;
    if (!readPicture(path, pictureFileLimit(cells * MaxGlyphCellWidth, GlyphHeight), sheetSize, sheet,
                     errorText)) {
        if (sizeRefused) errorText += layout;
        return false;
    }
    std::vector<RgbImage> glyphs;
    if (!splitGlyphSheet(sheet, cells, glyphs, errorText)) {
        errorText = path + " " + errorText + layout;
        return false;
    }
    // The sheet was read without keying, so it is done here for each glyph. Every glyph also goes
    // through the palette step by itself, and one failure refuses the whole sheet.
    for (RgbImage& glyph : glyphs) {
        keyDarkPixels(glyph);
        if (!toPalette(glyph, path, errorText)) return false;
    }
    bytes = packGlyphs(glyphs);
    return true;
}

std::vector<uint8_t> extraGlyphCodes(const GlyphCharacters& characters) {
    // The first GlyphSetSize codes belong to the standard set and are left out. With no extra
    // characters the result is empty; fewer codes than GlyphSetSize would make substr throw.
    const std::string codes = glyphCodes(characters).substr(GlyphSetSize);
    return {codes.begin(), codes.end()};
}

bool convertText(const std::string& path, const GlyphCharacters& characters, std::vector<uint8_t>& bytes,
                 std::string& errorText) {
    std::string raw;
    const std::string limitReason =
        "the scroll text takes at most " + std::to_string(ScrollMessageLength) + " characters";
    if (!readInputFile(path, {textFileLimit(), limitReason}, raw, errorText)) return false;
    const ScrollMessage read = readScrollMessage(raw, characters);
    // All the errors are reported together, one to a line and each with the path, so the user can
    // mend the text in one go.
    if (!read.errors.empty()) {
        errorText.clear();
        for (const std::string& error : read.errors)
            errorText += (errorText.empty() ? "" : "\n") + path + ", " + error;
        return false;
    }
    // True for an empty message as well as for one of spaces alone.
    if (read.message.find_first_not_of(' ') == std::string::npos) {
        errorText = path + " holds no text to scroll";
        return false;
    }
    // The byte limit does not settle this: a text of one-byte characters can be almost four times
    // too long and still be read.
    if (read.message.size() > ScrollMessageLength) {
        errorText = path + " holds " + std::to_string(read.message.size()) +
                    " characters; the scroll text takes at most " + std::to_string(ScrollMessageLength) +
                    " (line breaks count as one space each)";
        return false;
    }
    const std::string text = formatScrollText(read.message, glyphCodes(characters));
    bytes.assign(text.begin(), text.end());
    return !bytes.empty();
}
