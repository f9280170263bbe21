#include "assets/embedded_assets.h"

// assets/music/quarn.xm, written by quarn-compose and linked in by quarn_embed.
extern "C" const unsigned char quarnModule[], quarnModule_end[];

EmbeddedBytes embeddedModule() {
    return EmbeddedBytes{quarnModule, static_cast<size_t>(quarnModule_end - quarnModule)};
}
