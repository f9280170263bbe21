#include "intro/run_intro.h"

#include "assets/embedded_assets.h"
#include "display/display.h"
#include "intro/frame_dump.h"
#include "intro/frame_report.h"
#include "intro/music.h"
#include "intro/scene.h"

namespace {

constexpr int32_t ScreenDepth = 16;
constexpr int EndedAsChosen = 0;  // Escape, or a stop signal
constexpr int DisplayFailure = 1; // no display to start on, or it went away: not an end the user chose
constexpr const char* NoDirectXText = "Error; Can't open DirectX 7 or later";
constexpr const char* NoScreenText = "Error: Can't open a 640 * 480 screen !";

// Each step does nothing for a facility that never came up, so every path ends here.
void closeDisplayLayer() {
    releaseQuadSprites();
    closeVideo();
    closeKeyboard();
}

void runFrameLoop(Scene& scene) {
    FrameReport report = openFrameReport();
    for (;;) {
        presentFrame();
        pollMusic(); // the output's polling pass, where the platform has no thread for it
        drawSceneFrame(scene);
        countDrawnFrame(report);
        pollKeyboard();
        if (isKeyDown(KeyEscape) || terminationRequested()) break;
    }
    closeFrameReport(report);
}

} // namespace

int runIntro() {
    if (!(initVideo() && initQuadRenderer() && openKeyboard())) {
        showErrorBox(introName(), NoDirectXText);
        closeDisplayLayer();
        return DisplayFailure;
    }
    if (!openFullScreen(ScreenWidth, ScreenHeight, ScreenDepth, introName())) {
        showErrorBox(introName(), NoScreenText);
        closeDisplayLayer();
        return DisplayFailure;
    }
    Scene scene{};
    setUpScene(scene);
    Module* music = startMusic(embeddedModule());
    runFrameLoop(scene);
    stopMusic(music);
    dumpLastFrameIfAsked(); // the presented frame lives until the display layer closes
    closeDisplayLayer();
    return displayLost() ? DisplayFailure : EndedAsChosen;
}
