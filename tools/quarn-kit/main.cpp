// quarn-kit: checks a release's own tune, text, pictures and name and converts them into the folder of files
// a release intro embeds; without an input, Quarn's own file stays. It also puts the made intro in its place.
// Every problem of its inputs is told in one run, one line each, and exits 1 (2 for a wrong use).
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "assets/generator/png_preview.h"
#include "assets/glyph_set.h"
#include "platform/standard_streams.h"
#include "tools/common/duration_text.h"
#include "tools/common/tool_main.h"
#include "tools/quarn-kit/content_conversion.h"
#include "tools/quarn-kit/executable_install.h"
#include "tools/quarn-kit/glyph_charset.h"
#include "tools/quarn-kit/glyph_sheet.h"
#include "tools/quarn-kit/input_file.h"
#include "tools/quarn-kit/intro_name.h"
#include "tools/quarn-kit/module_check.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* ModuleFileName = "module.xm";
constexpr const char* NameFileName = "name.txt";
constexpr const char* GlyphCodesFileName = "glyph_codes.bin";
// 16 x 1 048 576 = 16 777 216 bytes, the limit readBaseFile hands to readInputFile.
constexpr size_t BaseFileLimit = size_t{16} << 20; // far above any file of assets/data

// Messages name the program as it was called: the kit's script calls it by its own name.
std::string toolName = "quarn-kit";

// Filled by CLI11, to which main binds these members. An empty string means the option was not
// given, so makeContent falls back to base or baseModule; both defaults are relative paths, found
// from the current directory. Only name is optional, which keeps an empty --name apart from none
// at all.
struct KitOptions {
    std::string base = "assets/data";
    std::string baseModule = "assets/music/quarn.xm";
    std::string out, module, text, title, logo, smoke, glyphs, charset, glyphTemplate, install, installTo;
    std::optional<std::string> name;
    bool allowCutModule = false;
};

// Every problem of a run, told together at its end: one line each, and the status of the gravest.
struct Problems {
    std::vector<std::string> lines;
    int status = 0;
};

// Adds each line of text, after "what: " when what is given.
void addProblem(Problems& problems, const std::string& what, const std::string& text,
                int status = FailureStatus) {
    // Empty text means no error, so a caller can pass a checker's result straight in, as main does
    // with readCharset's.
    if (text.empty()) return;
    // Splits at newlines: for the last piece find gives npos, which min turns into the text's
    // size, and from then passes the size and ends the loop. With "ab", a newline and "cd" the
    // pieces run from 0 to 2 and from 3 to 5, and from becomes 6.
    for (size_t from = 0; from <= text.size();) {
        const size_t end = std::min(text.find('\n', from), text.size());
        problems.lines.push_back((what.empty() ? "" : what + ": ") + text.substr(from, end - from));
        from = end + 1;
    }
    problems.status = std::max(problems.status, status);
}

void addUsageProblem(Problems& problems, const std::string& text) {
    addProblem(problems, "", text + " (see " + toolName + " --help)", UsageStatus);
}

int told(const Problems& problems) {
    for (const std::string& line : problems.lines)
        std::fprintf(stderr, "%s: %s\n", toolName.c_str(), line.c_str());
    return problems.status;
}

using Converter = std::function<bool(const std::string&, std::vector<uint8_t>&, std::string&)>;

// One embedded file: the input that replaces it (empty: the base's own) and how that input is converted.
struct ContentFile {
    const char* name;
    const char* what;
    const std::string& input;
    // May be null where input stays empty, as for the sine table, since makeContent calls it only
    // for a given input. False means that the string holds the reason.
    Converter convert;
};

