#include "tools/quarn-kit/module_check.h"

#include <cstdint>

#include "player/loading/cp437_text.h"
#include "player/loading/module_loader.h"
#include "player/loading/module_texts.h"
#include "player/output/block_render.h"
#include "player/replay/song_duration.h"
#include "tools/quarn-kit/input_file.h"

std::string checkModule(const std::string& path, ModuleFacts& facts, std::string& bytes) {
    // Read first, so that a missing file is told apart from a damaged one.
    std::string error;
    if (!readInputFile(path, {MaxModuleBytes, "far larger than any XM module"}, bytes, error)) return error;
    // Served from memory and loaded as the intro loads its embedded module.
    LoadReport report{};
    Module* song = loadModuleFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        static_cast<int64_t>(bytes.size()), report);
    if (!song) return path + " is not a module this player accepts: " + report.reason;
    if (!songCanPlay(*song)) {
        error = path + " cannot play: it needs a BPM above 0 and 1 to 32 channels";
    } else {
        facts.channels = song->channelCount;
        facts.durationFrames = songDurationFrames(*song);
        facts.title =
            readModuleTexts(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), cp437Text).title;
    }
    freeModule(song);
    return error;
}
