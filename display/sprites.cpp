/*
 * Keeps a fixed table of decoded pictures and copies their visible parts into the back buffer.
 * loadSpriteFromMemory fills an entry, findSprite decides whether a number holds a picture, and
 * both blits go through forEachVisibleRow, which clips and hands each row to a lambda. findSprite
 * returns a pointer into the table, so a later load or release of that number changes what it
 * points to.
 */
#include "display/sprites.h"

#include <algorithm>
#include <array>

#include "display/bmp_image.h"
#include "display/clipping.h"
#include "display/display_state.h"

namespace {

std::array<Sprite, SpriteCount> sprites;

bool validNumber(int32_t n) {
    return n >= 0 && n < SpriteCount;
}

// The rows of sprite n that land on screen at x, y, handed to drawRow(source, destination, count).
template <typename DrawRow> void forEachVisibleRow(int32_t n, int32_t x, int32_t y, DrawRow drawRow) {
    const Sprite* sprite = findSprite(n);
    if (sprite == nullptr || !drawingEnabled()) return;
    ClippedRect clip{};
    if (!clipRect(x, y, sprite->width, sprite->height, displayState.width, displayState.height, clip)) return;
    for (int32_t row = 0; row < clip.height; ++row) {
        // Skips the hidden rows, then the hidden columns: a sprite placed at x = -3 starts at its
        // fourth pixel in each row. Source and destination advance by their own widths.
        const uint16_t* source =
            sprite->pixels.data() + static_cast<size_t>(clip.offsetY + row) * sprite->width + clip.offsetX;
        uint16_t* destination = displayState.backBuffer.data() +
                                static_cast<size_t>(clip.screenY + row) * displayState.width + clip.screenX;
        drawRow(source, destination, clip.width);
    }
}

} // namespace

void loadSpriteFromMemory(int32_t n, const uint8_t* image, size_t size, int32_t mode) {
    if (!validNumber(n)) return;
    sprites[n] = Sprite{};
    Rgb565Image decoded{};
    if (!decodeBmp(image, size, decoded)) return;
    sprites[n] = Sprite{decoded.width, decoded.height, mode, std::move(decoded.pixels)};
}

void blitSprite(int32_t n, int32_t x, int32_t y) {
    forEachVisibleRow(n, x, y, [](const uint16_t* source, uint16_t* destination, int32_t count) {
        std::copy(source, source + count, destination);
    });
}

void blitSpriteKeyed(int32_t n, int32_t x, int32_t y) {
    forEachVisibleRow(n, x, y, [](const uint16_t* source, uint16_t* destination, int32_t count) {
        for (int32_t i = 0; i < count; ++i) destination[i] = source[i] != 0 ? source[i] : destination[i];
    });
}

const Sprite* findSprite(int32_t n) {
    if (!validNumber(n) || sprites[n].width == 0) return nullptr;
    return &sprites[n];
}

void releaseSprites() {
    sprites.fill(Sprite{});
}
