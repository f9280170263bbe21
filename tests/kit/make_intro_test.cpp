// scripts/make-intro.sh as a group runs it: one release intro built from small fixture inputs and checked
// frame by frame and sample by sample, then every refused input, each with its one line and no build.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "assets/generator/bmp_writer.h"
#include "assets/generator/png_preview.h"
#include "assets/glyph_set.h"
#include "display/bmp_image.h"
#include "display/pixel_format.h"
#include "player/output/offline_render.h"
#include "tests/support/frame_report_pipe.h"
#include "tests/support/module_loading.h"
#include "tests/support/run_command.h"
#include "tests/support/spawned_child.h"
#include "tests/support/xm_builder.h"
#include "tools/quarn-capture/png_file.h"
#include "tools/quarn-kit/glyph_sheet.h"
#include "tools/quarn-kit/picture_conversion.h"

namespace fs = std::filesystem;
using testing_support::runCommand;

namespace {

// The geometry that the frame checks count in, all in pixels of the 640 x 480 screen. These
// numbers restate what the script's inputs must measure, so a change to the intro's layout has to
// be repeated here.
constexpr int ScreenWidth = 640, ScreenHeight = 480;
constexpr int TitleHeight = 169;
// The logo overhangs the screen by one column and one row: 574 + 67 = 641 and 460 + 21 = 481. Only
// 66 x 20 of its pixels can be seen, which is why the logo check is bounded by the screen and not
// by the logo's size.
constexpr int LogoX = 574, LogoY = 460, LogoWidth = 67, LogoHeight = 21;
// The rows searched for scroller glyphs, ScrollBottom excluded. GlyphHeight is added so that a
// glyph whose top lies at row 320 is still covered down to its last row.
constexpr int ScrollTop = 200, ScrollBottom = 320 + GlyphHeight;
constexpr int CaptureFrames = 301; // the text's first character has scrolled to x = 79 by the last
// Both frames must lie inside the capture, whose last frame is CaptureFrames - 1 = 300. The PNG
// names frame-000250.png and frame-000300.png are spelled out in the capture test, so these
// constants and those names change together.
constexpr int EarlierFrame = 250, LaterFrame = 300; // 50 frames apart: 100 pixels of scrolling
constexpr int64_t FramesBeforeEnding = 200;         // the title is up long before
// Chosen to exercise the text path: capitals, a line break, a space, digits, and characters that
// need the extra glyphs. FixtureGlyphs has to follow every change made here, since the scroller
// check compares against it and not against this string.
const std::string FixtureText = "Kit & Test\n42! @#\n";
const std::string FixtureGlyphs = "kit&test42!@#"; // what shows: capitals folded, breaks and spaces invisible
const std::string FixtureExtras = "&@#";           // glyphs beyond the 48, '@' among them
// The 48 standard glyphs followed by the 3 extras, 51 in all. The position in this string is the
// glyph's number everywhere below: it selects the colour, the cell in the sheet and the character
// found again on screen. It is built from FixtureExtras, so it must stay defined after it.
const std::string FixtureCharset = std::string(GlyphSet, GlyphSetSize) + FixtureExtras;
const std::string FixtureName = "Kit & Test Crew";

// The path comes from the build as a macro. It must not end in a slash, or parent_path would give
// the same folder again and the release would land inside the kit's own.
const fs::path KitBuild = QUARN_KIT_BUILD;
// The made intros lie beside the kit's build folder, not in it: that folder is the kit's own.
const fs::path Release = KitBuild.parent_path() / "kit-release";
const fs::path Script = fs::path(QUARN_SOURCE_TREE) / "scripts/make-intro.sh";

// Wraps a path for the shell so that spaces and the like pass through. Nothing inside is escaped,
// so the path must not contain a single quote itself.
std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// A file that is missing or cannot be opened gives an empty vector and no error, so callers learn
// of it from the comparison that follows.
std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole content. The stream is a temporary that closes at the end of the statement,
// so a command started on the next line sees the complete file. A new file gets no execute
// permission from this; a script that is to be run by name needs its mode set afterwards.
void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The screen pixel an 8-bit colour becomes, widened back as the capture's PNG frames show it.
Rgb onScreen(Rgb c) {
    // Packing and widening go through the display code's own functions, so the expected colours
    // carry the same rounding as the frames and can be compared for equality, without a tolerance.
    const uint16_t pixel = packRgb565(c.r, c.g, c.b);
    uint8_t rgb[3];
    expandRgb565Row(&pixel, 1, rgb);
    return Rgb{rgb[0], rgb[1], rgb[2]};
}

// A title colour through the 5-5-5 title file: green loses its sixth bit on the way.
Rgb titleOnScreen(Rgb c) {
    // The key test looks at the full 8-bit channels, before any bits are cut: a colour with all
    // three below KeyThreshold turns black, while one channel at or above it keeps the colour.
    if (c.r < KeyThreshold && c.g < KeyThreshold && c.b < KeyThreshold) return Rgb{};
    // Masking with 0xF8 leaves five bits in each channel. Green 30 becomes 24: it loses the bit
    // worth 4, which a six-bit green would still hold, so passing the colour to onScreen unmasked
    // would predict a different pixel.
    return onScreen(Rgb{static_cast<uint8_t>(c.r & 0xF8), static_cast<uint8_t>(c.g & 0xF8),
                        static_cast<uint8_t>(c.b & 0xF8)});
}

// Red climbs from 0 to 255 across the picture, green from 0 to 255 down it, and blue follows the
// diagonal, so a shifted, flipped or channel-swapped title shows up as mismatches. At (320, 84)
// the pixel is 127, 127, 148. The divisors 639 and 168 are the width and height less one; keep
// them in step with the size, or the ramps no longer end at 255.
RgbImage fixtureTitle() {
    RgbImage title = makeImage(ScreenWidth, TitleHeight);
    for (int y = 0; y < title.height; ++y)
        for (int x = 0; x < title.width; ++x)
            pixelAt(title, x, y) =
                Rgb{static_cast<uint8_t>(x * 255 / 639), static_cast<uint8_t>(y * 255 / 168),
                    static_cast<uint8_t>((x + y) % 256)};
    return title;
}

// Blocks 5 wide and 4 high, each row of blocks shifted by one colour against the row above. Pixel
// (7, 9) takes stripe (1 + 2) % 4 = 3, the blue one. Black is among the colours on purpose of the
// check: black logo pixels must stay black even where smoke burns behind them.
RgbImage fixtureLogo() {
    const Rgb stripes[] = {Rgb{}, Rgb{200, 30, 30}, Rgb{230, 200, 40}, Rgb{40, 60, 220}};
    RgbImage logo = makeImage(LogoWidth, LogoHeight);
    for (int y = 0; y < logo.height; ++y)
        for (int x = 0; x < logo.width; ++x) pixelAt(logo, x, y) = stripes[(x / 5 + y / 4) % 4];
    return logo;
}

// Glyph i (of the fixture's character set) is a block of its own colour with a black border; the space
// stays black. Blue is 200 in all of them, so that the blue smoke never makes one look like another.
Rgb glyphColour(int i) {
    // Red steps by 8 so that neighbouring glyphs still differ once red has only five bits. After
    // 24 glyphs red starts over and green rises by 48, which gives glyph 50 the colour 80, 160,
    // 200. The scheme holds for numbers up to 95; at 96 green would reach 256 and wrap to 0.
    return Rgb{static_cast<uint8_t>(64 + 8 * (i % 24)), static_cast<uint8_t>(64 + 48 * (i / 24)), 200};
}

// Draws one image per character of FixtureCharset, in its order, and joins them into a single
// sheet. With the wide glyphs of the standard set and three extra cells of 17 pixels it comes to
// 870 x 22, the size that the refusal for a wrong sheet names.
RgbImage fixtureGlyphSheet() {
    std::vector<RgbImage> glyphs;
    for (int i = 0; i < static_cast<int>(FixtureCharset.size()); ++i) {
        // The comparison with GlyphSetSize comes first because it guards the index: GlyphSet ends
        // there, and the extra glyphs always have the normal width.
        RgbImage glyph = makeImage(i < GlyphSetSize && isWideGlyph(GlyphSet[i]) ? WideGlyphWidth : GlyphWidth,
                                   GlyphHeight);
        // The test i > 0 sits in the loop condition, so glyph 0, the space, is never painted. For
        // the others the loops leave out the outermost pixels, and that black edge is what
        // separates two glyphs on screen.
        for (int y = 1; i > 0 && y < GlyphHeight - 1; ++y)
            for (int x = 1; x < glyph.width - 1; ++x) pixelAt(glyph, x, y) = glyphColour(i);
        glyphs.push_back(glyph);
    }
    return joinGlyphSheet(glyphs);
}

// A blue glow: the smoke lights the logo's corner, and only ever adds blue to the glyphs.
RgbImage fixtureSmoke() {
    RgbImage smoke = makeImage(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The squared distance from the centre. Inside a radius of 32 blue falls from 255 to
            // 255 - 1023 / 4 = 0, so the bound of 1024 also keeps the value from going below zero
            // before the cast. The corners, at 2048, are black.
            const int d = (x - 32) * (x - 32) + (y - 32) * (y - 32);
            pixelAt(smoke, x, y) = Rgb{0, 0, static_cast<uint8_t>(d < 1024 ? 255 - d / 4 : 0)};
        }
    return smoke;
}

// Two channels of a looped square wave: an octave, then a fifth, then a key-off.
std::vector<uint8_t> fixtureModule() {
    // Each cell is set by row, then channel, and holds note, instrument, volume column, effect and
    // effect parameter. Note 61 is 12 semitones above 49 and 56 is 7 above it; 97 is the XM
    // key-off. Sixteen rows last 1.92 seconds, so a capture of 301 frames, about five seconds,
    // runs on well past the end of the pattern.
    xmb::Module song;
    song.channels = 2;
    song.patterns.resize(1);
    song.patterns[0].rows = 16;
    xmb::setCell(song.patterns[0], song.channels, 0, 0, {49, 1, 0, 0, 0});
    xmb::setCell(song.patterns[0], song.channels, 4, 1, {61, 1, 0x30, 0, 0});
    xmb::setCell(song.patterns[0], song.channels, 8, 0, {56, 1, 0, 0, 0});
    xmb::setCell(song.patterns[0], song.channels, 12, 1, {97, 0, 0, 0, 0});
    // One period of the wave, half high and half low. The loop below covers exactly these 32
    // samples; another size needs another loopLength.
    std::vector<int16_t> square(32);
    for (size_t i = 0; i < square.size(); ++i) square[i] = i < 16 ? 90 : -90;
    song.instruments.push_back(xmb::instrumentWith(
        {xmb::Sample{.frames = square, .loopType = 1, .loopStart = 0, .loopLength = 32}}));
    return xmb::build(song);
}

// The fixture module rendered offline, as quarn-xm render would.
std::vector<int16_t> offlineRender(const std::vector<uint8_t>& module, int64_t frames) {
    // Gives interleaved stereo samples, two for each frame asked for, or an empty vector if the
    // module does not load or the render does not start. The renderer is handed a plain pointer,
    // so song has to stay alive until endOfflineRender has run; as a local of this function it
    // does.
    testing_support::ModulePtr song = testing_support::loadModuleFromBytes(module);
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2, 0);
    OfflineRender render{};
    if (!song || !beginOfflineRender(render, song.get())) return {};
    renderOffline(render, pcm.data(), static_cast<int32_t>(frames));
    endOfflineRender(render);
    return pcm;
}

