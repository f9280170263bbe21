// Turning a release's text file into the scroll text's message.
#pragma once
#include <string>
#include <vector>

#include "tools/quarn-kit/glyph_charset.h"

struct ScrollMessage {
    std::string message;             // the characters' glyph codes, when errors is empty
    std::vector<std::string> errors; // one line each: where and what went wrong
};

// Reads UTF-8 text: capitals without a glyph of their own (A to Z and the Latin-1 ones) fold to lower case,
// line breaks (LF, CR LF or CR) and tabs become spaces; each character without a glyph in characters is an
// error at its first place (line and column in characters, from 1) naming it and the characters there are.
// Bytes that are not UTF-8 are an error at their place, and end the reading.
ScrollMessage readScrollMessage(const std::string& bytes,
                                const GlyphCharacters& characters = glyphSetCharacters());
