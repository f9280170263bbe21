// quarn-asset-generator <output-dir> [--preview <dir>]: writes every file of assets/data, and with
// --preview enlarged PNG views of the pictures for a designer to look at.
#include "assets/generator/asset_files.h"
#include "assets/generator/glyph_art.h"
#include "assets/generator/logo_art.h"
#include "assets/generator/png_preview.h"
#include "assets/generator/smoke_art.h"
#include "assets/generator/title_art.h"
#include "assets/glyph_set.h"
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Binary mode keeps newline bytes from being translated on Windows. A failed open leaves the
// stream in a failed state, so the one test at the end covers opening and writing.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Copies the non-black pixels of a glyph, as the keyed blit does.
void blitKeyed(RgbImage& screen, const RgbImage& sprite, int left, int top) {
    for (int y = 0; y < sprite.height; ++y) {
        for (int x = 0; x < sprite.width; ++x) {
            const Rgb& c = pixelAt(sprite, x, y);
            const int sx = left + x, sy = top + y;
            // Black acts as the transparent key. All four sides are clipped, since a glyph may
            // start left of the screen.
            if (c == Rgb{} || sx < 0 || sy < 0 || sx >= screen.width || sy >= screen.height) continue;
            pixelAt(screen, sx, sy) = c;
        }
    }
}

// Clips only on the right and at the bottom, so left and top must not be negative.
void blit(RgbImage& screen, const RgbImage& sprite, int left, int top) {
    for (int y = 0; y < sprite.height && top + y < screen.height; ++y) {
        for (int x = 0; x < sprite.width && left + x < screen.width; ++x) {
            pixelAt(screen, left + x, top + y) = pixelAt(sprite, x, y);
        }
    }
}

// 300 glows at random stages of their rise, scaled by nearest texel and added to the screen.
void addSmoke(RgbImage& screen, const RgbImage& texture) {
    // A fixed seed makes the preview the same on every run.
    uint32_t seed = 12345;
    auto random = [&seed](int upTo) {
        // The unsigned multiplication wraps modulo 2^32, which is part of the generator. Its low
        // bits repeat quickly, so the lowest eight are dropped before the remainder is taken. The
        // result runs from 0 to upTo inclusive.
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(upTo + 1));
    };
    for (int i = 0; i < 300; ++i) {
        // Changing the order or number of these draws changes every glow that follows.
        const int x = random(704) - 64, size = random(128);
        // Smaller glows sit higher: one of size 28 starts 100 pixels above a full-size one with
        // the same random offset.
        const int top = random(50) + 450 - (128 - size);
        for (int y = 0; y < size; ++y) {
            for (int u = 0; u < size; ++u) {
                // u stays below size, so the scaled index stays inside the texture: for a texture
                // 64 wide and size 128, u = 127 reads column 63. A size of 0 never enters the
                // loops, so nothing is divided by zero.
                const Rgb& c = pixelAt(texture, u * texture.width / size, y * texture.height / size);
                // Subtracting half the size keeps the glow centred on x + 64 at any size; addPixel
                // drops whatever falls off the screen.
                addPixel(screen, x + 64 - size / 2 + u, top + y, c);
            }
        }
    }
}

bool writePreviews(const std::string& dir) {
    constexpr int SheetColumns = 12;
    // Each cell fits the wide glyph plus a gap of two pixels. The row count divides evenly, as 48
    // glyphs in 12 columns make 4 rows; a count that is no multiple of 12 would need rounding up.
    RgbImage sheet =
        makeImage(SheetColumns * (WideGlyphWidth + 2), (GlyphSetSize / SheetColumns) * (GlyphHeight + 2));
    for (int i = 0; i < GlyphSetSize; ++i) {
        blit(sheet, renderGlyph(GlyphSet[i]), (i % SheetColumns) * (WideGlyphWidth + 2),
             (i / SheetColumns) * (GlyphHeight + 2));
    }
    // A still of the scene: title, one line of text on the sine path, logo.
    RgbImage screen = makeImage(640, 480);
    blit(screen, renderTitlePicture(), 0, 0);
    const std::string line = "greetings fly out to the moonbake: 0123";
    for (std::size_t i = 0; i < line.size(); ++i) {
        // The first glyph starts at -12, partly off the screen, so the line has to go through the
        // clipping blit.
        const int x = static_cast<int>(i) * 17 - 12;
        const int phase = (static_cast<int>(i) * 9 + 30) % 360;
        // The path swings 60 pixels around row 260. The first glyph has phase 30, whose sine is
        // 0.5, and lands in row 290.
        const int y = 260 + static_cast<int>(std::lround(std::sin(phase * 3.14159265358979 / 180.0) * 60.0));
        blitKeyed(screen, renderGlyph(line[i]), x, y);
    }
    // The logo is 67 x 21, so at this position its last column and row fall outside the 640 x 480
    // screen and are clipped.
    blit(screen, renderLogo(), 574, 460);
    // Added last, so that the glow brightens title, text and logo instead of being painted over.
    addSmoke(screen, renderSmokeTexture());
    // The chain stops at the first preview that cannot be written, and the later ones are not
    // attempted.
    return writePngPreview(renderTitlePicture(), 2, dir + "/title.png") &&
           writePngPreview(renderSmokeTexture(), 6, dir + "/smoke.png") &&
           writePngPreview(renderLogo(), 8, dir + "/logo.png") &&
           writePngPreview(sheet, 4, dir + "/glyphs.png") && writePngPreview(screen, 1, dir + "/screen.png");
}

} // namespace

int main(int argc, char** argv) {
    // argc is tested before argv[2] is read, so a missing argument is never touched. Wrong usage
    // exits with 2, a failed build or write with 1.
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--preview")) {
        std::fprintf(stderr, "usage: %s <output-dir> [--preview <dir>]\n", argv[0]);
        return 2;
    }
    const std::string outDir = argv[1];
    // Stops at the first failure and leaves the files already written in place. The output
    // directory must exist, because opening a stream does not create it.
    for (const AssetFile& file : buildAssetFiles()) {
        if (file.bytes.empty()) {
            std::fprintf(stderr, "error: could not build %s\n", file.name.c_str());
            return 1;
        }
        if (!writeFile(outDir + "/" + file.name, file.bytes)) {
            std::fprintf(stderr, "error: cannot write %s/%s\n", outDir.c_str(), file.name.c_str());
            return 1;
        }
    }
    // Previews are made only after every asset has been written, so a failure here leaves the
    // complete asset set on disk.
    if (argc == 4 && !writePreviews(argv[3])) {
        std::fprintf(stderr, "error: cannot write the previews to %s\n", argv[3]);
        return 1;
    }
    return 0;
}