// The PCM of a 44-byte-header WAV file.
std::vector<int16_t> wavSamples(const fs::path& path) {
    // Reads the samples low byte first: the bytes 18 FC make FC18, which is -1000 as a signed
    // 16-bit number. A file no longer than its header gives no samples, and an odd byte at the end
    // is left out.
    constexpr size_t HeaderBytes = 44;
    const std::vector<uint8_t> bytes = readBytes(path);
    std::vector<int16_t> pcm;
    for (size_t i = HeaderBytes; i + 1 < bytes.size(); i += 2)
        pcm.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
    return pcm;
}

// Uses libpng's simplified reading in its required order: the version is set before the begin
// call, which fills in width and height. Any failure returns an image without pixels, so the first
// frame read is checked for its size before its pixels are looked at.
RgbImage readPng(const fs::path& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    RgbImage image;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    // Must be set between the two libpng calls: PNG_IMAGE_SIZE works out the buffer from it, and
    // the finish call converts to it. Three bytes per pixel and a stride of 0, meaning rows
    // without padding, are what the copy loop's 3 * i relies on.
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return image;
    image = makeImage(static_cast<int>(png.width), static_cast<int>(png.height));
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = Rgb{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    return image;
}

// Left edges of the glyphs in the scroller band, left to right, and the characters they show.
std::vector<std::pair<int, char>> scrolledGlyphs(const RgbImage& frame) {
    // The reverse of glyphColour: from the colour as the screen shows it back to the character. It
    // starts at 1 because the space is black and would match the background. A colour that two
    // glyphs shared after the conversion would keep only the later one, hence the wide steps in
    // glyphColour.
    std::map<std::tuple<int, int, int>, char> byColour;
    for (int i = 1; i < static_cast<int>(FixtureCharset.size()); ++i) {
        const Rgb c = onScreen(glyphColour(i));
        byColour[{c.r, c.g, c.b}] = FixtureCharset[i];
    }
    std::vector<std::pair<int, char>> found;
    char previous = 0;
    // Goes over the band column by column. A column belongs to the first glyph colour met in it
    // from the top; pixels tinted by the smoke match nothing and are passed over, and 0 stands for
    // a column without a glyph.
    for (int x = 0; x < ScreenWidth; ++x) {
        char shown = 0;
        for (int y = ScrollTop; y < ScrollBottom && !shown; ++y) {
            const Rgb c = pixelAt(frame, x, y);
            const auto hit = byColour.find({c.r, c.g, c.b});
            if (hit != byColour.end()) shown = hit->second;
        }
        // A glyph is noted only where the character changes. The black edge resets previous to 0,
        // so the same character twice in a row still counts as two glyphs. The x noted is the
        // first coloured column, one inside the cell, which cancels out when two frames are
        // compared.
        if (shown && shown != previous) found.push_back({x, shown});
        previous = shown;
    }
    return found;
}

// The inputs are keyed by file name, such as "tune.xm", and allInputs looks up each of those keys,
// so a map passed to it must hold all six.
struct Fixture {
    fs::path dir;
    std::map<std::string, fs::path> inputs;
};

// The fixture inputs, written once for the whole suite.
const Fixture& fixture() {
    // A function-local static: the first caller writes the files and later callers get the same
    // set. The process id in the folder name keeps processes running side by side apart. Since all
    // tests share these files, a test that needs a different input copies the map and writes under
    // another name.
    static const Fixture made = [] {
        Fixture f{fs::path(testing::TempDir()) / ("quarn-make-intro-" + std::to_string(getpid())), {}};
        fs::create_directories(f.dir);
        // Records the path under its name and hands it back, so that each call below both
        // registers an input and says where to write it.
        const auto input = [&f](const std::string& name) { return f.inputs[name] = f.dir / name; };
        writePngPreview(fixtureTitle(), 1, input("title.png"));
        writePngPreview(fixtureLogo(), 1, input("logo.png"));
        writePngPreview(fixtureSmoke(), 1, input("smoke.png"));
        const std::vector<uint8_t> sheet = encodeBmp24(fixtureGlyphSheet()); // one input as BMP
        writeBytes(input("glyphs.bmp"), std::string(sheet.begin(), sheet.end()));
        writeBytes(input("text.txt"), FixtureText);
        xmb::writeFile(input("tune.xm"), fixtureModule());
        return f;
    }();
    return made;
}

// The charset in single quotes for the shell, its own quote written as '\''.
std::string quotedCharset() {
    // A single-quoted shell string cannot hold a single quote, so for each one the string is
    // closed, an escaped quote is added and the string is opened again.
    std::string out = "'";
    for (char c : FixtureCharset) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Starts with a space, like every option string in these tests, so that the pieces can be joined
// without further care. Options appended after it come later on the command line, which the
// refusal cases use to follow the good charset with a bad one.
std::string allInputs(const std::map<std::string, fs::path>& inputs) {
    return " --module " + quoted(inputs.at("tune.xm")) + " --text " + quoted(inputs.at("text.txt")) +
           " --title " + quoted(inputs.at("title.png")) + " --logo " + quoted(inputs.at("logo.png")) +
           " --smoke " + quoted(inputs.at("smoke.png")) + " --glyphs " + quoted(inputs.at("glyphs.bmp")) +
           " --charset " + quotedCharset();
}

// The one intro of the suite: every input of its own, its name, and its logo above the smoke.
std::string releaseOptions() {
    // The order of the tail matters: the disk test cuts this string at " --capture" and the stop
    // test at the last " -o ", each to put its own output in place. An option added after these
    // would be lost there.
    return allInputs(fixture().inputs) + " --name '" + FixtureName + "' --logo-over-smoke --capture -o " +
           quoted(Release / "intro");
}

// All runs share one build folder, so the runs after the first can reuse what is already built.
// That also means the tests must not run at the same time as each other.
std::string makeIntro(const std::string& arguments) {
    return "bash " + quoted(Script) + " --build-dir " + quoted(KitBuild) + " --jobs 4" + arguments;
}

// The intro is made once, before the first test, and its result is kept in built. Tests that use
// the made intro assert its exit status first, so that a failed build shows its own error output
// and not a string of follow-up failures.
class MakeIntro : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Clears what an earlier run left, so that no old intro can pass for the new one.
        fs::remove_all(Release);
        // An older file of the same name, not executable, gives way to the intro.
        fs::create_directories(Release);
        writeBytes(Release / "intro", "an older file");
        fs::permissions(Release / "intro", fs::perms(0644));
        built = runCommand(makeIntro(releaseOptions()));
    }
    static testing_support::CommandResult built;
};
testing_support::CommandResult MakeIntro::built;