// Writes bytes to path; empty, else the reason.
std::string writeFile(const fs::path& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return "cannot write " + path.string() + ": " + std::strerror(errno);
    // fwrite may only fill the stream's buffer, so a full disk can show first at the flush; both
    // must succeed.
    const bool wrote =
        std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
    // Saved before fclose, which may set errno itself: the message takes this value when the write
    // failed, and the fresh one when only the close did.
    const int error = errno;
    // fclose stands first in the condition so that it also runs after a failed write, and the
    // stream is not leaked.
    if (std::fclose(file) != 0 || !wrote)
        return "cannot write " + path.string() + ": " + std::strerror(wrote ? errno : error);
    return {};
}

bool readBaseFile(const KitOptions& options, const char* name, std::string& bytes, std::string& errorText) {
    return readInputFile((fs::path(options.base) / name).string(),
                         {BaseFileLimit, "not a file of Quarn's own"}, bytes, errorText);
}

void writeGlyphTemplate(const KitOptions& options, const GlyphCharacters& characters, Problems& problems) {
    std::string pack, errorText;
    // 50 characters against a set of 48 give 2 extras, and substr(GlyphSetSize) below names those
    // 2. The characters must be no fewer than GlyphSetSize, or that substr would throw.
    const int extras = static_cast<int>(characters.size()) - GlyphSetSize;
    RgbImage sheet;
    if (!readBaseFile(options, "glyphs.bin", pack, errorText) ||
        !glyphTemplate(std::vector<uint8_t>(pack.begin(), pack.end()), extras, sheet, errorText))
        return addProblem(problems, "", errorText);
    if (!writePngPreview(sheet, 1, options.glyphTemplate))
        return addProblem(problems, "", "cannot write " + options.glyphTemplate);
    if (extras == 0)
        std::printf("glyph template: %s (%d x %d: the 48 glyphs in one row)\n", options.glyphTemplate.c_str(),
                    sheet.width, sheet.height);
    else
        std::printf("glyph template: %s (%d x %d: the 48 glyphs, then %d empty cells for %s)\n",
                    options.glyphTemplate.c_str(), sheet.width, sheet.height, extras,
                    utf8Of(characters.substr(GlyphSetSize)).c_str());
}

