/*
 * Reads the volume column byte in three ways: in full, for a cell held back by a note delay, and
 * on later ticks. The high nibble picks the command and the low nibble is its amount, except that
 * setting the volume takes a range of whole bytes. The delayed reading drops the slides and the
 * portamento and passes the rest to the full one.
 */
#include "player/replay/volume_column.h"

#include "player/replay/effect_helpers.h"
#include "player/replay/oscillators.h"
#include "player/replay/pitch.h"

namespace {

// These two are whole bytes, the codes below them high nibbles. 0x10 to 0x50 set volumes 0 to 64;
// 0x51 to 0x5F match no case and do nothing.
constexpr uint8_t SetVolumeFirst = 0x10;
constexpr uint8_t SetVolumeLast = 0x50;
constexpr uint8_t SlideDown = 0x6;
constexpr uint8_t SlideUp = 0x7;
constexpr uint8_t FineSlideDown = 0x8;
constexpr uint8_t FineSlideUp = 0x9;
constexpr uint8_t VibratoSpeed = 0xA;
constexpr uint8_t VibratoDepth = 0xB;
constexpr uint8_t SetPanning = 0xC;
constexpr uint8_t PanningSlideLeft = 0xD;
constexpr uint8_t PanningSlideRight = 0xE;
constexpr uint8_t TonePorta = 0xF;
constexpr int32_t NibbleUnit = 16;

void volumeDown(MusicChannel& channel, uint8_t amount) {
    setChannelVolume(channel, loweredToZero(channel.volume, amount));
}

void volumeUp(MusicChannel& channel, uint8_t amount) {
    setChannelVolume(channel, raisedTo(channel.volume, amount, MaxVolume));
}

// The volume column's panning slides leave the stored panning unclamped; the hand-over clamps what is heard.
void slidePanning(MusicChannel& channel, int32_t change) {
    channel.panning += change;
    channel.updateFlags |= UpdatePanning;
}

} // namespace

void applyVolumeColumn(MusicChannel& channel, uint8_t volumeColumn) {
    const uint8_t y = lowNibble(volumeColumn);
    if (volumeColumn >= SetVolumeFirst && volumeColumn <= SetVolumeLast) {
        setChannelVolume(channel, volumeColumn - SetVolumeFirst);
        return;
    }
    switch (highNibble(volumeColumn)) {
    // Plain and fine slides act alike here and part on later ticks, where only the plain ones go
    // on.
    case SlideDown:
    case FineSlideDown: volumeDown(channel, y); break;
    case SlideUp:
    case FineSlideUp: volumeUp(channel, y); break;
    case VibratoSpeed: channel.vibSpeed = y; break;
    case VibratoDepth: channel.vibDepth = y; break;
    case SetPanning:
        // Sixteen positions from 0 to 240: 0xC8 gives 128, the centre.
        channel.panning = y * NibbleUnit;
        channel.updateFlags |= UpdatePanning;
        break;
    case PanningSlideLeft: slidePanning(channel, -y); break;
    case PanningSlideRight: slidePanning(channel, y); break;
    case TonePorta: // its note aims it (row processing)
        // A zero keeps the speed already set; 0xF1 to 0xFF give 16 to 240, which still fits the
        // byte.
        if (y != 0) channel.portaSpeed = static_cast<uint8_t>(y * NibbleUnit);
        // Drops a start raised before this call, so the sounding sample plays on and its pitch can
        // glide.
        channel.updateFlags &= ~StartVoice;
        break;
    default: break;
    }
}

// The slides and the portamento keep their later-tick meaning, also on the delay tick: the portamento goes on
// with the speed and target it had before the delayed note.
void applyDelayedVolumeColumn(MusicChannel& channel, uint8_t volumeColumn) {
    if (volumeColumn == 0) return;
    switch (highNibble(volumeColumn)) {
    case SlideDown:
    case SlideUp:
    case PanningSlideLeft:
    case PanningSlideRight:
    case TonePorta: return;
    // Fine slides do come through here: 0x93 raises the volume by up to 3 on the delay tick.
    default: applyVolumeColumn(channel, volumeColumn);
    }
}

void applyVolumeColumnTick(MusicChannel& channel, uint8_t volumeColumn) {
    const uint8_t y = lowNibble(volumeColumn);
    switch (highNibble(volumeColumn)) {
    case SlideDown: volumeDown(channel, y); break;
    case SlideUp: volumeUp(channel, y); break;
    case VibratoDepth:
        // Stored before the vibrato is applied, so this tick already swings by the new depth.
        channel.vibDepth = y;
        applyVibrato(channel);
        advanceVibrato(channel);
        break;
    case PanningSlideLeft: slidePanning(channel, -y); break;
    case PanningSlideRight: slidePanning(channel, y); break;
    case TonePorta: stepTonePorta(channel); break;
    // One-time commands end here: 0x83 must not lower the volume again, while 0x63 takes off up to
    // 3 at each call.
    default: break;
    }
}