TEST_F(MakeIntro, BuildsTheIntroAndItsCaptureAndSaysHowTheTunePlays) {
    ASSERT_EQ(built.exitStatus, 0) << built.err;
    EXPECT_TRUE(fs::is_regular_file(Release / "intro"));
    EXPECT_TRUE(fs::is_regular_file(Release / "intro-capture"));
    // An execute bit has to be there even when the tests run as root, because Linux refuses X_OK
    // on a regular file that has none. The older file was written with mode 0644, so keeping its
    // mode would fail here.
    EXPECT_EQ(access((Release / "intro").c_str(), X_OK), 0) << "the intro replaced the older file";
    // 16 rows at speed 6 and 125 BPM: 96 ticks of 20 ms.
    EXPECT_NE(built.out.find("plays 0:01.920 on 2 channels"), std::string::npos) << built.out;
    EXPECT_NE(built.out.find("name: " + FixtureName), std::string::npos) << built.out;
    EXPECT_EQ(built.err, "")
        << "every line of progress on standard output, and no warning for a logo above the smoke";
    // The script calls a tool of its own to do the work, and its name must not show through in
    // what the user reads.
    EXPECT_EQ(built.out.find("quarn-kit"), std::string::npos) << built.out;
    // The iterator leaves out the entries . and .. by itself, so a name with a leading dot here is
    // a real file that stayed behind.
    for (const fs::directory_entry& entry : fs::directory_iterator(Release))
        EXPECT_NE(entry.path().filename().string().front(), '.')
            << "no temporary file is left: " << entry.path();
}

