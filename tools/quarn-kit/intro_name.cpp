/*
 * Chooses the name of an intro and checks it in a separate step. introNameFor does not validate
 * what it returns, so introNameError has to be called on its result, trimmed as it is.
 */
#include "tools/quarn-kit/intro_name.h"

#include "tools/quarn-kit/glyph_charset.h"

namespace {

constexpr const char* DefaultName = "Quarn";
constexpr const char* Blanks = " \t";
constexpr char32_t FirstPrintable = 0x20, Delete = 0x7F, LastC1Control = 0x9F;

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(Blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

} // namespace

std::string introNameFor(const std::optional<std::string>& given, const std::string& moduleTitle) {
    // A given name wins even when it is blank; it then comes back empty and introNameError refuses
    // it, instead of the title quietly taking its place.
    if (given) return trimmed(*given);
    const std::string title = trimmed(moduleTitle);
    return title.empty() ? DefaultName : title;
}

std::string introNameError(const std::string& name) {
    if (name.empty()) return "the name is empty";
    int characters = 0;
    // decodeUtf8 moves at by whole characters, so the length is counted in code points: é is two
    // bytes but counts once.
    for (size_t at = 0; at < name.size(); ++characters) {
        const char32_t c = decodeUtf8(name, at);
        if (c == InvalidUtf8) return "the name is not UTF-8";
        if (c < FirstPrintable || (c >= Delete && c <= LastC1Control))
            return "the name holds a control character";
    }
    if (characters > MaxIntroNameLength)
        return "the name has " + std::to_string(characters) + " characters; at most " +
               std::to_string(MaxIntroNameLength);
    return {};
}
