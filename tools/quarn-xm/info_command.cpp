/*
 * Shows the facts of one or more modules as text or JSON. Both forms go through one JSON object:
 * describe fills it from the loaded song and the texts read from the file, showInfo adds the
 * missing sample bytes, and then the object is either dumped or laid out by printText, which picks
 * its values out by key. A key renamed in describe therefore has to be renamed in the text helpers
 * too. With several files a failing one is reported on standard error and the rest still appear,
 * and the command ends with the failure status.
 */
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/standard_streams.h"
#include "player/loading/cp437_text.h"
#include "player/loading/module_texts.h"
#include "player/output/block_render.h"
#include "player/replay/mix_rate.h"
#include "player/replay/song_duration.h"
#include "tools/common/duration_text.h"
#include "tools/common/file_messages.h"
#include "tools/common/quiet_mode.h"
#include "tools/quarn-xm/commands.h"
#include "tools/quarn-xm/module_opening.h"
#include "tools/quarn-xm/song_time.h"

namespace {

constexpr int32_t UnknownStoredBits = 16; // what the loader made of it

// Filled by CLI11 during parsing and read by the subcommand's callback. The samples flag changes
// only the text form, since the JSON object lists the samples in either case.
struct InfoOptions {
    std::vector<std::string> paths;
    bool json = false;
    bool samples = false;
};

// The modes are tested as bits, forward first, so a value with both bits set is reported as
// forward.
const char* loopName(uint8_t loopMode) {
    if (loopMode & LoopForward) return "forward";
    if (loopMode & LoopPingPong) return "pingpong";
    return "none";
}

// The file's header of loaded sample j of instrument i; none for one the walk did not reach.
SampleTexts sampleTextsOf(const ModuleTexts& texts, int i, int j) {
    // The texts are indexed separately from the loaded song and can hold fewer entries, so both
    // indices are checked before use. The fallback has an empty name and 16 bits.
    if (i >= static_cast<int>(texts.samples.size()) || j >= static_cast<int>(texts.samples[i].size()))
        return {"", UnknownStoredBits};
    return texts.samples[i][j];
}

// Builds one entry of an instrument's sample list. Lengths and loop points come from the loaded
// sample, while the name and the bit depth come from the file's texts, so bits tells how the file
// stored the sample.
nlohmann::ordered_json describeSample(const Sample& sample, const SampleTexts& texts) {
    nlohmann::ordered_json info;
    info["name"] = texts.name;
    info["length"] = sample.length;
    info["loop"] = loopName(sample.loopMode);
    info["loopStart"] = sample.loopStart;
    info["loopLength"] = sample.loopLength;
    info["volume"] = sample.volume;
    info["finetune"] = sample.finetune;
    info["relativeNote"] = sample.relativeNote;
    info["panning"] = sample.panning;
    info["bits"] = texts.storedBits;
    return info;
}

// Collects everything in an ordered object, so the JSON keys come out in the order they are set
// here. The instrument list is built first, because the same walk sums the sample count and sample
// frames, but it is added last to keep the long part at the end.
nlohmann::ordered_json describe(const std::string& path, Module& song, const ModuleTexts& texts,
                                int patternsInFile) {
    int64_t samples = 0, frames = 0;
    nlohmann::ordered_json instruments = nlohmann::ordered_json::array();
    for (int i = 0; i < song.instrumentCount; ++i) {
        const Instrument& instrument = song.instruments[i];
        nlohmann::ordered_json entry;
        entry["number"] = i + 1;
        // The same guard as for samples: an instrument beyond the names read from the file gets an
        // empty one.
        entry["name"] = i < static_cast<int>(texts.instrumentNames.size()) ? texts.instrumentNames[i] : "";
        entry["samples"] = nlohmann::ordered_json::array();
        samples += instrument.sampleCount;
        for (int j = 0; j < instrument.sampleCount; ++j) {
            frames += instrument.samples[j]->length;
            entry["samples"].push_back(describeSample(*instrument.samples[j], sampleTextsOf(texts, i, j)));
        }
        instruments.push_back(entry);
    }
    nlohmann::ordered_json orders = nlohmann::ordered_json::array();
    // Only the first songLength entries of the order table belong to the song.
    for (int i = 0; i < song.songLength; ++i) orders.push_back(song.orderTable[i]);
    nlohmann::ordered_json info;
    info["file"] = path;
    info["title"] = texts.title;
    info["tracker"] = texts.tracker;
    char version[16];
    // The high byte is the major number and the low byte is printed as two hex digits: 0x0104
    // gives "1.04" and 0x0110 gives "1.10".
    std::snprintf(version, sizeof version, "%u.%02x", texts.version >> 8, texts.version & 0xFF);
    info["formatVersion"] = version;
    info["channels"] = song.channelCount;
    info["songLength"] = song.songLength;
    info["restartPosition"] = song.restartPosition;
    info["orders"] = orders;
    info["patternsInFile"] = patternsInFile;
    info["patternSlots"] = song.patternSlotCount;
    info["instruments"] = song.instrumentCount;
    info["samples"] = samples;
    info["sampleFrames"] = frames;
    info["frequencyTable"] = (song.flags & LinearFrequencyFlag) ? "linear" : "amiga";
    info["defaultSpeed"] = song.defaultSpeed;
    info["defaultBpm"] = song.defaultBpm;
    // A song without a tempo or with no channel table to play on has no duration: it does not play at all.
    const bool playable = songCanPlay(song);
    // The scan runs only for a song that can play; otherwise the duration fields stay present with
    // 0 frames, and playable tells that case from a song that is merely short.
    const SongDurationScan scan = playable ? scanSongDuration(song) : SongDurationScan{0, 0};
    info["playable"] = playable;
    info["durationFrames"] = scan.frames;
    // The frames are counted at DefaultMixRate, so dividing by it gives seconds; the cast keeps
    // the fraction.
    info["durationSeconds"] = static_cast<double>(scan.frames) / DefaultMixRate;
    info["loopsForever"] = scan.end == SongEnd::LoopsForever;
    info["instrumentList"] = instruments;
    return info;
}

// Joins the orders with single spaces, the separator being left out while the text is still empty:
// 0, 1, 1 gives "0 1 1".
std::string orderList(const nlohmann::ordered_json& orders) {
    std::string text;
    for (const auto& order : orders) text += (text.empty() ? "" : " ") + std::to_string(order.get<int>());
    return text;
}

// Formats one sample in fixed columns, with the name last because its length varies. The text
// buffer is used twice, so its first content is copied into line before the second snprintf
// overwrites it.
std::string sampleLine(const nlohmann::ordered_json& sample) {
    char text[160];
    std::snprintf(text, sizeof text, "%7lld frames  %2d-bit  loop %-9s", sample["length"].get<long long>(),
                  sample["bits"].get<int>(), sample["loop"].get<std::string>().c_str());
    std::string line = text;
    // The loop's place is shown as start+length, not start and end: a loop of 50 frames from frame
    // 100 reads "100+50".
    if (sample["loop"] != "none")
        line += std::to_string(sample["loopStart"].get<int64_t>()) + "+" +
                std::to_string(sample["loopLength"].get<int64_t>()) + "  ";
    std::snprintf(text, sizeof text, "vol %2d  fine %4d  rel %3d  ", sample["volume"].get<int>(),
                  sample["finetune"].get<int>(), sample["relativeNote"].get<int>());
    return line + text + sample["name"].get<std::string>();
}

// Whether an instrument's line (and, with samples, its sample lines) says anything: trackers store up to
// 128 instruments, and the unused ones at the end are blank.
bool saysSomething(const nlohmann::ordered_json& instrument, bool withSamples) {
    if (!instrument["name"].get<std::string>().empty()) return true;
    // Without the sample lines only the name is printed, so samples cannot make the instrument
    // worth a line.
    if (!withSamples) return false;
    for (const auto& sample : instrument["samples"])
        if (!sample["name"].get<std::string>().empty() || sample["length"].get<int64_t>() > 0) return true;
    return false;
}

// Prints the object that describe made, with labels padded to 18 columns. The object is const, and
// looking up an absent key in a const JSON object is not allowed, so every key read here must have
// been set before the call.
void printText(const nlohmann::ordered_json& info, bool withSamples) {
    const auto line = [](const char* label, const std::string& value) {
        std::printf("%-18s%s\n", label, value.c_str());
    };
    const auto number = [&](const char* key) { return std::to_string(info[key].get<int64_t>()); };
    line("Title:", info["title"].get<std::string>());
    line("Tracker:",
         info["tracker"].get<std::string>() + " (format " + info["formatVersion"].get<std::string>() + ")");
    line("Channels:", number("channels"));
    line("Song length:", number("songLength") + " orders");
    line("Restart position:", number("restartPosition"));
    line("Orders:", orderList(info["orders"]));
    line("Patterns:", number("patternsInFile") + " in the file, " + number("patternSlots") +
                          " slots (the file's and those the order list names)");
    line("Instruments:", number("instruments"));
    const int64_t missing = info["missingSampleBytes"].get<int64_t>();
    line(
        "Samples:",
        number("samples") + " (" + number("sampleFrames") + " frames)" +
            (missing > 0 ? "; cut short: " + std::to_string(missing) + " bytes of sample data missing" : ""));
    line("Frequency table:", info["frequencyTable"].get<std::string>());
    line("Default speed:", number("defaultSpeed"));
    line("Default BPM:", number("defaultBpm"));
    const char* endless = info["loopsForever"].get<bool>() ? ", then it loops forever" : "";
    line("Duration:", info["playable"].get<bool>()
                          ? durationText(info["durationFrames"].get<int64_t>()) + endless
                          : "none: the song cannot play (no tempo, or no channels up to 32)");
    const auto& instruments = info["instrumentList"];
    // Blank instruments are dropped only from the end; one between two others keeps its line. With
    // five instruments of which only 1 and 3 have names, shown stops at 3 and the blank 2 is still
    // printed.
    size_t shown = instruments.size();
    while (shown > 0 && !saysSomething(instruments[shown - 1], withSamples)) --shown;
    for (size_t i = 0; i < shown; ++i) {
        const auto& instrument = instruments[i];
        std::printf("%3d  %s\n", instrument["number"].get<int>(),
                    instrument["name"].get<std::string>().c_str());
        if (!withSamples) continue;
        for (const auto& sample : instrument["samples"])
            std::printf("       %s\n", sampleLine(sample).c_str());
    }
}

// One file's facts: pretty JSON for one file, one object per line for several; text under a heading of
// the file's name for several.
void showInfo(const std::string& path, const InfoOptions& options, bool several, bool first) {
    // Opening and describing come before any output, so a file that fails there leaves no heading
    // behind.
    ModuleFileFacts fileFacts{};
    LoadedModule song = openModuleWithFacts(path, fileFacts);
    nlohmann::ordered_json facts = describe(path, *song, fileFacts.texts, fileFacts.patternsInFile);
    // Added here because it is a fact of the file rather than of the song; printText needs it, so
    // it must be set before the object is printed.
    facts["missingSampleBytes"] = fileFacts.missingSampleBytes;
    if (options.json) {
        // A file name need not be UTF-8: its stray bytes become U+FFFD rather than a failure.
        constexpr auto replace = nlohmann::ordered_json::error_handler_t::replace;
        // An indent of -1 puts the whole object on one line, which keeps the output for several
        // files at one object per line; a single file is indented by 2.
        std::cout << facts.dump(several ? -1 : 2, ' ', false, replace) << '\n';
        flushStandardOutput();
        return;
    }
    if (several) std::printf("%s==> %s <==\n", first ? "" : "\n", shownName(path).c_str());
    printText(facts, options.samples);
    flushStandardOutput();
}

} // namespace

