// Within a later tick the volume column acts before the effect column, so the effect has the last word.
#include "tests/replay/effects_fixture.h"

using namespace effects_test;

namespace {

constexpr uint8_t SlideUp = 0x70;       // volume column 0x7y
constexpr uint8_t VibratoDepth = 0xB0;  // volume column 0xBy
constexpr uint8_t SquareVibrato = 0x42; // E42

TEST(EffectsTickOrder, VolumeColumnFirstThenEffect) {
    // Square vibrato of depth 8: the volume column alone would leave -((255 x 8) >> 7) x 4 = -60.
    const std::vector<PlacedCell> squareVibrato = {at(0, 0, NoteC4, Instrument1, 0, 'E', SquareVibrato)};
    auto withRow1 = [&](uint8_t volumeColumn, char effect, uint8_t param) {
        std::vector<PlacedCell> cells = squareVibrato;
        cells.push_back(at(1, 0, 0, 0, volumeColumn, effect, param));
        return cells;
    };
    const SongShape twoTicks{.speed = 2};
    expectTicks({
        {"volume-column vibrato alone",
         withRow1(VibratoDepth + 8, 'E', 0x00),
         periodDeltaOf,
         {0, 0, 0, -60},
         twoTicks},
        {"1xx drops the volume column's vibrato offset",
         withRow1(VibratoDepth + 8, '1', 0x01),
         periodDeltaOf,
         {0, 0, 0, 0},
         twoTicks},
        {"2xx too", withRow1(VibratoDepth + 8, '2', 0x01), periodDeltaOf, {0, 0, 0, 0}, twoTicks},
        {"3xx too", withRow1(VibratoDepth + 8, '3', 0x00), periodDeltaOf, {0, 0, 0, 0}, twoTicks},
        {"5xy too", withRow1(VibratoDepth + 8, '5', 0x00), periodDeltaOf, {0, 0, 0, 0}, twoTicks},
        {"a volume-column slide up to the cap, then A03 down",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 62), at(1, 0, 0, 0, SlideUp + 5, 'A', 0x03)},
         volumeOf,
         {62, 62, 64, 61},
         twoTicks},
    });
}

} // namespace