// Works in two halves: it first brings every piece into memory and gathers the problems, then, if
// there are none, writes the files. The glyph sheet and the text are converted with the same
// characters, and the glyph codes are made from them too, so the three must be written together to
// stay in step.
void makeContent(const KitOptions& options, const GlyphCharacters& characters, Problems& problems) {
    const std::string none; // the sine table has no input: it is the same for every release
    const ContentFile files[] = {
        {"title.bmp", "title", options.title, convertTitle},
        {"logo.bmp", "logo", options.logo, convertLogo},
        {"smoke.bmp", "smoke", options.smoke, convertSmoke},
        {"glyphs.bin", "glyphs", options.glyphs,
         [&characters](const std::string& path, std::vector<uint8_t>& bytes, std::string& errorText) {
             return convertGlyphSheet(path, characters, bytes, errorText);
         }},
        {"scroll_text.txt", "text", options.text,
         [&characters](const std::string& path, std::vector<uint8_t>& bytes, std::string& errorText) {
             return convertText(path, characters, bytes, errorText);
         }},
        {"sine_table.bin", "sine table", none, nullptr},
    };
    // Every input is checked, and every problem told, before anything is written: a refused run leaves the
    // folder as it was.
    std::vector<std::string> contents;
    for (const ContentFile& file : files) {
        std::string bytes, errorText;
        if (file.input.empty()) {
            if (!readBaseFile(options, file.name, bytes, errorText)) addProblem(problems, "", errorText);
        } else {
            std::vector<uint8_t> converted;
            if (!file.convert(file.input, converted, errorText)) addProblem(problems, file.what, errorText);
            bytes.assign(converted.begin(), converted.end());
        }
        // Pushed even after a failure, so that contents[i] stays the content of files[i], as the
        // pairing below relies on. Failed contents are never written, because the test of problems
        // returns first.
        contents.push_back(bytes);
    }
    // The base's own module is checked like a given one: its bytes are written out unchanged, and
    // its title can become the name.
    const std::string modulePath = options.module.empty() ? options.baseModule : options.module;
    ModuleFacts facts;
    std::string module;
    const std::string moduleError = checkModule(modulePath, options.allowCutModule, facts, module);
    if (!moduleError.empty()) addProblem(problems, "module", moduleError);
    // After a refused module facts.title is still empty, as checkModule fills it on success only.
    // The name is checked all the same, so a bad --name is told along with a bad module.
    const std::string name = introNameFor(options.name, facts.title);
    const std::string nameError = introNameError(name);
    if (!nameError.empty()) addProblem(problems, "--name", nameError);
    // Problems from before the call count too, so a --charset that main found bad stops the
    // writing here.
    if (!problems.lines.empty()) return;

    if (!options.module.empty()) {
        const std::string cut =
            cutModuleText(facts).empty() ? "" : " (cut short: " + cutModuleText(facts) + ")";
        std::printf("module: %s plays %s on %d channel%s before it repeats%s\n", modulePath.c_str(),
                    durationText(facts.durationFrames).c_str(), facts.channels,
                    facts.channels == 1 ? "" : "s", cut.c_str());
    }
    std::printf("name: %s\n", name.c_str());

    std::error_code error;
    fs::create_directories(options.out, error);
    if (error)
        return addProblem(problems, "", "cannot create the folder " + options.out + ": " + error.message());
    const std::vector<uint8_t> codes = extraGlyphCodes(characters);
    std::vector<std::pair<std::string, std::string>> written;
    for (size_t i = 0; i < contents.size(); ++i) written.emplace_back(files[i].name, contents[i]);
    written.emplace_back(ModuleFileName, module);
    written.emplace_back(NameFileName, name);
    written.emplace_back(GlyphCodesFileName, std::string(codes.begin(), codes.end()));
    // Six files from the table and three more, nine in all. The first write that fails ends the
    // loop, and the files written before it stay.
    for (const auto& [fileName, bytes] : written) {
        const std::string wrong = writeFile(fs::path(options.out) / fileName, bytes);
        if (!wrong.empty()) return addProblem(problems, "", wrong);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Must come before app is built, which takes toolName as its name. The folder is dropped: a
    // call as bin/kit gives kit. An empty or absent argv[0] leaves the default.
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
    // --install and --to each need the other, and --install shuts out --out and --glyph-template,
    // which also shut out one another; so a run has a single job: to install, to write a template
    // or to make the content.
    install->needs(installTo)->excludes(out)->excludes(glyphTemplateOption);
    installTo->needs(install);
    app.add_flag("--allow-cut-module", options.allowCutModule,
                 "Take a module whose sample data the file is cut before (they play as silence)");
    const int status = runTool(toolName.c_str(), app, argc, argv, [&] {
        Problems problems;
        // An option tests true when the command line gave it. Installing returns before the checks
        // below, so it needs neither --out nor --glyph-template.
        if (*install) {
            std::string errorText;
            if (!installExecutable(options.install, options.installTo, errorText))
                addProblem(problems, "", errorText);
            else
                std::printf("Wrote %s\n", options.installTo.c_str());
            return told(problems);
        }
        if (options.out.empty() && options.glyphTemplate.empty())
            addUsageProblem(problems, "--out or --glyph-template is required");
        if (*charset && !*glyphs && options.glyphTemplate.empty())
            addUsageProblem(problems, "--charset names the cells of a --glyphs sheet: give the sheet too");
        if (!problems.lines.empty()) return told(problems);
        GlyphCharacters characters = glyphSetCharacters();
        // After a bad charset no template is written, but makeContent still runs, so that the
        // problems of the other inputs are told in the same run.
        if (*charset) addProblem(problems, "--charset", readCharset(options.charset, characters));
        if (problems.lines.empty() && !options.glyphTemplate.empty())
            writeGlyphTemplate(options, characters, problems);
        else if (options.glyphTemplate.empty())
            makeContent(options, characters, problems);
        return told(problems);
    });
    return closeStandardStreams(toolName.c_str(), status);
}
