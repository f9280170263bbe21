/*
 * Turns the text naming a release's extra characters into the list of glyph characters, and that
 * list into one-byte codes. readCharset starts from the built-in set, decodes the text one code
 * point at a time with decodeUtf8 and appends what passes its checks. glyphCode later derives a
 * character's byte from its place in that list, so the list's order has to stay the same wherever
 * codes are made or read.
 */
#include "tools/quarn-kit/glyph_charset.h"

#include <cstdint>
#include <cstdio>

#include "assets/embedded_assets.h"
#include "assets/generator/scroll_text.h"
#include "assets/glyph_set.h"

namespace {

constexpr char32_t MaxCodePoint = 0x10FFFF;
constexpr char32_t SurrogateFirst = 0xD800, SurrogateLast = 0xDFFF;
constexpr char32_t Space = 0x20, Delete = 0x7F, NoBreakSpace = 0xA0, SoftHyphen = 0xAD, LastLatin1 = 0xFF;
// The codes no ASCII or Latin-1 character has: the marker's stand-in first, then the ones given out to
// characters beyond Latin-1.
constexpr unsigned char MarkerStandIn = 0x80;
constexpr unsigned char FirstFreeCode = 0x81, LastFreeCode = 0x9F;
// 0x9F - 0x81 + 1 gives 31 codes, which is what limits the characters beyond Latin-1.
constexpr int MostBeyondLatin1 = LastFreeCode - FirstFreeCode + 1;

bool beyondLatin1(char32_t c) {
    return c > LastLatin1;
}

// Why c cannot have a glyph of its own, or empty.
std::string unshowable(char32_t c) {
    if (c <= Space || c == NoBreakSpace) return describeCharacter(c) + " is a space or a control character";
    if ((c >= Delete && c < NoBreakSpace) || c == SoftHyphen)
        return describeCharacter(c) + " is a control character";
    return {};
}

} // namespace

// The caller must pass at below bytes.size(), as the first byte is read unchecked. The lead byte
// gives the number of continuation bytes and the top bits of the value; each continuation byte
// adds six bits. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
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
    // A separate index looks ahead, so that a broken sequence leaves at just past its lead byte.
    size_t next = at;
    for (int i = 0; i < continuation; ++i, ++next) {
        if (next >= bytes.size() || (static_cast<uint8_t>(bytes[next]) & 0xC0) != 0x80) return InvalidUtf8;
        value = value << 6 | (static_cast<uint8_t>(bytes[next]) & 0x3F);
    }
    // A value below the smallest its length is meant for is an overlong form: C0 80 would give 0,
    // below 0x80. Surrogates and values past U+10FFFF are refused too.
    if (value < smallest || value > MaxCodePoint || (value >= SurrogateFirst && value <= SurrogateLast))
        return InvalidUtf8;
    at = next;
    return value;
}

// The reverse of decodeUtf8, with the length chosen by the value: U+00E9 becomes C3 A9. The value
// is not checked, so it must already be a valid code point.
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

std::string utf8Of(const GlyphCharacters& characters) {
    std::string out;
    for (char32_t c : characters) out += utf8Of(c);
    return out;
}

std::string describeCharacter(char32_t c) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    if (c <= Space || (c >= Delete && c <= NoBreakSpace) || c == SoftHyphen) return code;
    return "'" + utf8Of(c) + "' (" + code + ")";
}

GlyphCharacters glyphSetCharacters() {
    return GlyphCharacters(GlyphSet, GlyphSet + GlyphSetSize);
}

// Refused characters are reported and left out while the loop goes on, so one call gathers the
// problems of the whole text. On failure characters still holds the built-in set and those
// accepted, so the caller must look at the returned text first.
std::string readCharset(const std::string& text, GlyphCharacters& characters) {
    const std::string glyphs(GlyphSet, GlyphSetSize);
    const size_t from = text.starts_with(glyphs) ? glyphs.size() : 0;
    characters = glyphSetCharacters();
    std::string problems;
    const auto problem = [&problems](const std::string& line) {
        problems += (problems.empty() ? "" : "\n") + line;
    };
    int added = 0, beyond = 0;
    for (size_t at = from; at < text.size();) {
        const char32_t c = decodeUtf8(text, at);
        if (c == InvalidUtf8) {
            problem("is not UTF-8");
            // Decoding stops here, since what follows a broken sequence could yield a string of
            // misleading complaints.
            break;
        }
        // Refused characters count as well, so the total checked after the loop is of characters
        // named, not of those accepted.
        ++added;
        const std::string wrong = unshowable(c);
        if (!wrong.empty()) {
            // The built-in characters fill the first places of the list, so an index below
            // GlyphSetSize means one of them and a later index means one added earlier in this
            // text.
            problem("names " + wrong + "; a glyph of its own is for a printable character");
        } else if (characters.find(c) < GlyphSetSize) {
            problem("names " + describeCharacter(c) + ", one of the 48 glyph characters: it adds to them");
        } else if (characters.find(c) != GlyphCharacters::npos) {
            problem("names " + describeCharacter(c) + " twice");
        } else if (beyondLatin1(c) && ++beyond > MostBeyondLatin1) {
            problem("names " + describeCharacter(c) + " past the " + std::to_string(MostBeyondLatin1) +
                    " characters beyond Latin-1 it may add");
        } else {
            characters += c;
        }
    }
    if (added > MaxExtraGlyphs)
        problem("names " + std::to_string(added) + " characters after the 48; at most " +
                std::to_string(MaxExtraGlyphs) + " may follow");
    return problems;
}

// With é, Ω and Ж added in that order, é keeps 0xE9 while Ω gets 0x81 and Ж 0x82, as only
// characters beyond Latin-1 are counted. Adding one before them shifts the later codes. The limit
// in readCharset keeps the result within 0x9F.
unsigned char glyphCode(const GlyphCharacters& characters, size_t index) {
    const char32_t c = characters[index];
    if (c == static_cast<unsigned char>(ScrollMarker)) return MarkerStandIn;
    if (!beyondLatin1(c)) return static_cast<unsigned char>(c);
    int earlier = 0;
    for (size_t i = 0; i < index; ++i) earlier += beyondLatin1(characters[i]);
    return static_cast<unsigned char>(FirstFreeCode + earlier);
}

std::string glyphCodes(const GlyphCharacters& characters) {
    std::string codes;
    for (size_t i = 0; i < characters.size(); ++i) codes += static_cast<char>(glyphCode(characters, i));
    return codes;
}
