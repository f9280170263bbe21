#include "tools/quarn-kit/scroll_message.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "assets/generator/scroll_text.h"
#include "assets/glyph_set.h"

namespace {

constexpr char32_t MaxCodePoint = 0x10FFFF;
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF"; // some editors start a UTF-8 file with it
constexpr char32_t SurrogateFirst = 0xD800, SurrogateLast = 0xDFFF;
constexpr unsigned char MarkerStandIn = 0x80; // no text character: the scroll text holds ASCII only

} // namespace

char32_t decodeUtf8(std::string_view bytes, size_t& at) {
    const auto lead = static_cast<uint8_t>(bytes[at++]);
    if (lead < 0x80) return lead;
    int continuation = 0;
    char32_t value = 0, smallest = 0;
    if ((lead & 0xE0) == 0xC0)
        continuation = 1, value = lead & 0x1F, smallest = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        continuation = 2, value = lead & 0x0F, smallest = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        continuation = 3, value = lead & 0x07, smallest = 0x10000;
    else
        return InvalidUtf8;
    size_t next = at;
    for (int i = 0; i < continuation; ++i, ++next) {
        if (next >= bytes.size() || (static_cast<uint8_t>(bytes[next]) & 0xC0) != 0x80) return InvalidUtf8;
        value = value << 6 | (static_cast<uint8_t>(bytes[next]) & 0x3F);
    }
    if (value < smallest || value > MaxCodePoint || (value >= SurrogateFirst && value <= SurrogateLast))
        return InvalidUtf8;
    at = next;
    return value;
}

namespace {

std::string utf8Of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// "'é' (U+00E9)", control characters by their number alone.
std::string describe(char32_t c) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    if (c < 0x20 || c == 0x7F) return code;
    return "'" + utf8Of(c) + "' (" + code + ")";
}

std::string at(int line, int column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

} // namespace

unsigned char scrollCode(char c) {
    return c == ScrollMarker ? MarkerStandIn : static_cast<unsigned char>(c);
}

ScrollMessage readScrollMessage(const std::string& bytes, const std::string& charset) {
    const std::string_view glyphs = charset.empty() ? std::string_view(GlyphSet, GlyphSetSize) : charset;
    ScrollMessage result;
    int line = 1, column = 1;
    for (size_t i = bytes.starts_with(ByteOrderMark) ? ByteOrderMark.size() : 0; i < bytes.size();) {
        char32_t c = decodeUtf8(bytes, i);
        if (c == InvalidUtf8) {
            result.error = at(line, column) + "the text is not UTF-8";
            return result;
        }
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i < bytes.size() && bytes[i] == '\n') ++i;
            result.message += ' ';
            ++line, column = 1;
            continue;
        }
        if (c == '\t') c = ' ';
        // The glyphs are drawn as capitals, unless a capital has a glyph of its own.
        if (c >= 'A' && c <= 'Z' && glyphs.find(static_cast<char>(c)) == std::string_view::npos)
            c = c - 'A' + 'a';
        if (c >= 0x80 || glyphs.find(static_cast<char>(c)) == std::string_view::npos) {
            result.error = at(line, column) + describe(c) + " has no glyph; the glyphs are space and " +
                           std::string(glyphs.substr(1)) + " (capitals fold to lower case)";
            return result;
        }
        result.message += static_cast<char>(c);
        ++column;
    }
    return result;
}
