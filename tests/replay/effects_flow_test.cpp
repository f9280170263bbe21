// Bxx, Dxy, E6y, EEy and Fxx: where the song goes next and how long a row lasts.
#include "tests/replay/effects_fixture.h"

using namespace effects_test;

namespace {

// order x 100 + row of the row being played.
int32_t positionOf(const Module& song, const MusicChannel&) {
    // The sum is unambiguous only while rows stay below 100. The longest pattern in these tests
    // has 80 rows, so 163 can only mean order 1, row 63.
    return song.currentOrder * 100 + song.currentRow;
}
// A probe gets both the song and the channel, so one that reads only song-wide state leaves the
// channel unnamed.
int32_t speedOf(const Module& song, const MusicChannel&) {
    return song.speed;
}
int32_t samplesPerTickOf(const Module& song, const MusicChannel&) {
    return song.samplesPerTick;
}

// Three orders of four-row patterns, one row per tick unless a case says otherwise.
SongShape threeOrders(int32_t channels = 2, int32_t speed = 1) {
    // Two channels are the default because the cases on effects in a later channel need a second
    // column. At speed 1 each expected value stands for one row.
    SongShape shape;
    shape.channels = channels;
    shape.rows = 4;
    shape.orders = 3;
    shape.speed = speed;
    return shape;
}

// Each case gives a name, the cells, a probe, the value expected on each tick from the first on,
// and the song's shape. A cell reads row, channel, note, instrument, volume column, effect and
// parameter, then the order if it is not order 0.
TEST(EffectsFlow, PositionPerTick) {
    // Loops that reach row 5 or later need more than the usual four rows. The start row a loop
    // leaves behind shows as the first value of the next order, such as 105.
    const SongShape eightRows{.rows = 8, .orders = 3, .speed = 1};
    // Dxy reads its parameter as decimal digits, so 0x63 is row 63, not 99. Channels act from left
    // to right: Bxx clears the row that a Dxy before it chose, while a Dxy after it sets the row
    // and keeps the order. EEy adds y times the speed known at that moment: at speed 2, EE1 and
    // then F04 last 4 + 2 = 6 ticks, F04 and then EE1 last 4 + 4 = 8.
    expectTicks({
        {"B02 jumps to order 2; the song wraps to order 0 after the last",
         {at(0, 0, 0, 0, 0, 'B', 0x02)},
         positionOf,
         {0, 200, 201, 202, 203, 0, 200},
         threeOrders()},
        {"B05 past the song's end goes to order 0",
         {at(0, 0, 0, 0, 0, 'B', 0x05)},
         positionOf,
         {0, 0, 0},
         threeOrders()},
        {"D02 breaks to row 2 of the next order",
         {at(1, 0, 0, 0, 0, 'D', 0x02)},
         positionOf,
         {0, 1, 102, 103},
         threeOrders()},
        {"D63 breaks to row 63",
         {at(0, 0, 0, 0, 0, 'D', 0x63)},
         positionOf,
         {0, 163},
         SongShape{.rows = 80, .orders = 2, .speed = 1}},
        {"D64 is above row 63 and breaks to row 0, even where the pattern has that row",
         {at(0, 0, 0, 0, 0, 'D', 0x64)},
         positionOf,
         {0, 100},
         SongShape{.rows = 80, .orders = 2, .speed = 1}},
        {"D04 past the target pattern's last row breaks to row 0",
         {at(0, 0, 0, 0, 0, 'D', 0x04)},
         positionOf,
         {0, 100},
         threeOrders()},
        {"Dxy in the last order continues at order 0, not at the restart position",
         {at(0, 0, 0, 0, 0, 'B', 0x02), at(0, 0, 0, 0, 0, 'D', 0x01, 2)},
         positionOf,
         {0, 200, 1, 2},
         threeOrders()},
        {"B02 then D01 in a later channel: order 2, row 1",
         {at(0, 0, 0, 0, 0, 'B', 0x02), at(0, 1, 0, 0, 0, 'D', 0x01)},
         positionOf,
         {0, 201},
         threeOrders()},
        {"D01 then B02 in a later channel: order 2, row 0",
         {at(0, 0, 0, 0, 0, 'D', 0x01), at(0, 1, 0, 0, 0, 'B', 0x02)},
         positionOf,
         {0, 200},
         threeOrders()},
        {"E60 and E62 play rows 1 and 2 three times; the next pattern starts at the loop's row",
         {at(1, 0, 0, 0, 0, 'E', 0x60), at(2, 0, 0, 0, 0, 'E', 0x62)},
         positionOf,
         {0, 1, 2, 1, 2, 1, 2, 3, 101, 102, 103, 200},
         threeOrders()},
        {"E60 at row 5 and E63 at row 7: after the fourth pass the next order starts at row 5, once",
         {at(5, 0, 0, 0, 0, 'E', 0x60), at(7, 0, 0, 0, 0, 'E', 0x63)},
         positionOf,
         {0, 1, 2, 3, 4, 5, 6, 7, 5, 6, 7, 5, 6, 7, 5, 6, 7, 105, 106, 107, 200},
         eightRows},
        {"a later Bxx in the looped pattern goes to row 0, and the pattern after starts at row 0",
         {at(1, 0, 0, 0, 0, 'E', 0x60), at(2, 0, 0, 0, 0, 'E', 0x61), at(3, 0, 0, 0, 0, 'B', 0x01)},
         positionOf,
         {0, 1, 2, 1, 2, 3, 100, 101, 102, 103, 104, 105, 106, 107, 200},
         eightRows},
        {"a later Dxx goes to its own row, and the pattern after starts at row 0",
         {at(1, 0, 0, 0, 0, 'E', 0x60), at(2, 0, 0, 0, 0, 'E', 0x61), at(3, 0, 0, 0, 0, 'D', 0x06)},
         positionOf,
         {0, 1, 2, 1, 2, 3, 106, 107, 200},
         eightRows},
        {"E61 with D00 in a later channel: the break wins",
         {at(1, 0, 0, 0, 0, 'E', 0x60), at(2, 0, 0, 0, 0, 'E', 0x61), at(2, 1, 0, 0, 0, 'D', 0x00)},
         positionOf,
         {0, 1, 2, 100},
         threeOrders()},
        {"D00 with E61 in a later channel: the break's order at the loop row",
         {at(1, 1, 0, 0, 0, 'E', 0x60), at(2, 0, 0, 0, 0, 'D', 0x00), at(2, 1, 0, 0, 0, 'E', 0x61)},
         positionOf,
         {0, 1, 2, 101},
         threeOrders()},
        {"EE2 at speed 2 makes the row last 6 ticks",
         {at(0, 0, 0, 0, 0, 'E', 0xE2)},
         positionOf,
         {0, 0, 0, 0, 0, 0, 1},
         threeOrders(1, 2)},
        {"F04 after EE1 keeps the delay computed at speed 2",
         {at(0, 0, 0, 0, 0, 'E', 0xE1), at(0, 1, 0, 0, 0, 'F', 0x04)},
         positionOf,
         {0, 0, 0, 0, 0, 0, 1},
         threeOrders(2, 2)},
        {"F04 before EE1 delays by the new speed",
         {at(0, 0, 0, 0, 0, 'F', 0x04), at(0, 1, 0, 0, 0, 'E', 0xE1)},
         positionOf,
         {0, 0, 0, 0, 0, 0, 0, 0, 1},
         threeOrders(2, 2)},
        {"F00 keeps the speed", {at(0, 0, 0, 0, 0, 'F', 0x00)}, positionOf, {0, 0, 0, 0}, threeOrders(1, 6)},
        {"F1F sets speed 31", {at(0, 0, 0, 0, 0, 'F', 0x1F)}, speedOf, {31}, threeOrders(1)},
        {"F20 sets 32 BPM",
         {at(0, 0, 0, 0, 0, 'F', 0x20)},
         samplesPerTickOf,
         {3445}, // 2.5 s / 32 of 44 100 frames, truncated
         threeOrders(1)},
    });
}

// The loop case in steps: E60 stores row 3 in order 0; E61 in order 1 asks for that row, finds
// only two rows and replays row 0, hence 100 twice. The loop is then spent, and the stored row 3
// starts order 2, hence 203.
TEST(EffectsFlow, RowsPastAShorterPatternFallBackToRow0) {
    // Order 1 plays a two-row pattern: a loop row of 3 kept from order 0, or a D03, lies past its end.
    const TickCase cases[] = {
        {"loop row",
         {at(3, 0, 0, 0, 0, 'E', 0x60), at(0, 0, 0, 0, 0, 'E', 0x61, 1)},
         positionOf,
         {0, 1, 2, 3, 100, 100, 101, 203, 0}}, // the next pattern has row 3: the loop's row starts it
        {"break row", {at(0, 0, 0, 0, 0, 'D', 0x03)}, positionOf, {0, 100, 101, 200}},
    };
    // The cases run one by one here because the pattern has to be shortened after the song is
    // built and before its first tick.
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestSong test(threeOrders(1), c.cells);
        test.patterns[1].rowCount = 2;
        // The length of the expected list sets how many ticks are played.
        EXPECT_EQ(playAndWatch(test, c.expected.size(), c.probe, 0), c.expected);
    }
}

} // namespace