void addInfoCommand(CLI::App& app) {
    // Shared with the callback, which copies the pointer: CLI11 writes into these options and runs
    // the callback after this function has returned.
    auto options = std::make_shared<InfoOptions>();
    CLI::App* info =
        app.add_subcommand("info", "Show what a module holds: header, orders, instruments, tempo");
    info->add_option("FILE", options->paths, "XM module files, shown in the order given")->required();
    info->add_flag(
        "--json", options->json,
        "Print one JSON object instead of text, one a line for several files (fields: see README)");
    info->add_flag("-v,--samples", options->samples,
                   "List every instrument's samples in the text form (blank ones at the end are left out)");
    addQuietFlag(*info);
    info->callback([options] {
        const bool several = options->paths.size() > 1;
        bool anyFailed = false, anyShown = false;
        for (const std::string& path : options->paths) {
            try {
                // The heading's leading blank line depends on whether a file has been shown yet,
                // not on its place in the list, so output does not start with a blank line when
                // the first file fails.
                showInfo(path, *options, several, !anyShown);
                anyShown = true;
            } catch (const CommandFailure& failure) {
                // With a single file the failure goes on to the caller, which reports it.
                if (!several) throw;
                // One file's reason, and the others still shown; the status tells of it at the end.
                flushStandardOutput();
                std::fprintf(stderr, "quarn-xm: %s\n", failure.what());
                anyFailed = true;
            }
        }
        // The reasons have been printed already, so only the status is passed on.
        if (anyFailed) throw CommandStopped{FailureStatus};
    });
}
