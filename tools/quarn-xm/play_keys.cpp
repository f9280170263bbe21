/*
 * Turns the bytes a terminal sends into player keys, one byte per call. The caller keeps one
 * KeyDecoder between calls, since an arrow arrives as several bytes and its state, parameter and
 * modifier carry the sequence along. Plain bytes map straight to a key; Escape starts a sequence,
 * and the byte that ends it is judged together with the numbers gathered on the way.
 */
#include "tools/quarn-xm/play_keys.h"

namespace {
constexpr char Escape = '\033';
constexpr int32_t PageUpCode = 5; // ESC [ 5 ~ and ESC [ 6 ~
constexpr int32_t PageDownCode = 6;
constexpr int32_t ShiftModifier = 2; // xterm's modifier numbers are 1 + a bit mask, Shift being 1
constexpr int32_t DecimalBase = 10;
constexpr int32_t LargestParameter = 1000; // far past any key's; keeps a long run of digits in range
// Plain is 0, so a zeroed KeyDecoder is ready for its first byte.
enum : int32_t { Plain, AfterEscape, InSequence, InModifier };

int32_t withDigit(int32_t number, char digit) {
    // The last number to grow is 999, so the result never passes 9999, however many digits come.
    return number < LargestParameter ? number * DecimalBase + (digit - '0') : number;
}

PlayKey finalKey(const KeyDecoder& decoder, char byte) {
    // Other modifiers leave an arrow plain: ESC [ 1 ; 5 C is still NextOrder.
    const bool shifted = decoder.modifier == ShiftModifier;
    switch (byte) {
    case 'C': return shifted ? PlayKey::StepForward : PlayKey::NextOrder;
    case 'D': return shifted ? PlayKey::StepBack : PlayKey::PreviousOrder;
    case 'c': return PlayKey::StepForward; // rxvt's Shift+Right and Shift+Left
    case 'd': return PlayKey::StepBack;
    case '~':
        if (decoder.modifier != 0) return PlayKey::None;
        if (decoder.parameter == PageUpCode) return PlayKey::SeekBack;
        if (decoder.parameter == PageDownCode) return PlayKey::SeekForward;
        return PlayKey::None;
    default: return PlayKey::None;
    }
}

} // namespace

PlayKey decodeKey(KeyDecoder& decoder, char byte) {
    switch (decoder.state) {
    case AfterEscape:
        // Any other byte is swallowed with the Escape, so Escape then q gives None, not Stop.
        decoder.state = byte == '[' || byte == 'O' ? InSequence : Plain;
        decoder.parameter = 0;
        decoder.modifier = 0;
        return PlayKey::None;
    case InSequence:
    case InModifier:
        // Parameters and intermediates run on until a final byte ends the sequence.
        if (byte >= '0' && byte <= '9') {
            if (decoder.state == InSequence)
                decoder.parameter = withDigit(decoder.parameter, byte);
            else
                decoder.modifier = withDigit(decoder.modifier, byte);
        } else if (byte == ';') {
            // The parameter stays while the modifier starts afresh: ESC [ 1 ; 2 C ends with
            // parameter 1 and modifier 2, hence StepForward.
            decoder.state = InModifier;
            decoder.modifier = 0;
        }
        if (byte >= '0' && byte <= '?') return PlayKey::None;
        // Leaves the sequence even for an unknown final byte, so the next byte is read as a plain
        // key. The numbers stay for finalKey until another sequence clears them.
        decoder.state = Plain;
        return finalKey(decoder, byte);
    default: break;
    }
    if (byte >= '1' && byte <= '9') {
        decoder.channel = byte - '1';
        return PlayKey::ToggleChannel;
    }
    switch (byte) {
    case Escape: decoder.state = AfterEscape; return PlayKey::None;
    // Key 0 stands for channel 10, index 9, following on from '9' at index 8.
    case '0': decoder.channel = ToggleChannelKeys - 1; return PlayKey::ToggleChannel;
    case 'q':
    case 'Q':
    case '\n':
    case '\r': return PlayKey::Stop;
    case ' ': return PlayKey::Pause;
    case 'n':
    case 'N': return PlayKey::NextFile;
    case 'p':
    case 'P': return PlayKey::PreviousFile;
    case ',':
    case '<': return PlayKey::SeekBack;
    case '.':
    case '>': return PlayKey::SeekForward;
    case '[': return PlayKey::StepBack;
    case ']': return PlayKey::StepForward;
    case 'h':
    case 'H':
    case '?': return PlayKey::ShowKeys;
    default: return PlayKey::None;
    }
}

const char* playKeysText() {
    return "Keys (on a terminal):\n"
           "  left, right        previous, next order\n"
           "  Shift+left, right  1 s back, forward (also [ and ])\n"
           "  , .                10 s back, forward (also Page Up, Page Down)\n"
           "  1 ... 9, 0         mute or unmute channel 1 ... 9, 10\n"
           "  n, p               next, previous file of the list\n"
           "  space              pause, resume\n"
           "  h, ?               show these keys\n"
           "  q, Enter           stop\n";
}
