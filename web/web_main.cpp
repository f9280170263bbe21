// The browser build's program: index.html runs the intro, player.html the module player on the same code.
#include <emscripten.h>

#include <cstdint>

#include "display/random.h"
#include "intro/run_intro.h"
#include "player/replay/mix_rate.h"

namespace {
constexpr int32_t NoSeed = -1;
}

// The seed in the page's address (?seed=K, K from 0 up), or NoSeed.
EM_JS(int32_t, quarnWebSeed, (), { return QuarnWeb.seed(); });
EM_JS(int, quarnWebIsIntroPage, (), { return QuarnWeb.isIntroPage() ? 1 : 0; });
EM_JS(void, quarnWebStarted, (int frameRate), { QuarnWeb.started(frameRate); });
EM_JS(void, quarnWebEnded, (), { QuarnWeb.ended(); });

int main() {
    quarnWebStarted(DefaultMixRate); // the rate the intro's and the player page's streams play at
    if (!quarnWebIsIntroPage()) return 0; // the player page calls in through its own exports
    // A seeded run shows the same frames as quarn-capture --seed K.
    const int32_t seed = quarnWebSeed();
    if (seed != NoSeed) seedRandom(static_cast<uint64_t>(seed));
    runIntro();
    quarnWebEnded();
    return 0;
}
