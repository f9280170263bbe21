/*
 * Declares the options for listening to a song and turns their values into playback controls and
 * frame counts. Checking happens in two steps: the validators judge an option's form while the
 * command line is parsed, and applyListeningOptions compares it with the song once that is loaded.
 * addListeningOptions has to run first, because it sets secondsOption and fadeOption, which the
 * later functions use to tell an option that was given from its default. Lengths are in frames at
 * options.rate, and a negative length means no end.
 */
#include "tools/quarn-xm/listening_options.h"

#include <cmath>

#include "player/output/mix_voice.h"
#include "player/output/playback_controls.h"
#include "tools/common/channel_list.h"
#include "tools/common/duration_text.h"
#include "tools/common/number_options.h"
#include "tools/common/tool_main.h"
#include "tools/quarn-xm/song_time.h"

namespace {

constexpr double MinSeconds = 0.001;
constexpr int32_t MaxRepeats = 1000;
constexpr double MaxGainDb = 24.0;
constexpr int32_t LastOrder = OrderTableSize - 1;
constexpr double DecibelsPerTenfold = 20.0;
constexpr double SecondsPerHour = 3600.0;

// Checks only the list's form, as no song is loaded yet; an empty string tells CLI11 that the
// value is accepted.
CLI::Validator channelListCheck() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            uint32_t channels = 0;
            std::string error;
            return parseChannelList(value, channels, error) ? std::string{} : error;
        },
        "LIST");
}

// Parses the list again, now for its bits, and refuses channels the song lacks.
uint32_t channelsOf(const std::string& list, const char* option, const Module& song) {
    uint32_t channels = 0;
    std::string error;
    if (!parseChannelList(list, channels, error)) throw UsageFailure(std::string(option) + ": " + error);
    // One bit for each channel, channel 1 lowest: 4 channels give 0xF. 32 channels are handled
    // apart, since shifting a 32-bit value by 32 is undefined.
    const uint32_t present = song.channelCount >= 32 ? ~uint32_t{0} : (uint32_t{1} << song.channelCount) - 1;
    if ((channels & ~present) != 0)
        throw UsageFailure(std::string(option) + ": the song has channels 1 to " +
                           std::to_string(song.channelCount));
    return channels;
}

CLI::Validator songTimeCheck() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            double seconds = 0.0;
            if (parseSongTime(value, seconds) && seconds <= MaxListeningSeconds) return {};
            return "'" + value + "' is not a time from 0 to " +
                   std::to_string(static_cast<int>(MaxListeningSeconds / SecondsPerHour)) +
                   ":00:00 (seconds, or m:ss.sss)";
        },
        "TIME");
}

} // namespace

// CLI11 keeps references to the fields of options, so options must stay in place until parsing is
// over.
void addListeningOptions(CLI::App& command, ListeningOptions& options, bool forPlay) {
    if (forPlay)
        command.add_option("FILE", options.inputs, "XM modules, played in the order given")->required();
    else
        command.add_option("FILE", options.input, "XM module")->required();
    command
        .add_option_function<std::string>(
            "--seek", [&options](const std::string& text) { parseSongTime(text, options.seekSeconds); },
            "Start at this time in the song: seconds or m:ss.sss")
        ->check(songTimeCheck());
    command.add_option("--start", options.startOrder, "Start at this order (0-based, as trackers show it)")
        ->check(wholeNumberRange(0, LastOrder));
    options.secondsOption =
        command.add_option("--seconds", options.seconds, "Length in seconds; wins over the song's own end")
            ->check(numberRange(MinSeconds, MaxListeningSeconds));
    CLI::Option* repeat =
        command.add_option("--repeat", options.repeats, "Play the song N more times after the first")
            ->check(wholeNumberRange(0, MaxRepeats));
    options.fadeOption =
        command.add_option("--fade", options.fadeSeconds, "Fade out over the last S seconds")
            ->check(numberRange(MinSeconds, MaxListeningSeconds));
    command.add_option("--gain", options.gainDb, "Output gain in dB (default 0)")
        ->check(numberRange(-MaxGainDb, MaxGainDb));
    CLI::Option* mute =
        command.add_option("--mute", options.mute, "Silence these channels (1-based, e.g. 1-4,7)")
            ->check(channelListCheck());
    CLI::Option* solo = command.add_option("--solo", options.solo, "Hear only these channels (e.g. 2,5)")
                            ->check(channelListCheck());
    mute->excludes(solo);
    if (forPlay) command.add_flag("--loop", options.loop, "Play on until stopped")->excludes(repeat);
}

void applyListeningOptions(const ListeningOptions& options, const Module& song, PlaybackControls& controls) {
    if (options.startOrder >= song.songLength)
        throw UsageFailure("--start: the song has " + std::to_string(song.songLength) + " orders, 0 to " +
                           std::to_string(song.songLength - 1));
    // A loop without --seconds has no last frame to count the fade back from.
    if (options.loop && options.fadeOption->count() > 0 && options.secondsOption->count() == 0)
        throw UsageFailure("--fade needs an end: give --seconds with --loop");
    // Comes before the settings below, which it would otherwise undo.
    resetPlaybackControls(controls);
    uint32_t muted = 0;
    if (!options.mute.empty()) muted = channelsOf(options.mute, "--mute", song);
    // The complement mutes everything not named, including bits above the song's channels: soloing
    // 2 and 5 is 0x12 and mutes 0xFFFFFFED. It cannot clash with --mute, as the two options
    // exclude each other.
    if (!options.solo.empty()) muted = ~channelsOf(options.solo, "--solo", song);
    controls.mutedChannels = muted;
    // Decibels to an amplitude factor: 0 dB gives 1, -20 dB gives 0.1.
    controls.gain = static_cast<float>(std::pow(10.0, options.gainDb / DecibelsPerTenfold));
    if (options.startOrder > 0) requestOrderJump(controls, options.startOrder);
}

int64_t listeningLengthFrames(const ListeningOptions& options, int64_t durationFrames) {
    if (options.secondsOption->count() > 0) return std::llround(options.seconds * options.rate);
    if (options.loop) return -1;
    // The first playing counts too, so --repeat 2 gives three times the duration; the sum is done
    // in 64 bits.
    return durationFrames * (int64_t{options.repeats} + 1);
}

void applyFade(const ListeningOptions& options, int64_t lengthFrames, PlaybackControls& controls) {
    if (options.fadeOption->count() == 0 || lengthFrames < 0) return;
    const int64_t fadeFrames = std::llround(options.fadeSeconds * options.rate);
    // At 44100 frames a second, a 3-second fade on 441000 frames runs from 308700 to 441000. A
    // fade longer than the whole length starts at frame 0.
    setFade(controls, std::max<int64_t>(lengthFrames - fadeFrames, 0), lengthFrames);
}

int64_t seekFrames(const ListeningOptions& options) {
    return std::llround(options.seekSeconds * options.rate);
}

int64_t lengthAfterSeek(const ListeningOptions& options, int64_t lengthFrames) {
    const int64_t seek = seekFrames(options);
    if (options.secondsOption->count() > 0 || lengthFrames < 0) return lengthFrames;
    // Without a seek even a length of 0 passes, so the message appears only when --seek was used.
    if (seek >= lengthFrames && seek > 0)
        throw UsageFailure("--seek: the song lasts " + durationText(lengthFrames, options.rate));
    return lengthFrames - seek;
}
