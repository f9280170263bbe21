// quarn-kit: checks a release's own tune, text and pictures and converts them into the folder of files a
// release intro embeds; without an input, Quarn's own file stays. Each problem is one line and exit 1.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/generator/png_preview.h"
#include "tools/common/duration_text.h"
#include "tools/common/tool_main.h"
#include "tools/quarn-kit/content_conversion.h"
#include "tools/quarn-kit/glyph_sheet.h"
#include "tools/quarn-kit/input_file.h"
#include "tools/quarn-kit/module_check.h"

namespace fs = std::filesystem;

namespace {

constexpr int ExitFailure = FailureStatus;
constexpr const char* ModuleFileName = "module.xm";

struct KitOptions {
    std::string base = "assets/data";
    std::string baseModule = "assets/music/quarn.xm";
    std::string out, module, text, title, logo, smoke, glyphs, glyphTemplate;
};

using Converter = bool (*)(const std::string&, std::vector<uint8_t>&, std::string&);

// One embedded file: the input that replaces it (empty: the base's own) and how that input is converted.
struct ContentFile {
    const char* name;
    const char* what;
    const std::string& input;
    Converter convert;
};

int fail(const std::string& text) {
    std::fprintf(stderr, "quarn-kit: %s\n", text.c_str());
    return ExitFailure;
}

bool writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int writeGlyphTemplate(const KitOptions& options) {
    std::string pack, errorText;
    if (!readInputFile((fs::path(options.base) / "glyphs.bin").string(), pack, errorText))
        return fail(errorText);
    RgbImage sheet;
    if (!glyphTemplate(std::vector<uint8_t>(pack.begin(), pack.end()), sheet, errorText))
        return fail(errorText);
    if (!writePngPreview(sheet, 1, options.glyphTemplate))
        return fail("cannot write " + options.glyphTemplate);
    std::printf("glyph template: %s (%d x %d: the 48 glyphs in one row)\n", options.glyphTemplate.c_str(),
                sheet.width, sheet.height);
    return 0;
}

int makeContent(const KitOptions& options) {
    const std::string none; // the sine table has no input: it is the same for every release
    const ContentFile files[] = {
        {"title.bmp", "title", options.title, convertTitle},
        {"logo.bmp", "logo", options.logo, convertLogo},
        {"smoke.bmp", "smoke", options.smoke, convertSmoke},
        {"glyphs.bin", "glyphs", options.glyphs, convertGlyphSheet},
        {"scroll_text.txt", "text", options.text, convertText},
        {"sine_table.bin", "sine table", none, nullptr},
    };
    // Everything is checked before anything is written, so a refused input leaves the folder as it was.
    std::vector<std::string> contents;
    std::string errorText;
    for (const ContentFile& file : files) {
        std::string bytes;
        if (file.input.empty()) {
            if (!readInputFile((fs::path(options.base) / file.name).string(), bytes, errorText))
                return fail(errorText);
        } else {
            std::vector<uint8_t> converted;
            if (!file.convert(file.input, converted, errorText))
                return fail(std::string(file.what) + ": " + errorText);
            bytes.assign(converted.begin(), converted.end());
        }
        contents.push_back(bytes);
    }
    const std::string modulePath = options.module.empty() ? options.baseModule : options.module;
    ModuleFacts facts;
    errorText = checkModule(modulePath, facts);
    if (!errorText.empty()) return fail("module: " + errorText);
    std::string module;
    if (!readInputFile(modulePath, module, errorText)) return fail(errorText);
    if (!options.module.empty())
        std::printf("module: %s plays %s on %d channel%s before it repeats\n", modulePath.c_str(),
                    durationText(facts.durationFrames).c_str(), facts.channels,
                    facts.channels == 1 ? "" : "s");

    std::error_code error;
    fs::create_directories(options.out, error);
    if (error) return fail("cannot create the folder " + options.out + ": " + error.message());
    for (size_t i = 0; i < contents.size(); ++i) {
        if (!writeFile(fs::path(options.out) / files[i].name, contents[i]))
            return fail("cannot write " + (fs::path(options.out) / files[i].name).string());
    }
    if (!writeFile(fs::path(options.out) / ModuleFileName, module))
        return fail("cannot write " + (fs::path(options.out) / ModuleFileName).string());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Checks a release's tune, text and pictures and converts them into the files the intro "
                 "embeds.",
                 "quarn-kit"};
    KitOptions options;
    app.add_option("--base", options.base, "Folder of the files kept where no input replaces them");
    app.add_option("--base-module", options.baseModule, "Module kept when --module is not given");
    auto* out = app.add_option("--out", options.out, "Folder to write the converted files into");
    app.add_option("--module", options.module, "XM module (any the intro's player accepts)");
    app.add_option("--text", options.text, "Scroll text, UTF-8");
    app.add_option("--title", options.title, "Title picture, PNG or BMP, 640 x 169");
    app.add_option("--logo", options.logo, "Logo, PNG or BMP, 67 x 21");
    app.add_option("--smoke", options.smoke, "Smoke texture, PNG or BMP, 64 x 64");
    app.add_option("--glyphs", options.glyphs, "Glyph sheet, PNG or BMP, one row of the 48 glyphs");
    auto* glyphTemplateOption = app.add_option("--glyph-template", options.glyphTemplate,
                                               "Write a glyph sheet to paint over and stop");
    glyphTemplateOption->excludes(out);
    return runTool("quarn-kit", app, argc, argv, [&] {
        if (options.out.empty() && options.glyphTemplate.empty())
            throw CLI::RequiredError("--out or --glyph-template");
        return options.glyphTemplate.empty() ? makeContent(options) : writeGlyphTemplate(options);
    });
}
