#include "tools/quarn-xm/play_keys.h"

namespace {
constexpr char Escape = '\033';
constexpr int32_t PageUpCode = 5; // ESC [ 5 ~ and ESC [ 6 ~
constexpr int32_t PageDownCode = 6;
constexpr int32_t DecimalBase = 10;
constexpr int32_t LargestParameter = 1000; // far past any key's; keeps a long run of digits in range
enum : int32_t { Plain, AfterEscape, InSequence };
} // namespace

PlayKey decodeKey(KeyDecoder& decoder, char byte) {
    switch (decoder.state) {
    case AfterEscape:
        decoder.state = byte == '[' || byte == 'O' ? InSequence : Plain;
        decoder.parameter = 0;
        return PlayKey::None;
    case InSequence:
        // Parameters and intermediates run on until a final byte ends the sequence.
        if (byte >= '0' && byte <= '9' && decoder.parameter < LargestParameter)
            decoder.parameter = decoder.parameter * DecimalBase + (byte - '0');
        else if (byte == ';')
            decoder.parameter = LargestParameter; // a modifier: no key of ours has one
        if (byte >= '0' && byte <= '?') return PlayKey::None;
        decoder.state = Plain;
        if (byte == 'C') return PlayKey::NextOrder;
        if (byte == 'D') return PlayKey::PreviousOrder;
        if (byte == '~' && decoder.parameter == PageUpCode) return PlayKey::SeekBack;
        if (byte == '~' && decoder.parameter == PageDownCode) return PlayKey::SeekForward;
        return PlayKey::None;
    default: break;
    }
    switch (byte) {
    case Escape: decoder.state = AfterEscape; return PlayKey::None;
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
    default: return PlayKey::None;
    }
}
