/*
 * Joins the message parts, pads them to the fixed message length and lays them out for the
 * scroller; buildScrollText applies its narrower character rule before formatScrollText checks
 * against the glyph codes, and either returns an empty string on bad input.
 */
#include "assets/generator/scroll_text.h"
#include "assets/glyph_set.h"

namespace {

// Only lower-case letters, space, '-', '.' and ':' may appear in the message.
constexpr const char* Message[] = {
    "quarn proudly presents its first release intro ... ",
    "code: nullpoint - pixels: ashvale - tune: kettledrum ... ",
    "everything here was built from scratch: the xm player - the mixer - the sine table - ",
    "the pixel font and the smoke. no samples were stolen and no pixels were borrowed. ",
    "greetings fly out to the moonbake collective - glasswing - tinfoil orchestra - cathode choir - ",
    "brass kettle - ninefold - paper lantern - the velvet stack - ",
    "and to everyone who still codes small things late at night. ",
    "nullpoint wants more cycles. ashvale wants more colours. kettledrum wants more channels. ",
    "more quarn soon ... hit escape when you have had enough. wrap ...",
};

bool allowedInMessage(char c) {
    return (c >= 'a' && c <= 'z') || c == ' ' || c == '-' || c == '.' || c == ':';
}

} // namespace

std::string buildScrollText() {
    std::string text;
    for (const char* part : Message) text += part;
    // Checked before the resize below, which would otherwise cut a long message silently.
    if (text.size() > ScrollMessageLength) return {};
    for (char c : text) {
        if (!allowedInMessage(c)) return {};
    }
    text.resize(ScrollMessageLength, ' '); // a blank stretch before the text starts over
    return formatScrollText(text);
}

std::string formatScrollText(const std::string& message, std::string_view codes) {
    if (message.size() > ScrollMessageLength) return {};
    const std::string_view glyphs = codes.empty() ? std::string_view(GlyphSet, GlyphSetSize) : codes;
    for (char c : message) {
        // A zero is refused even if codes lists it, since it would end the text early.
        if (c == '\0' || glyphs.find(c) == std::string_view::npos) return {};
    }
    std::string text = message;
    text += ScrollMarker;
    // The length counts from the start of the text, so a shorter message gets more blanks: the
    // closing marker lands at index 3298 and the zero at 3299 either way.
    text.resize(ScrollMessageLength + 1 + ScrollBlankLength, ' ');
    text += ScrollMarker;
    text += '\0';
    return text;
}
