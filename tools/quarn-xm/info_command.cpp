#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "player/loading/module_texts.h"
#include "player/output/block_render.h"
#include "player/replay/song_duration.h"
#include "tools/common/duration_text.h"
#include "tools/quarn-xm/commands.h"
#include "tools/quarn-xm/module_opening.h"

namespace {
// Header texts the loader passes over.
constexpr long TitleOffset = 17;
constexpr size_t TitleLength = 20;
constexpr long TrackerOffset = 38;
constexpr size_t TrackerLength = 20;
constexpr long PatternCountOffset = 70;

struct HeaderFacts {
    std::string title;
    std::string tracker;
    int patternsInFile = 0;
};

HeaderFacts readHeaderFacts(const std::string& path) {
    uint8_t header[PatternCountOffset + 2] = {};
    // The loader has read the file already; bytes a short file lacks count as 0.
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        if (std::fread(header, 1, sizeof header, file) == 0) header[0] = 0;
        std::fclose(file);
    }
    return {moduleText(header + TitleOffset, TitleLength), moduleText(header + TrackerOffset, TrackerLength),
            header[PatternCountOffset] | (header[PatternCountOffset + 1] << 8)};
}

nlohmann::ordered_json describe(Module& song, const HeaderFacts& facts) {
    int64_t samples = 0, frames = 0;
    for (int i = 0; i < song.instrumentCount; ++i) {
        const Instrument& instrument = song.instruments[i];
        samples += instrument.sampleCount;
        for (int j = 0; j < instrument.sampleCount; ++j) frames += instrument.samples[j]->length;
    }
    nlohmann::ordered_json info;
    info["title"] = facts.title;
    info["tracker"] = facts.tracker;
    info["channels"] = song.channelCount;
    info["songLength"] = song.songLength;
    info["restartPosition"] = song.restartPosition;
    info["patternsInFile"] = facts.patternsInFile;
    info["patternSlots"] = song.patternSlotCount;
    info["instruments"] = song.instrumentCount;
    info["samples"] = samples;
    info["sampleFrames"] = frames;
    info["frequencyTable"] = (song.flags & LinearFrequencyFlag) ? "linear" : "amiga";
    info["defaultSpeed"] = song.defaultSpeed;
    info["defaultBpm"] = song.defaultBpm;
    // A song without a tempo or with no channel table to play on has no duration: it does not play at all.
    const bool playable = songCanPlay(song);
    const int64_t duration = playable ? songDurationFrames(song) : 0;
    info["playable"] = playable;
    info["durationFrames"] = duration;
    info["durationSeconds"] = static_cast<double>(duration) / mixRate;
    return info;
}

void printText(const nlohmann::ordered_json& info) {
    const auto line = [](const char* label, const std::string& value) {
        std::printf("%-18s%s\n", label, value.c_str());
    };
    const auto number = [&](const char* key) { return std::to_string(info[key].get<int64_t>()); };
    line("Title:", info["title"].get<std::string>());
    line("Tracker:", info["tracker"].get<std::string>());
    line("Channels:", number("channels"));
    line("Song length:", number("songLength"));
    line("Restart position:", number("restartPosition"));
    line("Patterns:", number("patternsInFile") + " in the file, " + number("patternSlots") + " slots");
    line("Instruments:", number("instruments"));
    line("Samples:", number("samples") + " (" + number("sampleFrames") + " frames)");
    line("Frequency table:", info["frequencyTable"].get<std::string>());
    line("Default speed:", number("defaultSpeed"));
    line("Default BPM:", number("defaultBpm"));
    line("Duration:", info["playable"].get<bool>()
                          ? durationText(info["durationFrames"].get<int64_t>())
                          : "none: the song cannot play (no tempo, or no channels up to 32)");
}
} // namespace

void addInfoCommand(CLI::App& app) {
    CLI::App* info = app.add_subcommand("info", "Show what a module holds: header, counts, tempo");
    auto path = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    info->add_option("FILE", *path, "XM module file")->required();
    info->add_flag("--json", *json, "Print one JSON object instead of text");
    info->callback([path, json] {
        LoadedModule song = openModuleFile(*path);
        const nlohmann::ordered_json facts = describe(*song, readHeaderFacts(*path));
        if (*json) {
            std::cout << facts.dump(2) << "\n";
        } else {
            printText(facts);
        }
    });
}
