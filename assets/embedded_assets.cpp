/*
 * Turns byte ranges linked into the program into the views and tables it reads. Pictures and the
 * scroll text are handed out as a pointer and a size directly over the embedded bytes, without
 * copying. The glyph pack and the sine table are decoded on first use and kept in function-local
 * statics, so the pointers handed out stay valid while those statics live. The fixed glyphs and
 * the extra ones come from the same split of the pack, so whichever is asked for first does the
 * work for both.
 */
#include "assets/embedded_assets.h"
#include "assets/glyph_set.h"
#include <algorithm>
#include <array>
#include <cstring>

// The committed files of assets/data, linked in by quarn_embed.
extern "C" const unsigned char quarnTitleBmp[], quarnTitleBmp_end[];
extern "C" const unsigned char quarnSmokeBmp[], quarnSmokeBmp_end[];
extern "C" const unsigned char quarnLogoBmp[], quarnLogoBmp_end[];
extern "C" const unsigned char quarnGlyphPack[], quarnGlyphPack_end[];
extern "C" const unsigned char quarnScrollText[], quarnScrollText_end[];
extern "C" const unsigned char quarnSineTable[], quarnSineTable_end[];
extern "C" const unsigned char quarnGlyphCodes[], quarnGlyphCodes_end[];
extern "C" const unsigned char quarnIntroName[], quarnIntroName_end[];

namespace {

constexpr size_t BmpFileSizeOffset = 2; // the file header's little-endian size field
constexpr size_t BmpFileSizeBytes = 4;

// The end symbol lies one past the last byte, so the difference is the size, and equal addresses
// give an empty view.
EmbeddedBytes between(const unsigned char* begin, const unsigned char* end) {
    return EmbeddedBytes{begin, static_cast<size_t>(end - begin)};
}

// Reads byte by byte, so neither the host's byte order nor the alignment of p matters; files
// inside the pack can start at any offset. The bytes 36 04 00 00 give 0x436, which is 1078.
uint32_t readLittle32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

struct GlyphTables {
    std::array<EmbeddedGlyph, GlyphCount> glyphs{};
    std::array<EmbeddedGlyph, MaxExtraGlyphs> extras{};
    int extraCount = 0;
};

// The pack holds the glyph BMP files back to back, the 48 first and then one per extra code; each file's
// header gives its length. A length that would run past the pack ends the walk, and the remaining glyphs
// stay empty.
GlyphTables splitGlyphPack() {
    // The loop below indexes GlyphSet up to GlyphCount, so the two sizes must agree.
    static_assert(GlyphSetSize == GlyphCount);
    GlyphTables result;
    const EmbeddedBytes pack = between(quarnGlyphPack, quarnGlyphPack_end);
    const EmbeddedBytes codes = between(quarnGlyphCodes, quarnGlyphCodes_end);
    // Codes beyond MaxExtraGlyphs are dropped, which keeps the loop inside the extras array.
    result.extraCount = static_cast<int>(std::min<size_t>(codes.size, MaxExtraGlyphs));
    size_t offset = 0;
    for (int i = 0; i < GlyphCount + result.extraCount; ++i) {
        EmbeddedGlyph& glyph = i < GlyphCount ? result.glyphs[i] : result.extras[i - GlyphCount];
        glyph.character = i < GlyphCount ? GlyphSet[i] : static_cast<char>(codes.data[i - GlyphCount]);
        // offset never passes pack.size, so the subtraction cannot wrap. The loop goes on instead
        // of breaking because the remaining glyphs still need their character codes.
        if (pack.size - offset < BmpFileSizeOffset + BmpFileSizeBytes) continue;
        const size_t length = readLittle32(pack.data + offset + BmpFileSizeOffset);
        // A zero length would leave offset where it is and make no progress. Moving offset to the
        // end makes the check above skip the bitmap of each later glyph.
        if (length == 0 || length > pack.size - offset) {
            offset = pack.size;
            continue;
        }
        glyph.bitmap = EmbeddedBytes{pack.data + offset, length};
        offset += length;
    }
    return result;
}

const GlyphTables& glyphTables() {
    static const GlyphTables tables = splitGlyphPack();
    return tables;
}

std::array<float, SineTableSize> decodeSineTable() {
    std::array<float, SineTableSize> table{};
    const EmbeddedBytes bytes = between(quarnSineTable, quarnSineTable_end);
    // Stops at the last whole float: a short table leaves its remaining entries at zero, and
    // surplus bytes are ignored.
    for (size_t i = 0; i < table.size() && (i + 1) * sizeof(float) <= bytes.size; ++i) {
        const uint32_t bits = readLittle32(bytes.data + i * sizeof(float));
        // Copying the bits turns them into a float without breaking the aliasing rules.
        std::memcpy(&table[i], &bits, sizeof(float));
    }
    return table;
}

} // namespace

EmbeddedBytes titlePictureBmp() {
    return between(quarnTitleBmp, quarnTitleBmp_end);
}

EmbeddedBytes smokeTextureBmp() {
    return between(quarnSmokeBmp, quarnSmokeBmp_end);
}

EmbeddedBytes logoBmp() {
    return between(quarnLogoBmp, quarnLogoBmp_end);
}

const EmbeddedGlyph* glyphs() {
    return glyphTables().glyphs.data();
}

ExtraGlyphs extraGlyphs() {
    return ExtraGlyphs{glyphTables().extras.data(), glyphTables().extraCount};
}

const char* introName() {
    return reinterpret_cast<const char*>(quarnIntroName); // the embedding ends it with a zero byte
}

EmbeddedBytes scrollTextBytes() {
    return between(quarnScrollText, quarnScrollText_end);
}

const float* sineTable() {
    static const std::array<float, SineTableSize> table = decodeSineTable();
    return table.data();
}
