/*
 * Builds one-line messages about files whose names may hold control characters. Names without them
 * pass through unchanged; the others are quoted and escaped.
 */
#include "tools/common/file_messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned char FirstPrintable = 0x20;
constexpr unsigned char Delete = 0x7F;

// Taking unsigned char matters: as a signed char, the bytes of UTF-8 letters would be negative and
// count as control characters.
bool isControl(unsigned char c) {
    return c < FirstPrintable || c == Delete;
}

// The escapes git writes for the control characters that have a letter; the others are written in octal.
const char* letterEscape(char c) {
    switch (c) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\v': return "\\v";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: return nullptr;
    }
}

} // namespace

std::string shownName(const std::string& path) {
    bool plain = true;
    for (const char c : path) plain = plain && !isControl(static_cast<unsigned char>(c));
    // Quotes and backslashes alone do not trigger quoting; they are escaped only inside a name
    // that is quoted anyway.
    if (plain) return path;
    std::string shown = "\"";
    for (const char c : path) {
        if (const char* escape = letterEscape(c)) {
            shown += escape;
        } else if (isControl(static_cast<unsigned char>(c))) {
            char octal[8];
            // Three digits always, so that a digit following in the name cannot be read as part of
            // the escape: byte 0x1B becomes \033.
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
            shown += octal;
        } else {
            if (c == '"' || c == '\\') shown += '\\';
            shown += c;
        }
    }
    return shown + "\"";
}

std::string fileFailureText(const char* what, const std::string& path, int error, const std::string& detail) {
    return std::string(what) + " " + shownName(path) + ": " +
           (detail.empty() ? std::strerror(error != 0 ? error : EIO) : detail);
}
