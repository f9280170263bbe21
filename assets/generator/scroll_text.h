// The scroll text: the message, its end marker, the blank run and the closing marker and zero.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int ScrollMessageLength = 658; // characters shown before the scroller starts over
inline constexpr int ScrollBlankLength = 2639;
inline constexpr char ScrollMarker = '@';

// The whole text with its terminating zero (3300 bytes); empty when the message does not fit its length
// or uses a character that is not allowed in it.
std::string buildScrollText();
// Any message in that form: the message, the marker right after it (so the scroller starts over there),
// blanks up to the full length, the closing marker and zero; empty when the message is longer than
// ScrollMessageLength or holds a character without a glyph (a byte not in codes, the glyph set unless told
// otherwise).
std::string formatScrollText(const std::string& message, std::string_view codes = {});
