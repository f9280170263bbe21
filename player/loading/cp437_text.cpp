/*
 * Turns a text field into UTF-8 in two passes: the first finds where the text ends, the second
 * appends one piece of output per byte. Bytes 0x20 to 0x7E are the same in both encodings and are
 * copied; the others go through the two tables or the 0x7F case.
 */
#include "player/loading/cp437_text.h"

namespace {

constexpr uint8_t FirstPrintable = 0x20;
constexpr uint8_t DeleteByte = 0x7F;
constexpr uint8_t FirstHighByte = 0x80;

// The pictures of bytes 0x00..0x1F (0x00 itself never gets here).
const char* const LowPictures[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                                     "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                                     "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};

// Bytes 0x80..0xFF.
const char* const HighCharacters[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì",     "Ä", "Å", "É", "æ", "Æ",
    "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á",     "í", "ó", "ú", "ñ", "Ñ",
    "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»", "░", "▒", "▓", "│",     "┤", "╡", "╢", "╖", "╕",
    "╣", "║", "╗", "╝", "╜", "╛", "┐", "└", "┴", "┬", "├", "─", "┼", "╞",     "╟", "╚", "╔", "╩", "╦",
    "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘",     "┌", "█", "▄", "▌", "▐",
    "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞",     "φ", "ε", "∩", "≡", "±",
    "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0"};

} // namespace

std::string cp437Text(const uint8_t* bytes, size_t length) {
    // Trimming works back from the first zero, not from length: "AB", two blanks, a zero and "CD"
    // give end 4, then 2. A field of blanks gives an empty string.
    size_t end = 0;
    while (end < length && bytes[end] != 0) ++end;
    while (end > 0 && bytes[end - 1] == ' ') --end;
    std::string text;
    for (size_t i = 0; i < end; ++i) {
        const uint8_t byte = bytes[i];
        if (byte < FirstPrintable) {
            text += LowPictures[byte];
        } else if (byte == DeleteByte) {
            text += "⌂";
        } else if (byte >= FirstHighByte) {
            // The table starts at 0x80, so byte 0xE1 picks entry 97, "ß".
            text += HighCharacters[byte - FirstHighByte];
        } else {
            text += static_cast<char>(byte);
        }
    }
    return text;
}
