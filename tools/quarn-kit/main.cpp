// quarn-kit: checks a release's own tune, text, pictures and name and converts them into the folder of files
// a release intro embeds; without an input, Quarn's own file stays. It also puts the made intro in its place.
// Each problem is one line and exit 1.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "assets/generator/png_preview.h"
#include "assets/glyph_set.h"
#include "tools/common/duration_text.h"
#include "tools/common/tool_main.h"
#include "tools/quarn-kit/content_conversion.h"
#include "tools/quarn-kit/executable_install.h"
#include "tools/quarn-kit/glyph_sheet.h"
#include "tools/quarn-kit/input_file.h"
#include "tools/quarn-kit/intro_name.h"
#include "tools/quarn-kit/module_check.h"

namespace fs = std::filesystem;

namespace {

constexpr int ExitFailure = FailureStatus;
constexpr const char* ModuleFileName = "module.xm";
constexpr const char* NameFileName = "name.txt";
constexpr const char* GlyphCodesFileName = "glyph_codes.bin";
constexpr size_t BaseFileLimit = size_t{16} << 20; // far above any file of assets/data

// Messages name the program as it was called: the kit's script calls it by its own name.
std::string toolName = "quarn-kit";

struct KitOptions {
    std::string base = "assets/data";
    std::string baseModule = "assets/music/quarn.xm";
    std::string out, module, text, title, logo, smoke, glyphs, charset, glyphTemplate, install, installTo;
    std::optional<std::string> name;
};

using Converter = std::function<bool(const std::string&, std::vector<uint8_t>&, std::string&)>;

// One embedded file: the input that replaces it (empty: the base's own) and how that input is converted.
struct ContentFile {
    const char* name;
    const char* what;
    const std::string& input;
    Converter convert;
};

int fail(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", toolName.c_str(), text.c_str());
    return ExitFailure;
}

bool writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool readBaseFile(const KitOptions& options, const char* name, std::string& bytes, std::string& errorText) {
    return readInputFile((fs::path(options.base) / name).string(),
                         {BaseFileLimit, "not a file of Quarn's own"}, bytes, errorText);
}

int writeGlyphTemplate(const KitOptions& options) {
    std::string pack, errorText;
    if (!readBaseFile(options, "glyphs.bin", pack, errorText)) return fail(errorText);
    const int extras = static_cast<int>(options.charset.empty() ? 0 : options.charset.size() - GlyphSetSize);
    RgbImage sheet;
    if (!glyphTemplate(std::vector<uint8_t>(pack.begin(), pack.end()), extras, sheet, errorText))
        return fail(errorText);
    if (!writePngPreview(sheet, 1, options.glyphTemplate))
        return fail("cannot write " + options.glyphTemplate);
    if (extras == 0)
        std::printf("glyph template: %s (%d x %d: the 48 glyphs in one row)\n", options.glyphTemplate.c_str(),
                    sheet.width, sheet.height);
    else
        std::printf("glyph template: %s (%d x %d: the 48 glyphs, then %d empty cells for %s)\n",
                    options.glyphTemplate.c_str(), sheet.width, sheet.height, extras,
                    options.charset.substr(GlyphSetSize).c_str());
    return 0;
}

int makeContent(const KitOptions& options) {
    const std::string none; // the sine table has no input: it is the same for every release
    const std::string& charset = options.charset;
    const ContentFile files[] = {
        {"title.bmp", "title", options.title, convertTitle},
        {"logo.bmp", "logo", options.logo, convertLogo},
        {"smoke.bmp", "smoke", options.smoke, convertSmoke},
        {"glyphs.bin", "glyphs", options.glyphs,
         [&charset](const std::string& path, std::vector<uint8_t>& bytes, std::string& errorText) {
             return convertGlyphSheet(path, charset, bytes, errorText);
         }},
        {"scroll_text.txt", "text", options.text,
         [&charset](const std::string& path, std::vector<uint8_t>& bytes, std::string& errorText) {
             return convertText(path, charset, bytes, errorText);
         }},
        {"sine_table.bin", "sine table", none, nullptr},
    };
    // Everything is checked before anything is written, so a refused input leaves the folder as it was.
    std::vector<std::string> contents;
    std::string errorText;
    for (const ContentFile& file : files) {
        std::string bytes;
        if (file.input.empty()) {
            if (!readBaseFile(options, file.name, bytes, errorText)) return fail(errorText);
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
    std::string module;
    errorText = checkModule(modulePath, facts, module);
    if (!errorText.empty()) return fail("module: " + errorText);
    const std::string name = introNameFor(options.name, facts.title);
    errorText = introNameError(name);
    if (!errorText.empty()) return fail("--name: " + errorText);
    if (!options.module.empty())
        std::printf("module: %s plays %s on %d channel%s before it repeats\n", modulePath.c_str(),
                    durationText(facts.durationFrames).c_str(), facts.channels,
                    facts.channels == 1 ? "" : "s");
    std::printf("name: %s\n", name.c_str());

    std::error_code error;
    fs::create_directories(options.out, error);
    if (error) return fail("cannot create the folder " + options.out + ": " + error.message());
    const std::vector<uint8_t> codes = extraGlyphCodes(charset);
    const std::pair<const char*, std::string> extras[] = {
        {ModuleFileName, module},
        {NameFileName, name},
        {GlyphCodesFileName, std::string(codes.begin(), codes.end())},
    };
    for (size_t i = 0; i < contents.size(); ++i) {
        if (!writeFile(fs::path(options.out) / files[i].name, contents[i]))
            return fail("cannot write " + (fs::path(options.out) / files[i].name).string());
    }
    for (const auto& [fileName, bytes] : extras) {
        if (!writeFile(fs::path(options.out) / fileName, bytes))
            return fail("cannot write " + (fs::path(options.out) / fileName).string());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 0 && argv[0][0] != '\0') toolName = fs::path(argv[0]).filename().string();
    CLI::App app{"Checks a release's tune, text and pictures and converts them into the files the intro "
                 "embeds.",
                 toolName};
    KitOptions options;
    app.add_option("--base", options.base, "Folder of the files kept where no input replaces them");
    app.add_option("--base-module", options.baseModule, "Module kept when --module is not given");
    auto* out = app.add_option("--out", options.out, "Folder to write the converted files into");
    app.add_option("--module", options.module, "XM module (any the intro's player accepts)");
    app.add_option("--text", options.text, "Scroll text, UTF-8");
    app.add_option("--title", options.title, "Title picture, PNG, JPEG or BMP, 640 x 169");
    app.add_option("--logo", options.logo, "Logo, PNG, JPEG or BMP, 67 x 21");
    app.add_option("--smoke", options.smoke, "Smoke texture, PNG, JPEG or BMP, 64 x 64");
    auto* glyphs =
        app.add_option("--glyphs", options.glyphs, "Glyph sheet, PNG, JPEG or BMP, one row of glyphs");
    auto* charset = app.add_option("--charset", options.charset,
                                   "The characters of the glyph sheet's cells: the 48, then up to 48 more");
    app.add_option("--name", options.name, "The intro's name (default: the module's title, else Quarn)");
    auto* glyphTemplateOption = app.add_option("--glyph-template", options.glyphTemplate,
                                               "Write a glyph sheet to paint over and stop");
    glyphTemplateOption->excludes(out);
    auto* install =
        app.add_option("--install", options.install, "Copy this program to --to, atomically, and stop");
    auto* installTo = app.add_option("--to", options.installTo, "Where --install puts the program");
    install->needs(installTo)->excludes(out)->excludes(glyphTemplateOption);
    installTo->needs(install);
    return runTool(toolName.c_str(), app, argc, argv, [&] {
        if (*install) {
            std::string errorText;
            if (!installExecutable(options.install, options.installTo, errorText)) return fail(errorText);
            std::printf("Wrote %s\n", options.installTo.c_str());
            return 0;
        }
        if (options.out.empty() && options.glyphTemplate.empty())
            throw CLI::RequiredError("--out or --glyph-template");
        if (*charset && !*glyphs && options.glyphTemplate.empty())
            throw UsageFailure("--charset names the cells of a --glyphs sheet: give the sheet too");
        if (*charset) {
            const std::string wrong = charsetError(options.charset);
            if (!wrong.empty()) return fail("--charset " + wrong);
        }
        return options.glyphTemplate.empty() ? makeContent(options) : writeGlyphTemplate(options);
    });
}
