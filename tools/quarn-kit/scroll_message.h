// Turning a release's text file into the scroll text's message.
#pragma once
#include <string>

struct ScrollMessage {
    std::string message; // glyph-set characters only, when error is empty
    std::string error;   // one line: where and what went wrong
};

// Reads UTF-8 text: capitals fold to lower case, line breaks (LF, CR LF or CR) and tabs become spaces; any
// other character without a glyph is an error naming its line, column (in characters, from 1) and the
// characters there are. Bytes that are not UTF-8 are an error at their place too.
ScrollMessage readScrollMessage(const std::string& bytes);
