/*
 * Picks a pacing from the display's rate, then tells the caller how often to present each frame
 * and how long to wait after it. presentsOfFrame is asked before a frame and nextFrameDue after
 * its presents, even when there were none, since dropped frames count in the rhythm too. Both keep
 * their state in the caller's FramePacing. No clock is read here: times come in as ticks of
 * ticksPerSecond.
 */
#include "platform/present_pacing.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t RateToleranceHz = 1;        // 59.94 Hz is reported as 59 or 60: still one refresh a frame
constexpr uint64_t FramesBehindToRestart = 2; // further behind, catching up would rush the motion

uint64_t dueOfFrame(const FramePacing& pacing, uint64_t frame) {
    // Multiplied before dividing, so rounding does not add up: at 1000 ticks a second frame 3 is
    // due at 50, not 3 * 16 = 48.
    return pacing.rhythmStart + frame * pacing.ticksPerSecond / IntroFramesPerSecond;
}

uint64_t framePeriod(const FramePacing& pacing) {
    return pacing.ticksPerSecond / IntroFramesPerSecond;
}

} // namespace

FramePacing framePacingFor(int32_t refreshRate, uint64_t ticksPerSecond, bool native) {
    const int32_t rate = refreshRate > 0 ? refreshRate : IntroFramesPerSecond;
    FramePacing pacing{};
    pacing.ticksPerSecond = ticksPerSecond;
    pacing.refreshPeriod = ticksPerSecond / static_cast<uint64_t>(rate);
    pacing.refreshesPerFrame = 1;
    // The nearest multiple of 60: 119 Hz gives 2 and is within its tolerance of 2, so Repeat; 144
    // Hz also gives 2 but is 24 off, so Clock.
    const int32_t multiple = (rate + IntroFramesPerSecond / 2) / IntroFramesPerSecond;
    if (native) {
        pacing.mode = PacingMode::Native;
    } else if (multiple >= 1 &&
               std::abs(rate - multiple * IntroFramesPerSecond) <= RateToleranceHz * multiple) {
        pacing.mode = PacingMode::Repeat;
        pacing.refreshesPerFrame = multiple;
    } else {
        pacing.mode = PacingMode::Clock;
        pacing.mayDropFrames = rate < IntroFramesPerSecond;
    }
    return pacing;
}

bool nativeRefreshChosen(const char* choice) {
    return choice != nullptr && std::strcmp(choice, "native") == 0;
}

int32_t presentsOfFrame(FramePacing& pacing, uint64_t now) {
    switch (pacing.mode) {
    case PacingMode::Native: return 1;
    case PacingMode::Repeat: {
        // A frame drawn late has already stood for some of its refreshes: it gets only the rest.
        if (!pacing.inRhythm || now <= pacing.lastShown) return pacing.refreshesPerFrame;
        const auto stood = static_cast<int32_t>((now - pacing.lastShown) / pacing.refreshPeriod);
        // With three refreshes a frame, a delay of 1.5 refreshes leaves two presents; however long
        // the delay, one remains.
        return stood >= pacing.refreshesPerFrame ? 1 : pacing.refreshesPerFrame - stood;
    }
    case PacingMode::Clock: {
        const bool wholeFrameLate =
            pacing.inRhythm && now >= dueOfFrame(pacing, pacing.framesInRhythm) + framePeriod(pacing);
        // The right side still reads the previous frame's answer, which is what rules out two
        // drops in a row.
        pacing.droppedLast = pacing.mayDropFrames && wholeFrameLate && !pacing.droppedLast;
        return pacing.droppedLast ? 0 : 1;
    }
    }
    return 1;
}

uint64_t nextFrameDue(FramePacing& pacing, uint64_t now) {
    if (pacing.mode == PacingMode::Native) return now;
    if (pacing.mode == PacingMode::Repeat) {
        pacing.inRhythm = true;
        pacing.lastShown = now;
        return now;
    }
    if (!pacing.inRhythm) {
        pacing.inRhythm = true;
        pacing.rhythmStart = now;
        pacing.framesInRhythm = 0;
    }
    ++pacing.framesInRhythm;
    const uint64_t due = dueOfFrame(pacing, pacing.framesInRhythm);
    if (now > due + FramesBehindToRestart * framePeriod(pacing)) {
        pacing.rhythmStart = now;
        pacing.framesInRhythm = 0;
        return now;
    }
    return due > now ? due : now;
}

void restartFramePacing(FramePacing& pacing) {
    pacing.inRhythm = false;
    pacing.droppedLast = false;
}

uint64_t idleFramePeriod(const FramePacing& pacing) {
    return pacing.mode == PacingMode::Native ? pacing.refreshPeriod : framePeriod(pacing);
}

uint64_t presentShownAt(uint64_t previous, uint64_t period, uint64_t start, uint64_t end) {
    // The subtraction is unsigned, so start must not be later than end.
    const bool presentWaited = end - start >= period / 2;
    if (presentWaited || previous == 0) return end;
    const uint64_t due = previous + period;
    return end < due ? due : end;
}