TEST_F(MakeIntro, TheIntroShowsTheFixtureTitleAndLogoScrollsItsTextAndPlaysItsTune) {
    ASSERT_EQ(built.exitStatus, 0) << built.err;
    const fs::path frames = Release / "frames";
    const fs::path wav = Release / "tune.wav";
    // Frames from an earlier run would otherwise stand in for any that this capture fails to
    // write.
    fs::remove_all(frames);
    const auto capture =
        runCommand(quoted(Release / "intro-capture") + " --frames " + std::to_string(CaptureFrames) +
                   " --png " + quoted(frames) + " --wav " + quoted(wav));
    ASSERT_EQ(capture.exitStatus, 0) << capture.err;

    const RgbImage later = readPng(frames / "frame-000300.png");
    ASSERT_EQ(later.width, ScreenWidth);
    ASSERT_EQ(later.height, ScreenHeight);
    const RgbImage title = fixtureTitle();
    // Mismatches are counted and checked once: an expectation for each pixel could print 640 * 169
    // = 108160 failures for one misplaced title.
    int titleMismatches = 0;
    for (int y = 0; y < TitleHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            titleMismatches += !(pixelAt(later, x, y) == titleOnScreen(pixelAt(title, x, y)));
    EXPECT_EQ(titleMismatches, 0);
    // Drawn above the smoke, the logo keeps its own pixels in every frame, while the smoke lights its corner.
    const RgbImage logo = fixtureLogo();
    // Summed over all four frames, because the smoke moves and need not reach the strip in each
    // one. The strip is the 40 pixels to the left of the logo on row 475, where any blue above 0
    // can count as smoke.
    int smokeLit = 0;
    for (const int frame : {0, 100, 200, 300}) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.png", frame);
        const RgbImage shown = readPng(frames / name);
        int logoMismatches = 0;
        // Stops at the screen's edge, so the logo's last column and last row, which fall outside
        // the frame, are not compared.
        for (int y = 0; LogoY + y < ScreenHeight; ++y)
            for (int x = 0; LogoX + x < ScreenWidth; ++x)
                logoMismatches += !(pixelAt(shown, LogoX + x, LogoY + y) == onScreen(pixelAt(logo, x, y)));
        EXPECT_EQ(logoMismatches, 0) << "frame " << frame;
        for (int x = LogoX - 40; x < LogoX; ++x) smokeLit += pixelAt(shown, x, ScreenHeight - 5).b > 0;
    }
    EXPECT_GT(smokeLit, 0) << "the smoke reaches the logo's corner";

    // The glyph positions and the text are taken from the last frame. The scroller has by then
    // shown all 13 glyphs and begun again, which is why more than 15 are expected.
    const std::vector<std::pair<int, char>> shown = scrolledGlyphs(later);
    std::string text;
    for (const auto& glyph : shown) text += glyph.second;
    // The text in order, and after its end the text again: the scroller starts over at the marker.
    EXPECT_GT(text.size(), FixtureGlyphs.size() + 2) << text;
    // rfind with position 0 asks whether the repeated text starts with what was read. Four copies
    // make 52 glyphs, more than fit side by side on 640 pixels at 17 or more each, so the expected
    // side cannot run out. An empty reading would pass this line, and the length check above
    // catches it.
    EXPECT_EQ((FixtureGlyphs + FixtureGlyphs + FixtureGlyphs + FixtureGlyphs).rfind(text, 0), 0u) << text;
    // The same glyphs 50 frames earlier. Both lists begin with the text's first character, which
    // has not left the screen by the later frame, so equal indexes mean the same glyph, and each
    // must have moved 2 * 50 = 100 pixels to the left.
    const std::vector<std::pair<int, char>> before = scrolledGlyphs(readPng(frames / "frame-000250.png"));
    ASSERT_GE(before.size(), FixtureGlyphs.size());
    // Together with the check above it, this keeps the loop's index inside both lists; as an
    // assertion it ends the test before the loop could read past the shorter one.
    ASSERT_LE(before.size(), shown.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].second, shown[i].second);
        EXPECT_EQ(before[i].first - shown[i].first, 2 * (LaterFrame - EarlierFrame)) << "glyph " << i;
    }

    const std::vector<int16_t> heard = wavSamples(wav);
    const std::vector<int16_t> rendered =
        offlineRender(fixtureModule(), static_cast<int64_t>(heard.size() / 2));
    // Sound for exactly the frames captured: at 60 frames a second each has 44100 / 60 = 735
    // stereo samples, so 301 frames give 301 * 735 * 2 = 442470 values.
    ASSERT_EQ(heard.size(), size_t{CaptureFrames} * 44100 / 60 * 2);
    EXPECT_TRUE(heard == rendered) << "the capture's soundtrack is the fixture tune rendered offline";
    // Two silent recordings would be equal as well. More than a quarter of the values have to lie
    // beyond 1000 in either direction, so the equality above is known to compare a tune.
    int loud = 0;
    for (int16_t s : heard) loud += s > 1000 || s < -1000;
    EXPECT_GT(loud, static_cast<int>(heard.size() / 4)) << "the tune is heard, not silence";
}

TEST_F(MakeIntro, TheIntroItselfNeedsNoFileAndShowsTheFixtureTitle) {
    ASSERT_EQ(built.exitStatus, 0) << built.err;
    // Only the executable goes into this folder and it is started from there, so it cannot find
    // anything by a relative path.
    const fs::path away = Release / "run";
    fs::create_directories(away);
    fs::copy_file(Release / "intro", away / "intro", fs::copy_options::overwrite_existing);
    // The content it was built from is out of reach while it runs.
    fs::rename(KitBuild / "content", KitBuild / "content-away");
    const fs::path dump = away / "last.bmp";
    const fs::path errors = away / "errors.txt";
    testing_support::FrameReportPipe report;
    // The shell is replaced through exec, so the process id held here is the intro's own and the
    // signal sent below reaches it directly. SDL draws offscreen and plays to its dummy device, so
    // neither a display nor a sound card is needed.
    testing_support::RunningChild intro{
        testing_support::spawn({"sh", "-c", "cd " + quoted(away) + " && exec ./intro"},
                               {{"DISPLAY", ""},
                                {"SDL_VIDEODRIVER", "offscreen"},
                                {"SDL_AUDIODRIVER", "dummy"},
                                {"QUARN_DUMP_LAST_FRAME", "last.bmp"},
                                report.variable()},
                               errors.string())};
    // The child has its own copy of the write end by now. While this process kept one too, the
    // pipe would never report its end if the intro died early.
    report.closeWriteEnd();
    // The outcome is only kept at this point. An assertion here would leave the function with the
    // intro still running and the content folder under its other name.
    const bool drawn = report.waitForFrames(FramesBeforeEnding);
    kill(intro.pid, SIGTERM);
    // The exit is waited for before the picture is read, since the dump is of the last frame. The
    // intro is expected to treat SIGTERM as an ordinary end, with status 0.
    const int status = intro.waitForExit();
    // The content folder goes back before the first assertion, because a failed one returns at
    // once and the later tests need the folder in its place.
    fs::rename(KitBuild / "content-away", KitBuild / "content");
    const std::vector<uint8_t> said = readBytes(errors);
    const std::string err(said.begin(), said.end());
    ASSERT_TRUE(drawn) << err;
    EXPECT_EQ(status, 0) << err;
    const std::vector<uint8_t> bytes = readBytes(dump);
    Rgb565Image frame{};
    ASSERT_TRUE(decodeBmp(bytes.data(), bytes.size(), frame)) << err;
    const RgbImage title = fixtureTitle();
    int mismatches = 0;
    for (int y = 0; y < TitleHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) {
            // titleOnScreen gives widened 8-bit channels while the dump holds 16-bit pixels, so
            // the colour is packed again. That step back must give the very pixel it was widened
            // from, or the count would be off for every such colour.
            const Rgb c = titleOnScreen(pixelAt(title, x, y));
            mismatches += frame.pixels[static_cast<size_t>(y) * ScreenWidth + x] != packRgb565(c.r, c.g, c.b);
        }
    EXPECT_EQ(mismatches, 0);
}

