// Keeping the intro at its own sixty frames a second whatever the display's refresh rate, and presents to
// the display's refresh rhythm where the driver returns from a present at once.
#pragma once
#include <cstdint>

// Every motion of the intro is counted in frames, made for a 60 Hz display.
inline constexpr int32_t IntroFramesPerSecond = 60;

enum class PacingMode : uint8_t {
    Native, // one frame per refresh, whatever the rate (QUARN_REFRESH=native)
    Repeat, // the rate is a multiple of 60: each frame is presented for that many refreshes
    Clock,  // any other rate: a frame is due every sixtieth of a second of the clock
};

struct FramePacing {
    PacingMode mode;
    uint64_t ticksPerSecond;
    uint64_t refreshPeriod;    // ticks of one refresh of the display
    int32_t refreshesPerFrame; // Repeat: presents of each frame
    bool mayDropFrames;        // Clock on a display slower than 60 Hz, which cannot show every frame
    bool inRhythm;             // a frame has been shown since the start or the last restart
    uint64_t rhythmStart;      // Clock: when frame 0 of the rhythm was shown
    uint64_t framesInRhythm;   // Clock: frames shown since rhythmStart
    uint64_t lastShown;        // Repeat: when the last present of the last frame returned
    bool droppedLast;          // the last frame was not shown
};

// The pacing for a display of refreshRate Hz (0 or less: unknown, taken as 60), counting time in ticks of
// ticksPerSecond; native keeps one frame per refresh.
FramePacing framePacingFor(int32_t refreshRate, uint64_t ticksPerSecond, bool native);
// True when choice (the value of QUARN_REFRESH, null when unset) asks for one frame per refresh.
bool nativeRefreshChosen(const char* choice);
// How many refreshes the frame about to be shown at now is presented for. 0 drops it: a display slower
// than 60 Hz fell a whole frame behind (never two frames in a row).
int32_t presentsOfFrame(FramePacing& pacing, uint64_t now);
// After a frame's presents returned at now: the moment the next frame is due, which the caller waits for
// (now itself where the presents keep the pace). A rhythm fallen far behind starts again at now.
uint64_t nextFrameDue(FramePacing& pacing, uint64_t now);
// Forgets the rhythm (a pass that showed nothing): the next frame starts a new one.
void restartFramePacing(FramePacing& pacing);
// Ticks of one frame where nothing is shown: a sixtieth of a second, or one refresh when native.
uint64_t idleFramePeriod(const FramePacing& pacing);

// When a present that ran from start to end counts as shown (performance-counter units): end itself if
// it waited for the refresh (half a period or more), is the first (previous 0) or came late; else one
// period after the previous one, which the caller waits for. Counting from the due moment rather than
// from the end of that wait keeps each wait's overshoot from slowing the rhythm down.
uint64_t presentShownAt(uint64_t previous, uint64_t period, uint64_t start, uint64_t end);
