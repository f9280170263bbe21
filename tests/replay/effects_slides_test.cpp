// Volume and period slides: A, C, EA/EB, 1/2, E1/E2, X1/X2, with their memories and limits.
#include "tests/replay/effects_fixture.h"

using namespace effects_test;

namespace {

// A semitone is 64 period units, so the 95 steps from 7680 down to 1600 make the highest note 96.
// The 2xx case starts here because a ceiling, if there were one, would show soonest at the longest
// period.
constexpr uint8_t LowestNote = 1; // period 7680; HighestNote has period 1600

// In Axy the high digit slides up and the low digit down, on every tick but the row tick. EAy and
// EBy act on the row tick instead: 32 + 3 = 35, EA0 adds 3 again for 38, EB0 finds its own memory
// empty, and EB5 gives 33. In the last case the column sets 3 before EBF acts, so 3 - 15 is held
// at 0.
TEST(EffectsSlides, VolumeFollowsTheSlideTickByTick) {
    expectTicks({
        {"A0F from 10 reaches 0 on tick 1 and stays",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 10, 'A', 0x0F)},
         volumeOf,
         {10, 0, 0, 0, 0, 0, 0}},
        {"A10 at 64 stays at 64",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 64, 'A', 0x10)},
         volumeOf,
         {64, 64, 64, 64, 64, 64}},
        {"A00 slides on with the remembered parameter, never at the row tick",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 32, 'A', 0x02), at(1, 0, 0, 0, 0, 'A', 0x00)},
         volumeOf,
         {32, 30, 28, 26, 24, 22, 22, 20, 18, 16, 14, 12}},
        {"5xy and 6xy share the memory of Axy",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 32, 'A', 0x20), at(1, 0, 0, 0, 0, '5', 0x00),
          at(2, 0, 0, 0, 0, '6', 0x00)},
         volumeOf,
         {32, 34, 36, 38, 40, 42, 42, 44, 46, 48, 50, 52, 52, 54, 56, 58, 60, 62}},
        {"C50 sets 80 without a cap; a slide up then pulls it down to 64",
         {at(0, 0, NoteC4, Instrument1, 0, 'C', 0x50), at(1, 0, 0, 0, 0, 'A', 0x10)},
         volumeOf,
         {80, 80, 80, 80, 80, 80, 80, 64, 64}},
        {"volume column 0x55 is ignored",
         {at(0, 0, NoteC4, Instrument1, 0x55)},
         volumeOf,
         {SampleVolume, SampleVolume}},
        {"EAy and EBy act once per row and keep one memory each: EB0 after EA3 does nothing",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 32, 'E', 0xA3), at(1, 0, 0, 0, 0, 'E', 0xA0),
          at(2, 0, 0, 0, 0, 'E', 0xB0), at(3, 0, 0, 0, 0, 'E', 0xB5)},
         volumeOf,
         {35, 35, 38, 38, 38, 38, 33, 33},
         SongShape{.speed = 2}},
        {"EAy caps at 64 and EBy floors at 0",
         {at(0, 0, NoteC4, Instrument1, SetVolume + 62, 'E', 0xAF), at(1, 0, 0, 0, SetVolume + 3, 'E', 0xBF)},
         volumeOf,
         {64, 0},
         SongShape{.speed = 1}},
    });
}

// Parameters of 1xx, 2xx, E1y and E2y count in steps of 4 period units, those of X1y and X2y in
// single units. 1FF therefore moves by 1020: 1600, 580, then -440 is held at 56. With E12 the
// period goes from 4608 to 4600 and E10 repeats it; after two moves up by 12, the last E10 still
// recalls 2 and takes 4616 to 4608.
TEST(EffectsSlides, PeriodFollowsThePortamentoTickByTick) {
    expectTicks({
        {"1xx with memory 2 lowers the period by 8 on every later tick",
         {at(0, 0, NoteC4, Instrument1, 0, '1', 0x02), at(1, 0, 0, 0, 0, '1', 0x00)},
         periodOf,
         {PeriodC4, 4600, 4592, 4584, 4576, 4568, 4568, 4560}},
        {"1xx stops at period 56",
         {at(0, 0, HighestNote, Instrument1, 0, '1', 0xFF)},
         periodOf,
         {1600, 580, 56, 56}},
        {"2xx has no ceiling",
         {at(0, 0, LowestNote, Instrument1, 0, '2', 0xFF)},
         periodOf,
         {7680, 8700, 9720}},
        {"E1y and E2y move once at the row tick, each with its own memory",
         {at(0, 0, NoteC4, Instrument1, 0, 'E', 0x12), at(1, 0, 0, 0, 0, 'E', 0x10),
          at(2, 0, 0, 0, 0, 'E', 0x23), at(3, 0, 0, 0, 0, 'E', 0x20), at(4, 0, 0, 0, 0, 'E', 0x10)},
         periodOf,
         {4600, 4600, 4592, 4592, 4604, 4604, 4616, 4616, 4608},
         SongShape{.speed = 2}},
        {"X1y and X2y move by single period units",
         {at(0, 0, NoteC4, Instrument1, 0, 'X', 0x12), at(1, 0, 0, 0, 0, 'X', 0x10),
          at(2, 0, 0, 0, 0, 'X', 0x23), at(3, 0, 0, 0, 0, 'X', 0x20), at(4, 0, 0, 0, 0, 'X', 0x30)},
         periodOf,
         {4606, 4604, 4607, 4610, 4610},
         SongShape{.speed = 1}},
    });
}

} // namespace