// Runs the check for its exit status alone; what it prints is thrown away. Used to skip a test
// where a program it needs is not installed.
bool available(const std::string& check) {
    return runCommand(check + " >/dev/null 2>&1").exitStatus == 0;
}

TEST_F(MakeIntro, TheWebFolderShowsAndPlaysInABrowserWhatTheCaptureDoes) {
    ASSERT_EQ(built.exitStatus, 0) << built.err;
    // Python is named by its full path here and in the browser run below, so that the interpreter
    // that was found to have selenium is the one that is used.
    if (!available("command -v emcmake") || !available("command -v chromium") ||
        !available("/usr/bin/python3 -c 'import selenium'"))
        GTEST_SKIP() << "emscripten, chromium or python3-selenium missing";
    const fs::path web = Release / "web";
    const auto made = runCommand(makeIntro(releaseOptions() + " --web " + quoted(web)));
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    EXPECT_NE(made.out.find("Wrote " + web.string()), std::string::npos) << made.out;
    const std::vector<uint8_t> page = readBytes(web / "index.html");
    const std::string pageText(page.begin(), page.end());
    // The name holds an ampersand, which must appear escaped in the page's HTML. This catches a
    // name pasted in as it is.
    EXPECT_NE(pageText.find("<title>Kit &amp; Test Crew</title>"), std::string::npos) << pageText;
    EXPECT_EQ(pageText.find("Quarn"), std::string::npos) << "the page says the intro's name only";
    // The browser tests' own comparison: the page's frames against the capture's, its sound against the
    // capture's soundtrack, here for the kit's intro.
    const auto browser =
        runCommand("/usr/bin/python3 " + quoted(fs::path(QUARN_SOURCE_TREE) / "tests/web/browser_test.py") +
                   " --web " + quoted(web) + " --capture " + quoted(Release / "intro-capture") +
                   " --module " + quoted(fixture().inputs.at("tune.xm")) +
                   " BrowserTest.test_intro_frames_equal_the_capture_and_the_console_stays_clean"
                   " BrowserTest.test_sound_waits_for_a_click_then_plays_the_render_from_the_song_start");
    EXPECT_EQ(browser.exitStatus, 0) << browser.err;
}

// bytes has three uses: ordinary content is written to a file, an empty string leaves the file
// missing, and a string that starts with /dev/ is itself the path to pass. The line is looked for
// anywhere in the error output, while the number of lines has to match exactly.
struct BadInput {
    const char* input; // which input the case replaces
    std::string bytes; // its content; empty with a path to name a missing file
    std::string line;  // what the first line of the error says
    int status;
    int lines = 1; // the problems told
};

// Encodes by way of a scratch file that each call overwrites, which is why the bytes are returned
// and not the path.
std::string pngOf(const RgbImage& image) {
    const fs::path path = fixture().dir / "picture.png";
    writePngPreview(image, 1, path);
    const std::vector<uint8_t> bytes = readBytes(path);
    return {bytes.begin(), bytes.end()};
}

