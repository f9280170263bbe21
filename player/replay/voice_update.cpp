#include "player/replay/voice_update.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "player/replay/effect_helpers.h"
#include "player/replay/envelope.h"
#include "player/replay/linear_frequency.h"
#include "player/replay/mix_rate.h"
#include "player/replay/voice_records.h"

namespace {

constexpr int32_t PanningCentre = 128;
constexpr int32_t PanningEnvelopeRangeUnit = 32; // the envelope's swing shrinks towards the extremes
constexpr int32_t VolumeProductShift = 35;       // x 255 / 2^35 brings the five factors to 0..127
constexpr int64_t GainScale = 255;
constexpr int64_t AmigaClock = 14317056;
constexpr int64_t MinFrequency = 100;

// Moves the channel to its twin slot when its slot still sounds, leaving the old note to fade out.
MixVoice* freeVoiceFor(MusicChannel& channel) {
    MixVoice* voice = channel.voice;
    if (voice->sample == nullptr) return voice;
    // Slots know their own number, so the twin is found within the channel's own table.
    const int32_t slot = voice->index;
    const int32_t twin = slot < TwinSlotDistance ? slot + TwinSlotDistance : slot - TwinSlotDistance;
    MixVoice* fresh = voice + (twin - slot);
    *fresh = *voice;
    fresh->index = twin;
    voice->volume = 0;
    voice->leftVolume = 0;
    voice->rightVolume = 0;
    channel.voice = fresh;
    return fresh;
}

void startNote(MixVoice& voice, const Sample& sample) {
    voice.sample = &sample;
    const uint32_t playableEnd = sample.loopStart + sample.loopLength;
    voice.position = static_cast<uint32_t>(voice.startOffset) < playableEnd ? voice.startOffset : 0;
    voice.positionFraction = 0;
    voice.direction = DirectionForward;
    voice.startOffset = 0;
    voice.currentLeft = 0;
    voice.currentRight = 0;
    voice.rampFramesLeft = 0;
}

// The square-root pan law: both sides at sqrt(1/2) in the middle, so a voice keeps its power wherever it
// stands. Entries are sqrt(i / 256) in units of 1 / PanLawOne, worked out in integers at compile time.
constexpr int32_t PanLawSteps = 256;
constexpr int64_t PanLawShift = 16;
constexpr int64_t PanLawOne = int64_t{1} << PanLawShift;
using PanLawTable = std::array<int32_t, PanLawSteps + 1>;

constexpr int64_t roundedSquareRoot(int64_t n) {
    int64_t low = 0; // the floor of the root, by bisection
    int64_t high = n + 1;
    while (high - low > 1) {
        const int64_t mid = (low + high) / 2;
        if (mid * mid <= n) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return n - low * low > low ? low + 1 : low; // n > (low + 1/2)^2 - 1/4
}

constexpr PanLawTable panLawTable() {
    PanLawTable table{};
    for (int32_t i = 0; i <= PanLawSteps; ++i)
        table[i] = static_cast<int32_t>(roundedSquareRoot(i * PanLawOne * PanLawOne / PanLawSteps));
    return table;
}

constexpr PanLawTable PanLaw = panLawTable();

// Panning is capped short of the right edge: a voice panned hard right keeps a trace on the left.
void setGains(MixVoice& voice, int32_t panning) {
    const int32_t p = std::clamp(panning, 0, MaxPanning);
    voice.leftVolume = static_cast<int32_t>((int64_t{voice.volume} * PanLaw[PanLawSteps - p]) >> PanLawShift);
    voice.rightVolume = static_cast<int32_t>((int64_t{voice.volume} * PanLaw[p]) >> PanLawShift);
}

int32_t finalVolume(const MusicChannel& channel, const Module& song) {
    const int64_t product = static_cast<int64_t>(channel.volume + channel.volumeDelta) *
                            channel.volEnvOutput * channel.fadeoutVolume * song.globalVolume * GainScale;
    return static_cast<int32_t>(product >> VolumeProductShift);
}

int32_t finalPanning(const MusicChannel& channel) {
    const int32_t reach =
        (PanningCentre - std::abs(channel.panning - PanningCentre)) / PanningEnvelopeRangeUnit;
    const int32_t panning = channel.panning + reach * (channel.panEnvOutput - PanningEnvelopeCentre);
    return std::clamp(panning, 0, MaxPanning);
}

int64_t frequencyOf(int32_t period, int32_t periodDelta, const Module& song) {
    if ((song.flags & LinearFrequencyFlag) != 0)
        return linearFrequency(LinearCentrePeriod - static_cast<int64_t>(period) + periodDelta);
    return AmigaClock / (static_cast<int64_t>(period) + periodDelta);
}

void setStep(MixVoice& voice, int64_t frequency, uint64_t rate) {
    const uint64_t f = static_cast<uint64_t>(std::max(frequency, MinFrequency));
    voice.increment = static_cast<int32_t>(f / rate);
    voice.incrementFraction = static_cast<uint32_t>(((f % rate) << 32) / rate);
}

} // namespace

void updateVoice(MusicChannel& channel, const Sample& sample, const Module& song) {
    uint8_t flags = channel.updateFlags;
    if (static_cast<int64_t>(channel.period) + channel.periodDelta == 0) flags &= ~UpdateFrequency;
    MixVoice* voice = channel.voice;
    if ((flags & StopVoice) != 0) {
        voice = freeVoiceFor(channel);
        voice->sample = nullptr;
    }
    if ((flags & StartVoice) != 0) {
        voice = freeVoiceFor(channel);
        startNote(*voice, sample);
    }
    if ((flags & UpdateVolume) != 0) {
        voice->volume = finalVolume(channel, song);
        setGains(*voice, voice->panning);
    }
    if ((flags & UpdatePanning) != 0) {
        voice->panning = finalPanning(channel);
        setGains(*voice, voice->panning);
    }
    if ((flags & UpdateFrequency) != 0)
        setStep(*voice, frequencyOf(channel.period, channel.periodDelta, song),
                static_cast<uint64_t>(playedMixRate(song)));
    if ((flags & RewindVoice) != 0) {
        voice->position = 0;
        voice->positionFraction = 0;
        voice->startOffset = 0;
    }
}
