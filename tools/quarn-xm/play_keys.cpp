#include "tools/quarn-xm/play_keys.h"

namespace {
constexpr char Escape = '\033';
enum : int32_t { Plain, AfterEscape, InSequence };
} // namespace

PlayKey decodeKey(KeyDecoder& decoder, char byte) {
    switch (decoder.state) {
    case AfterEscape: decoder.state = byte == '[' || byte == 'O' ? InSequence : Plain; return PlayKey::None;
    case InSequence:
        // Parameters and intermediates run on until a final byte ends the sequence.
        if (byte >= '0' && byte <= '?') return PlayKey::None;
        decoder.state = Plain;
        if (byte == 'C') return PlayKey::NextOrder;
        if (byte == 'D') return PlayKey::PreviousOrder;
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
    default: return PlayKey::None;
    }
}