TEST_F(MakeIntro, EveryRefusedInputGivesOneLineAndAnExitStatusAndBuildsNothing) {
    ASSERT_EQ(built.exitStatus, 0) << built.err;
    xmb::Module silent;
    silent.bpm = 0; // loads, but has no tempo to play at
    silent.patterns.push_back(xmb::Pattern{});
    const std::vector<uint8_t> noTempo = xmb::build(silent);
    const std::string title = pngOf(fixtureTitle());
    const std::vector<uint8_t> module = fixtureModule();
    const std::string tune(module.begin(), module.end());
    // One character above the limit of 658, all of them with a glyph, so that the length alone is
    // at fault.
    const std::string longText(659, 'a');
    // Each case has one bad input among good ones. Columns count characters, not bytes, and a
    // character without a glyph is told once: the first text has its 'ü' twice and an 'ß', and
    // expects two lines. The sheet that is 800 wide should be 819 + 3 * 17 = 870. The two devices
    // never end, so the script has to stop reading at its limit. The TIFF string gives its length
    // because it contains zero bytes.
    const BadInput cases[] = {
        {"tune.xm", "", "cannot open", 1},
        {"tune.xm", "this is no module at all",
         "is not a module this player accepts: not an XM module (no \"Extended Module: \" signature)", 1},
        {"tune.xm", tune.substr(0, 64),
         "is not a module this player accepts: cut short: the file ends at byte 64, inside its song header",
         1},
        {"tune.xm", std::string(noTempo.begin(), noTempo.end()), "cannot play: it needs a BPM above 0", 1},
        {"tune.xm", tune.substr(0, tune.size() - 20),
         "is cut short: its samples lack 20 bytes of their data, which would play as silence "
         "(--allow-cut-module builds it as it is)",
         1},
        {"text.txt", "Gr\xC3\xBC\xC3\x9F aus Z\xC3\xBCrich",
         "line 1, column 3: '\xC3\xBC' (U+00FC) has no glyph", 1, 2}, // and 'ß': each character is told
        {"text.txt", "fine\nbut caf\xC3\xA9",
         "line 2, column 8: '\xC3\xA9' (U+00E9) has no glyph; the glyphs are space and abc", 1},
        {"text.txt", "mail me $ home", "line 1, column 9: '$' (U+0024) has no glyph", 1},
        {"text.txt", "bad \xFF byte", "line 1, column 5: the text is not UTF-8", 1},
        {"text.txt", longText, "holds 659 characters; the scroll text takes at most 658", 1},
        {"text.txt", "\n\t \n", "holds no text to scroll", 1},
        {"title.png", pngOf(makeImage(320, 200)), "is 320 x 200 pixels; it must be 640 x 169", 1},
        {"title.png", std::string("II*\0\x08\0\0\0", 8), "bad-title.png: a TIFF picture; `convert ", 1},
        {"title.png", title.substr(0, title.size() / 2), "damaged PNG", 1},
        {"logo.png", pngOf(makeImage(64, 21)), "it must be 67 x 21", 1},
        {"smoke.png", pngOf(makeImage(64, 63)), "it must be 64 x 64", 1},
        {"glyphs.bmp", pngOf(makeImage(800, 22)),
         "is 800 x 22 pixels; it must be 870 x 22 (the 48 glyphs, then 3 cells 17 wide) or 51 cells", 1},
        {"text.txt", "/dev/zero", "/dev/zero is larger than 2 635 bytes: the scroll text takes at most 658",
         1},
        {"tune.xm", "/dev/urandom", "is larger than 67 108 864 bytes: far larger than any XM module", 1},
    };
    const fs::path intro = KitBuild / "intro/quarn";
    // The time of the built program and the bytes of the prepared title are noted before the
    // refusals. Both are compared again after them, which shows that no refused run got as far as
    // building or replacing content.
    const auto builtAt = fs::last_write_time(intro);
    const std::vector<uint8_t> contentBefore = readBytes(KitBuild / "content/title.bmp");
    for (const BadInput& c : cases) {
        std::map<std::string, fs::path> inputs = fixture().inputs;
        // A device path is passed as it is, and the two conditions below keep it from being
        // removed or written to.
        inputs[c.input] = c.bytes.starts_with("/dev/") ? fs::path(c.bytes)
                                                       : fixture().dir / ("bad-" + std::string(c.input));
        // Several cases use the same file name, so what the previous one wrote goes first. With
        // empty bytes nothing is written afterwards and the path names no file.
        if (!c.bytes.starts_with("/dev/")) fs::remove(inputs[c.input]);
        if (!c.bytes.empty() && !c.bytes.starts_with("/dev/")) writeBytes(inputs[c.input], c.bytes);
        const fs::path out = fixture().dir / "refused-intro";
        const auto result = runCommand(makeIntro(allInputs(inputs) + " -o " + quoted(out)));
        EXPECT_EQ(result.exitStatus, c.status) << c.line << "\n" << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), c.lines) << result.err;
        EXPECT_NE(result.err.find(c.line), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("quarn-kit"), std::string::npos)
            << "the script speaks for its checker: " << result.err;
        EXPECT_FALSE(fs::exists(out)) << c.line;
    }
    // These options follow a complete and valid set. In the second case the shell joins two quoted
    // strings that touch into one word, the whole charset with one more '&' at its end. Here the
    // error must begin with the expected line, not just contain it.
    const struct {
        std::string options, line;
    } refused[] = {
        {" --charset 'abc'",
         "make-intro.sh: --charset: names 'a' (U+0061), one of the 48 glyph characters: it adds to them"},
        {" --charset " + quotedCharset() + "'&'", "make-intro.sh: --charset: names '&' (U+0026) twice"},
        {" --name ''", "make-intro.sh: --name: the name is empty"},
    };
    for (const auto& c : refused) {
        const auto result = runCommand(makeIntro(allInputs(fixture().inputs) + c.options + " -o " +
                                                 quoted(fixture().dir / "refused-intro")));
        EXPECT_EQ(result.exitStatus, 1) << c.options;
        EXPECT_EQ(result.err.rfind(c.line, 0), 0u) << result.err;
    }
    // Every problem of every input in one run, each on its line: a wrong title hides nothing after it.
    {
        std::map<std::string, fs::path> inputs = fixture().inputs;
        const auto replace = [&inputs](const char* input, const std::string& bytes) {
            inputs[input] = fixture().dir / ("several-" + std::string(input));
            writeBytes(inputs[input], bytes);
        };
        replace("title.png", pngOf(makeImage(320, 200)));
        replace("logo.png", pngOf(makeImage(64, 21)));
        // The literal is split because a hex escape takes in every hex digit that follows: "\xAC2"
        // would be read as one escape. The text is "$1 €2 £3", which puts the three characters
        // without a glyph at columns 1, 4 and 7.
        replace("text.txt", "$1 \xE2\x82\xAC"
                            "2 \xC2\xA3"
                            "3");
        replace("tune.xm", tune.substr(0, tune.size() - 20));
        const auto result =
            runCommand(makeIntro(allInputs(inputs) + " -o " + quoted(fixture().dir / "refused-intro")));
        EXPECT_EQ(result.exitStatus, 1);
        for (const std::string& line : std::vector<std::string>{
                 "make-intro.sh: title: " + inputs["title.png"].string() + " is 320 x 200 pixels",
                 "make-intro.sh: logo: " + inputs["logo.png"].string() + " is 64 x 21 pixels",
                 "make-intro.sh: text: " + inputs["text.txt"].string() +
                     ", line 1, column 1: '$' (U+0024) has no glyph",
                 "column 4: '\xE2\x82\xAC' (U+20AC) has no glyph",
                 "column 7: '\xC2\xA3' (U+00A3) has no glyph",
                 "make-intro.sh: module: " + inputs["tune.xm"].string() + " is cut short"})
            EXPECT_NE(result.err.find(line), std::string::npos) << line << "\n" << result.err;
        // One line each for the title, the logo and the module, and three for the text.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 6) << result.err;
        EXPECT_NE(result.err.find("--glyphs with --charset adds glyphs"), std::string::npos) << result.err;
    }
    EXPECT_EQ(fs::last_write_time(intro), builtAt) << "no intro was built";
    EXPECT_TRUE(readBytes(KitBuild / "content/title.bmp") == contentBefore) << "the last good content stays";

    // A wrong command line ends with status 2, while an input that was read and refused ends with
    // 1.
    const auto usage = runCommand(makeIntro(" --title"));
    EXPECT_EQ(usage.exitStatus, 2);
    EXPECT_NE(usage.err.find("--title needs a file"), std::string::npos) << usage.err;
    const auto noOut = runCommand(makeIntro(" --text " + quoted(fixture().inputs.at("text.txt"))));
    EXPECT_EQ(noOut.exitStatus, 2);
    EXPECT_NE(noOut.err.find("give -o OUT"), std::string::npos) << noOut.err;
}

TEST_F(MakeIntro, TheGlyphTemplateIsASheetTheKitTakesBack) {
    const fs::path sheet = fixture().dir / "template.png";
    // Needs neither inputs nor -o, and uses nothing that the suite's setup has made, so there is
    // no check of built here.
    const auto result = runCommand(makeIntro(" --glyph-template " + quoted(sheet)));
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const RgbImage image = readPng(sheet);
    EXPECT_EQ(image.width, 819);
    EXPECT_EQ(image.height, GlyphHeight);
    // With room for the extra cells, and read back by the kit under the same character set.
    const fs::path extended = fixture().dir / "template-extended.png";
    const auto withRoom =
        runCommand(makeIntro(" --glyph-template " + quoted(extended) + " --charset " + quotedCharset()));
    ASSERT_EQ(withRoom.exitStatus, 0) << withRoom.err;
    EXPECT_NE(withRoom.out.find("then 3 empty cells for " + FixtureExtras), std::string::npos)
        << withRoom.out;
    // 819 + 3 * 17 = 870, the width the kit asks of a sheet with these three extra characters.
    EXPECT_EQ(readPng(extended).width, 819 + 3 * GlyphWidth);
}

