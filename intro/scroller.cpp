/*
 * Runs a ring of glyph slots across the screen, each with its own position and sine phase. A slot
 * that leaves on the left takes the next character of the text and re-enters on the right, so the
 * text position is shared by all slots and advances once per recycled slot.
 */
#include "intro/scroller.h"

#include <cmath>

#include "assets/embedded_assets.h"
#include "display/sprites.h"

namespace {

// The code of the character at 1-based position, 0 past the end of the text.
int32_t characterAt(const Scene& scene, int32_t position) {
    if (position < 1 || position > static_cast<int32_t>(scene.scrollText.size())) return 0;
    return static_cast<unsigned char>(scene.scrollText[position - 1]);
}

void recycle(Scene& scene, ScrollGlyph& slot) {
    scene.textPosition += 1;
    int32_t glyph = characterAt(scene, scene.textPosition);
    if (glyph == RestartMarker) {
        // Position 0 makes the next recycled slot take character 1; this slot shows a space
        // instead of the marker.
        scene.textPosition = 0;
        glyph = SpaceGlyph;
    }
    slot.glyph = glyph;
    // A slot starting at 0 reaches -18 on its ninth frame and re-enters at 663, when the last slot
    // stands at 645.
    slot.x = ReenterX;
}

} // namespace

void setUpScroller(Scene& scene) {
    for (int32_t i = 1; i <= ScrollGlyphCount; ++i)
        scene.scrollGlyphs[i - 1] = ScrollGlyph{GlyphSpacing * i - GlyphSpacing, SpaceGlyph, PhaseStep * i};
    scene.textPosition = 0;
}

void drawScroller(Scene& scene) {
    for (ScrollGlyph& slot : scene.scrollGlyphs) {
        slot.phase += 1;
        // Slot 40 starts at phase 360, one past a 360-entry table, but is advanced and wrapped
        // before the lookup: 361 becomes 1.
        if (slot.phase > SineTableSize - 1) slot.phase -= SineTableSize;
        slot.x -= ScrollStep;
        if (slot.x < RecycleBelowX) recycle(scene, slot);
        const double wave = static_cast<double>(scene.sineTable[slot.phase]) * WaveHeight + WaveCentreY;
        blitSpriteKeyed(slot.glyph, slot.x, static_cast<int32_t>(std::nearbyint(wave)));
    }
}
