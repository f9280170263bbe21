// Gxx and Hxy: the song-wide volume and when the voices follow it.
#include "tests/replay/effects_fixture.h"

using namespace effects_test;

namespace {

constexpr int32_t FullVoiceVolume = 95; // volume 48 at global volume 64
constexpr int32_t HalfVoiceVolume = 47; // volume 48 at global volume 32

int32_t globalVolumeOf(const Module& song, const MusicChannel&) {
    return song.globalVolume;
}

TEST(EffectsGlobalVolume, GlobalVolumePerTick) {
    // A note on every channel of row 0; channel 3 lowers the global volume in row 1.
    const std::vector<PlacedCell> lateGlobalVolume = {
        at(0, 0, NoteC4, Instrument1, 0), at(0, 1, NoteC4, Instrument1, 0), at(0, 2, NoteC4, Instrument1, 0),
        at(0, 3, NoteC4, Instrument1, 0), at(1, 3, 0, 0, 0, 'G', 0x20)};
    expectTicks({
        {"Gxx sets the global volume, capped at 64",
         {at(0, 0, 0, 0, 0, 'G', 0x20), at(1, 0, 0, 0, 0, 'G', 0x50)},
         globalVolumeOf,
         {32, 64},
         SongShape{.channels = 1, .speed = 1}},
        {"Hxy slides on later ticks with one memory for the whole song",
         {at(0, 0, 0, 0, 0, 'H', 0x02), at(1, 1, 0, 0, 0, 'H', 0x00), at(2, 0, 0, 0, 0, 'H', 0x30),
          at(3, 1, 0, 0, 0, 'H', 0x00)},
         globalVolumeOf,
         {64, 62, 60, 58, 58, 56, 54, 52, 52, 55, 58, 61, 61, 64, 64, 64},
         SongShape{.channels = 2, .speed = 4}},
        {"Gxx in channel 3 reaches channel 0 only at its next row tick",
         lateGlobalVolume,
         voiceVolumeOf,
         {FullVoiceVolume, FullVoiceVolume, FullVoiceVolume, FullVoiceVolume, HalfVoiceVolume},
         SongShape{.channels = 4, .speed = 2}},
        {"... and channel 3 itself at once",
         lateGlobalVolume,
         voiceVolumeOf,
         {FullVoiceVolume, FullVoiceVolume, HalfVoiceVolume, HalfVoiceVolume, HalfVoiceVolume},
         SongShape{.channels = 4, .speed = 2},
         3},
    });
}

} // namespace