// The intro's window under an X server of its own: it is found by the name the intro was given, and its
// title properties say that name.
TEST_F(MakeIntro, TheIntrosWindowIsTitledWithItsName) {
    ASSERT_EQ(built.exitStatus, 0) << built.err;
    if (!available("command -v Xvfb") || !available("command -v xdotool") || !available("command -v xprop"))
        GTEST_SKIP() << "Xvfb, xdotool or xprop missing";
    const fs::path dir = Release / "window";
    // mkfifo fails on a name that exists, so the folder has to be empty. In the command below, the
    // braces keep each background program and the saving of its process id together: without them
    // $! would not be the id to stop at the end.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Xvfb names its free display through the pipe once it takes clients; xdotool waits for the window.
    const auto run = runCommand(
        "cd " + quoted(dir) +
        " && mkfifo display && "
        "{ Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 3>display 2>/dev/null & server=$!; } && "
        "read -r number <display && export DISPLAY=:$number && "
        "{ SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy " +
        quoted(Release / "intro") +
        " 2>/dev/null & "
        "intro=$!; } && "
        "window=$(timeout 120 xdotool search --sync --name '^" +
        FixtureName +
        "$' | head -n 1); "
        "xprop -id \"$window\" _NET_WM_NAME WM_NAME; kill -TERM $intro; wait $intro; kill $server; wait "
        "$server");
    // The command's own exit status is that of its last wait and says little, so the test goes by
    // what xprop printed.
    EXPECT_NE(run.out.find("_NET_WM_NAME(UTF8_STRING) = \"" + FixtureName + "\""), std::string::npos)
        << run.out << run.err;
    // The type in brackets keeps the two checks apart: the _NET_WM_NAME line has UTF8_STRING there
    // and cannot satisfy this one.
    EXPECT_NE(run.out.find("WM_NAME(STRING) = \"" + FixtureName + "\""), std::string::npos) << run.out;
}

