// The records a loaded song lives in. Fields keep their documented order and widths; every record is
// allocated zero-filled, so a field no step sets is 0.
#pragma once
#include <cstdint>

inline constexpr uint8_t KeyOffNote = 255;    // stored in place of the file's key-off note
inline constexpr uint8_t FileKeyOffNote = 97; // the key-off note as the file stores it
inline constexpr uint8_t HighestNote = 96;    // notes 1..96 sound
inline constexpr uint8_t HighestInstrument = 128;

inline constexpr uint8_t LoopNone = 1;
inline constexpr uint8_t LoopForward = 2;
inline constexpr uint8_t LoopPingPong = 4;

inline constexpr int MaxChannels = 32;
inline constexpr int OrderTableSize = 256;
inline constexpr int MaxSamplesPerInstrument = 16;
inline constexpr int KeymapSize = 96;
inline constexpr int EnvelopePointSlots = 20;
inline constexpr int LoadedEnvelopePoints = 12;
inline constexpr int SampleGuardFrames = 8; // readable frames past a sample's end

inline constexpr uint8_t EnvelopeOn = 0x01;
inline constexpr uint8_t EnvelopeSustain = 0x02;
inline constexpr uint8_t EnvelopeLoop = 0x04;

inline constexpr uint16_t LinearFrequencyFlag = 0x0001; // Module::flags bit 0

struct Module;
struct MusicChannel;
struct MixVoice;

// Advances a song by one tick (the sequencer's advanceTick, set by the program that plays the song).
using TickHandler = void (*)(Module& song);
// Runs first in freeModule, so that whatever plays the song lets go of it before its memory goes.
using SongReleaseHook = void (*)(Module& song, void* context);
// Writes byteCount bytes of plain (not delta-coded) frames into buffer; its result is ignored.
using SampleLoadCallback = int32_t (*)(void* buffer, int32_t byteCount, int32_t bitsPerSample,
                                       int32_t instrumentIndex, int32_t sampleSlot);

struct PatternCell {
    uint8_t note;       // 0 none, 1..96, KeyOffNote
    uint8_t instrument; // 0 none, 1..128
    uint8_t volumeColumn;
    uint8_t effect;
    uint8_t effectParam;
};

struct Pattern {
    int32_t rowCount;
    PatternCell* cells; // rowCount x channelCount, row-major; owned
};

struct EnvelopePoint {
    uint16_t tick;
    uint16_t value;
};

struct Sample {
    int16_t* data; // length + SampleGuardFrames frames, owned; null when length is 0
    uint32_t length;
    uint32_t loopStart;
    uint32_t loopLength;
    uint8_t volume;
    int8_t finetune;
    int32_t panning;
    uint8_t bitsPerSample;
    uint8_t loopMode;
    int8_t relativeNote;
};

struct Instrument {
    int32_t sampleCount;
    Sample* samples[MaxSamplesPerInstrument]; // past sampleCount: &emptySample, never null
    uint8_t keymap[KeymapSize];
    EnvelopePoint volumeEnvelopePoints[EnvelopePointSlots];
    EnvelopePoint panningEnvelopePoints[EnvelopePointSlots];
    uint8_t volumePointCount;
    uint8_t panningPointCount;
    uint8_t volumeSustainPoint;
    uint8_t volumeLoopStart;
    uint8_t volumeLoopEnd;
    uint8_t panningSustainPoint;
    uint8_t panningLoopStart;
    uint8_t panningLoopEnd;
    uint8_t volumeEnvelopeFlags;
    uint8_t panningEnvelopeFlags;
    uint8_t vibratoType;
    uint8_t vibratoSweep;
    uint8_t vibratoDepth;
    uint8_t vibratoRate;
    uint16_t fadeout;
};

struct Module {
    Pattern* patterns;       // patternSlotCount, owned
    Instrument* instruments; // instrumentCount, owned
    int32_t samplesToNextTick;
    int32_t samplesPerTick;
    int16_t songLength;
    int16_t restartPosition;
    int16_t channelCount;
    int32_t orderedPatternCount;
    int32_t patternSlotCount;
    int16_t instrumentCount;
    uint16_t flags;
    int16_t defaultSpeed;
    int16_t defaultBpm;
    uint8_t orderTable[OrderTableSize];
    uint8_t initialGlobalVolume;
    int32_t globalVolume;
    uint8_t globalVolumeSlideMemory;
    int32_t currentTick;
    int32_t speed;
    int32_t bpm;
    int32_t currentRow;
    int32_t currentOrder;
    int32_t patternDelay;
    int32_t nextRow;
    int32_t nextOrder;
    int32_t nextPatternRow; // where the next pattern starts when this one ends by itself (a loop's row)
    TickHandler tickHandler;
    SampleLoadCallback sampleLoader;
    // What the program that plays the song binds to it; the loader leaves them 0. Each song has its own,
    // so that songs play side by side on any threads.
    int32_t mixRate;        // output frames per second the tick length and the voice steps follow
    MusicChannel* channels; // the player's channel table: MaxChannels channels
    MixVoice* voices;       // the player's voice table: the mixer's slots
    SongReleaseHook releaseHook;
    void* releaseContext;
};

// One of an instrument's two envelopes, seen as a unit: a view over the Instrument's fields.
struct Envelope {
    const EnvelopePoint* points;
    uint8_t pointCount;
    uint8_t sustainPoint;
    uint8_t loopStart;
    uint8_t loopEnd;
    uint8_t flags;
};

// The shared all-zero records that stand in for anything a song names but lacks; never written or freed.
extern const Sample emptySample;
extern const Instrument emptyInstrument;

// The volume envelope of an instrument, as stored.
inline Envelope volumeEnvelope(const Instrument& instrument) {
    return {instrument.volumeEnvelopePoints, instrument.volumePointCount, instrument.volumeSustainPoint,
            instrument.volumeLoopStart,      instrument.volumeLoopEnd,    instrument.volumeEnvelopeFlags};
}

// The panning envelope of an instrument, as stored.
inline Envelope panningEnvelope(const Instrument& instrument) {
    return {instrument.panningEnvelopePoints, instrument.panningPointCount, instrument.panningSustainPoint,
            instrument.panningLoopStart,      instrument.panningLoopEnd,    instrument.panningEnvelopeFlags};
}
