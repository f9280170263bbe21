#include "tools/quarn-kit/scroll_message.h"

#include <set>
#include <string_view>

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF"; // some editors start a UTF-8 file with it
constexpr char32_t CaseDistance = 'a' - 'A';
// Latin-1's capitals À to Þ, but for the multiplication sign, lie as far below their small letters as
// ASCII's.
constexpr char32_t Latin1FirstCapital = 0xC0, Latin1LastCapital = 0xDE, MultiplicationSign = 0xD7;

bool capital(char32_t c) {
    return (c >= 'A' && c <= 'Z') ||
           (c >= Latin1FirstCapital && c <= Latin1LastCapital && c != MultiplicationSign);
}

std::string at(int line, int column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

} // namespace

ScrollMessage readScrollMessage(const std::string& bytes, const GlyphCharacters& characters) {
    const std::string glyphList = utf8Of(characters.substr(1));
    ScrollMessage result;
    std::set<char32_t> told;
    int line = 1, column = 1;
    for (size_t i = bytes.starts_with(ByteOrderMark) ? ByteOrderMark.size() : 0; i < bytes.size();) {
        char32_t c = decodeUtf8(bytes, i);
        if (c == InvalidUtf8) {
            result.errors.push_back(at(line, column) + "the text is not UTF-8");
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
        if (capital(c) && characters.find(c) == GlyphCharacters::npos) c += CaseDistance;
        const size_t index = characters.find(c);
        if (index == GlyphCharacters::npos) {
            if (told.insert(c).second)
                result.errors.push_back(
                    at(line, column) + describeCharacter(c) + " has no glyph; the glyphs are space and " +
                    glyphList + " (capitals fold to lower case); --glyphs with --charset adds glyphs");
        } else {
            result.message += static_cast<char>(glyphCode(characters, index));
        }
        ++column;
    }
    return result;
}
