#include "tools/quarn-kit/module_check.h"

#include <cstdint>

#include "player/loading/memory_stream.h"
#include "player/loading/module_file.h"
#include "player/loading/module_loader.h"
#include "player/output/block_render.h"
#include "player/replay/song_duration.h"
#include "tools/quarn-kit/input_file.h"

std::string checkModule(const std::string& path, ModuleFacts& facts) {
    // Read first, so that a missing file is told apart from a damaged one.
    std::string bytes, error;
    if (!readInputFile(path, bytes, error)) return error;
    // Served from memory and loaded as the intro loads its embedded module.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return path + " is too large for a module";
    setMemoryStreamSource(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    setModuleFileCallbacks(memoryStreamOpen, memoryStreamClose, memoryStreamRead, memoryStreamSeek,
                           memoryStreamTell);
    LoadReport report{};
    Module* song = loadModuleReporting("", nullptr, report);
    setMemoryStreamSource(nullptr, 0);
    if (!song) return path + " is not a module this player accepts: " + report.reason;
    if (!songCanPlay(*song)) {
        error = path + " cannot play: it needs a BPM above 0 and 1 to 32 channels";
    } else {
        facts.channels = song->channelCount;
        facts.durationFrames = songDurationFrames(*song);
    }
    freeModule(song);
    return error;
}