TEST_F(MakeIntro, TheScriptsOwnMannersHelpJobsAndOutputsItRefusesBeforeBuilding) {
    ASSERT_EQ(built.exitStatus, 0) << built.err;
    const auto help = runCommand("bash " + quoted(Script) + " --help");
    EXPECT_EQ(help.exitStatus, 0);
    for (const char* line :
         {"Usage: scripts/make-intro.sh", "--charset CHARS", "--name NAME", "--logo-over-smoke",
          "--glyph-template FILE.png", "-h, --help            show this help"})
        EXPECT_NE(help.out.find(line), std::string::npos) << line << "\n" << help.out;
    EXPECT_EQ(help.out.find("quarn-kit"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    const fs::path intro = KitBuild / "intro/quarn";
    const auto builtAt = fs::last_write_time(intro);
    // Neither this folder nor its name is created anywhere in the tests; the script must report it
    // and leave it missing.
    const fs::path missing = fixture().dir / "no-such-folder";
    const auto intoNothing =
        runCommand(makeIntro(allInputs(fixture().inputs) + " -o " + quoted(missing / "intro")));
    EXPECT_EQ(intoNothing.exitStatus, 1);
    EXPECT_EQ(intoNothing.err, "make-intro.sh: cannot write " + (missing / "intro").string() +
                                   ": the folder " + missing.string() + " does not exist\n");
    EXPECT_FALSE(fs::exists(missing)) << "the folder is not made";

    // An output over an input, also through a link, is refused and the input stays whole.
    const fs::path link = fixture().dir / "logo-link";
    // Removes the link and not the logo it points to. create_symlink throws if the name is still
    // taken, as it would be when the suite is repeated in one process.
    fs::remove(link);
    fs::create_symlink(fixture().inputs.at("logo.png"), link);
    const std::vector<uint8_t> textBefore = readBytes(fixture().inputs.at("text.txt"));
    const struct {
        std::string options, line;
    } overInputs[] = {
        {" -o " + quoted(fixture().inputs.at("text.txt")),
         "make-intro.sh: -o: " + fixture().inputs.at("text.txt").string() + " is the --text file; refusing"},
        {" -o " + quoted(link), "is the --logo file; refusing to write over it"},
    };
    for (const auto& c : overInputs) {
        const auto result = runCommand(makeIntro(allInputs(fixture().inputs) + c.options));
        // Writing over an input counts as a wrong command line, with status 2, unlike the missing
        // folder above, which gives 1.
        EXPECT_EQ(result.exitStatus, 2) << c.options;
        EXPECT_NE(result.err.find(c.line), std::string::npos) << result.err;
    }
    EXPECT_TRUE(readBytes(fixture().inputs.at("text.txt")) == textBefore);
    EXPECT_TRUE(fs::is_symlink(link));

    // An output that is a device or a FIFO is never replaced, and a folder the kit did not make is not
    // built in: its files stay.
    const fs::path fifo = fixture().dir / "fifo";
    // mkfifo does not replace an existing file, so one from an earlier round is removed first.
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // It has a content folder, as the kit's own build folder does, but lacks the kit's marker
    // file. The marker, and not the layout, has to decide.
    const fs::path foreign = fixture().dir / "someone-elses";
    fs::create_directories(foreign / "content");
    writeBytes(foreign / "content/notes.txt", "mine");
    const struct {
        std::string arguments, line;
    } notOurs[] = {
        {" -o /dev/null",
         "make-intro.sh: -o: /dev/null exists and is not a regular file; refusing to replace it\n"},
        {" -o " + quoted(fifo), "make-intro.sh: -o: " + fifo.string() +
                                    " exists and is not a regular file; refusing to replace it\n"},
    };
    for (const auto& c : notOurs) {
        const auto result = runCommand(makeIntro(allInputs(fixture().inputs) + c.arguments));
        EXPECT_EQ(result.exitStatus, 2) << c.arguments;
        EXPECT_EQ(result.err, c.line);
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    const auto intoForeign =
        runCommand("bash " + quoted(Script) + " --build-dir " + quoted(foreign) +
                   allInputs(fixture().inputs) + " -o " + quoted(fixture().dir / "refused-intro"));
    EXPECT_EQ(intoForeign.exitStatus, 2);
    EXPECT_EQ(intoForeign.err,
              "make-intro.sh: --build-dir: " + foreign.string() +
                  " is a folder the kit did not make (no .quarn-kit-build in it); name a new or "
                  "empty one\n");
    EXPECT_EQ(readBytes(foreign / "content/notes.txt"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    // The build-jobs setting is read from JOBS, like the other scripts', and checked.
    const auto badJobs =
        runCommand("JOBS=many bash " + quoted(Script) + " --build-dir " + quoted(KitBuild) +
                   allInputs(fixture().inputs) + " -o " + quoted(fixture().dir / "refused-intro"));
    EXPECT_EQ(badJobs.exitStatus, 2);
    EXPECT_EQ(badJobs.err, "make-intro.sh: JOBS must be a number of jobs, not 'many'\n");
    EXPECT_EQ(fs::last_write_time(intro), builtAt) << "nothing was built";
}

// The names in folder that start with a dot or with prefix: what a run may have left behind.
std::vector<std::string> leftIn(const fs::path& folder, const std::string& prefix) {
    // The marker file starts with a dot but belongs in the kit's folder, so it is excepted. Called
    // with "intro.", the dot in the prefix keeps the finished "intro" and the link "intro-link"
    // out of the result.
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 || (name.front() == '.' && name != ".quarn-kit-build"))
            left.push_back(name);
    }
    return left;
}

// Stopped in the middle of the intro's build, or failing on a full disk at its last step, the run says so
// in one line with its status, leaves the older intro whole (through a link to it, too) and no temporary.
// The build is held by a stand-in for cmake that never ends its build of the intro, so that the stop lands
// in it for certain.
TEST_F(MakeIntro, AStopOrAFullDiskLeavesTheOlderIntroWholeAndNoTemporary) {
    ASSERT_EQ(built.exitStatus, 0) << built.err;
    const fs::path dir = Release / "stops";
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    const auto realCmake = runCommand("command -v cmake");
    ASSERT_EQ(realCmake.exitStatus, 0);
    // Joins its arguments with spaces and looks for --build followed by --target quarn. On a match
    // it creates the file named by HOLD_READY and turns into an endless sleep; any other call goes
    // on to the real cmake with its arguments unchanged.
    writeBytes(dir / "bin/cmake", "#!/bin/bash\n"
                                  "case \" $* \" in *\" --build \"*\" --target quarn \"*) : "
                                  ">\"$HOLD_READY\"; exec sleep infinity ;; esac\n"
                                  "exec " +
                                      realCmake.out.substr(0, realCmake.out.find('\n')) + " \"$@\"\n");
    fs::permissions(dir / "bin/cmake", fs::perms(0755));
    const fs::path older = dir / "intro", link = dir / "intro-link";
    const std::string olderBytes = "an older intro";
    // The link is made before the file it points to, which the loop writes at the start of each
    // round.
    fs::create_symlink(older, link);
    // The statuses follow the shell's convention of 128 plus the signal's number: SIGINT is 2,
    // SIGTERM 15 and SIGHUP 1.
    const struct {
        int signal;
        int status;
    } stops[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& c : stops) {
        SCOPED_TRACE(c.signal);
        writeBytes(older, olderBytes);
        // A file left from the round before would end the wait at once, and the signal could
        // arrive before the build had begun.
        fs::remove(dir / "ready");
        const fs::path errors = dir / "errors.txt";
        std::string options = releaseOptions();
        // Swaps the output at the end of the options for the link, so that the run is asked to
        // write through it.
        options = options.substr(0, options.rfind(" -o ")) + " -o " + quoted(link);
        // exec makes the script's own bash the process that was spawned, so the signal goes to the
        // script and the exit status is the script's.
        const std::vector<std::string> command = {"bash", "-c", "exec " + makeIntro(options)};
        testing_support::RunningChild run{
            testing_support::spawn(command,
                                   {{"PATH", (dir / "bin").string() + ":" + std::getenv("PATH")},
                                    {"HOLD_READY", (dir / "ready").string()}},
                                   errors.string())};
        ASSERT_TRUE(
            testing_support::waitForEntry(dir.string(), "ready", run.pid, testing_support::ChildGuard));
        kill(run.pid, c.signal);
        EXPECT_EQ(run.waitForExit(), c.status);
        const std::vector<uint8_t> said = readBytes(errors);
        EXPECT_EQ(std::string(said.begin(), said.end()), "make-intro.sh: stopped\n");
        EXPECT_EQ(readBytes(older), std::vector<uint8_t>(olderBytes.begin(), olderBytes.end()));
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(leftIn(KitBuild, "content-new"), std::vector<std::string>{});
        EXPECT_EQ(leftIn(dir, "intro."), std::vector<std::string>{});
    }

    // A disk too small for the intro: a small tmpfs as root, a file size limit otherwise.
    const fs::path disk = dir / "disk";
    fs::create_directories(disk);
    // Mounting needs root and may fail even then; in both cases mounted is false and the size
    // limit is used. The user id is asked first, so without root no mount is tried.
    const bool mounted =
        getuid() == 0 && runCommand("mount -t tmpfs -o size=256k tmpfs " + quoted(disk)).exitStatus == 0;
    // Written after the mount, so that the older intro lies on the small disk and is not hidden
    // beneath it.
    writeBytes(disk / "intro", olderBytes);
    const std::string limit = mounted ? "" : "ulimit -f 256 && ";
    // Cutting at " --capture" drops both that option and the output after it, which leaves room
    // for the new -o.
    const auto full =
        runCommand(limit + makeIntro(releaseOptions().substr(0, releaseOptions().find(" --capture")) +
                                     " -o " + quoted(disk / "intro")));
    EXPECT_EQ(full.exitStatus, 1);
    EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 1) << full.err;
    // The two ways of running out of room give different system errors, so the reason expected
    // depends on which of them is in force.
    EXPECT_NE(full.err.find("make-intro.sh: cannot write " + (disk / "intro").string() + ": " +
                            (mounted ? "No space left on device" : "File too large") +
                            " (nothing was replaced)"),
              std::string::npos)
        << full.err;
    EXPECT_EQ(readBytes(disk / "intro"), std::vector<uint8_t>(olderBytes.begin(), olderBytes.end()));
    EXPECT_EQ(leftIn(disk, "intro."), std::vector<std::string>{});
    // Between the mount and this line there are only EXPECT checks, which do not leave the
    // function, so the disk is unmounted after a failure too. Keep it so: a disk left mounted
    // would stand in the way when this folder is next removed.
    if (mounted) runCommand("umount " + quoted(disk));
}

// A pipe as an input (a process substitution) is read as a file is: the same text, the same intro.
TEST_F(MakeIntro, AProcessSubstitutionIsReadAsAnInput) {
    ASSERT_EQ(built.exitStatus, 0) << built.err;
    const fs::path runner = Release / "through-a-pipe.sh";
    std::string options = releaseOptions();
    const std::string text = " --text " + quoted(fixture().inputs.at("text.txt"));
    // The text must match what allInputs writes, letter for letter. If it did not, find would give
    // npos and replace would throw.
    options.replace(options.find(text), text.size(),
                    " --text <(cat " + quoted(fixture().inputs.at("text.txt")) + ")");
    // Process substitution is a feature of bash, so the command goes into a file that bash is told
    // to run and does not depend on the shell behind runCommand.
    writeBytes(runner, makeIntro(options) + "\n");
    const auto run = runCommand("bash " + quoted(runner));
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

// Made again over the intro while it runs: the running one keeps its file and the new one takes its name.
TEST_F(MakeIntro, MakingTheIntroAgainOverTheRunningOneReplacesItWithoutRebuilding) {
    ASSERT_EQ(built.exitStatus, 0) << built.err;
    const fs::path intro = KitBuild / "intro/quarn";
    const auto builtAt = fs::last_write_time(intro);
    const fs::path out = Release / "intro";
    // The status of the second make is saved before the running intro is stopped and waited for,
    // as either command would overwrite it. Linux does not let a program file be opened for
    // writing while it runs, so this succeeds only if the new intro is put in place as a new file
    // under the old name.
    const auto run =
        runCommand("{ env DISPLAY= SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " + quoted(out) +
                   " >/dev/null 2>&1 & running=$!; } && " + makeIntro(releaseOptions()) +
                   "; status=$?; kill -TERM $running; wait $running; exit $status");
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("Wrote " + out.string()), std::string::npos) << run.out;
    EXPECT_EQ(fs::last_write_time(intro), builtAt) << "the same inputs rebuild nothing";
    EXPECT_EQ(access(out.c_str(), X_OK), 0);
}

} // namespace
