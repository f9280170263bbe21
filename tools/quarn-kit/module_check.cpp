/*
 * Decides whether a module file can be the tune, and gathers the facts told about it. checkModule
 * reads the file once, loads the song and reads the texts from those same bytes, then tests first
 * whether it plays and then whether it is whole. The caller gets the bytes that were checked, so
 * it can write them without reading the file again.
 */
#include "tools/quarn-kit/module_check.h"

#include <algorithm>
#include <cstdint>

#include "player/loading/cp437_text.h"
#include "player/loading/module_loader.h"
#include "player/loading/module_texts.h"
#include "player/output/block_render.h"
#include "player/replay/song_duration.h"
#include "tools/quarn-kit/input_file.h"

std::string cutModuleText(const ModuleFacts& facts) {
    std::string text;
    // The samples of wholly missing instruments are not in this count, hence "at least" when there
    // are such instruments.
    if (facts.missingSampleBytes > 0)
        text = "its samples lack " + std::string(facts.missingInstruments > 0 ? "at least " : "") +
               byteCountText(static_cast<size_t>(facts.missingSampleBytes)) + " bytes of their data";
    if (facts.missingInstruments > 0)
        text += (text.empty() ? "" : ", and ") + std::to_string(facts.missingInstruments) +
                " of its instruments " + (facts.missingInstruments == 1 ? "is" : "are") + " missing";
    return text;
}

std::string checkModule(const std::string& path, bool allowCut, ModuleFacts& facts, std::string& bytes) {
    // Read first, so that a missing file is told apart from a damaged one.
    std::string error;
    if (!readInputFile(path, {MaxModuleBytes, "far larger than any XM module"}, bytes, error)) return error;
    // Served from memory and loaded as the intro loads its embedded module.
    LoadReport report{};
    Module* song = loadModuleFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        static_cast<int64_t>(bytes.size()), report);
    if (!song) return path + " is not a module this player accepts: " + report.reason;
    facts.missingSampleBytes = report.missingSampleBytes;
    const ModuleTexts texts =
        readModuleTexts(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), cp437Text);
    // A song of 10 instruments with 7 names read lacks 3; more names than instruments give 0, not
    // a negative count.
    facts.missingInstruments =
        std::max(0, song->instrumentCount - static_cast<int>(texts.instrumentNames.size()));
    if (!songCanPlay(*song)) {
        error = path + " cannot play: it needs a BPM above 0 and 1 to 32 channels";
    } else if (!allowCut && !cutModuleText(facts).empty()) {
        error = path + " is cut short: " + cutModuleText(facts) +
                ", which would play as silence (--allow-cut-module builds it as it is)";
    } else {
        facts.channels = song->channelCount;
        facts.durationFrames = songDurationFrames(*song);
        facts.title = texts.title;
    }
    // Taken or refused, a loaded song comes through here, so the branches above set error instead
    // of returning.
    freeModule(song);
    return error;
}
