// Turning a release's text file into the scroll text's message.
#pragma once
#include <string>
#include <string_view>

inline constexpr char32_t InvalidUtf8 = 0xFFFFFFFF;

struct ScrollMessage {
    std::string message; // glyph-set characters only, when error is empty
    std::string error;   // one line: where and what went wrong
};

// The code point at bytes[at], advancing at past it; InvalidUtf8 (at moved one byte) for bytes that are not
// shortest-form UTF-8.
char32_t decodeUtf8(std::string_view bytes, size_t& at);
// Reads UTF-8 text: capitals without a glyph of their own fold to lower case, line breaks (LF, CR LF or CR)
// and tabs become spaces; any other character without a glyph in charset (the glyph set unless told
// otherwise) is an error naming its line, column (in characters, from 1) and the characters there are. Bytes
// that are not UTF-8 are an error at their place too.
ScrollMessage readScrollMessage(const std::string& bytes, const std::string& charset = "");
// The byte that stands for character c in the scroll text and is its glyph's sprite number: its own code,
// except for '@', which ends the text there and so has a glyph under a code no character has.
unsigned char scrollCode(char c);
