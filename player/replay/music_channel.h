// Per-channel replay state; a playing song's table of them is its player's (Module::channels).
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"

struct MixVoice;

// What updateVoice must hand to the channel's voice at the end of this tick.
inline constexpr uint8_t UpdateFrequency = 0x01;
inline constexpr uint8_t UpdateVolume = 0x02;
inline constexpr uint8_t UpdatePanning = 0x04;
inline constexpr uint8_t StartVoice = 0x08;
inline constexpr uint8_t StopVoice = 0x10; // start no note and let the playing one fade to silence
inline constexpr uint8_t RewindVoice = 0x20;
inline constexpr uint8_t HeldBackUpdates = UpdateFrequency | UpdateVolume | UpdatePanning | StartVoice;

// Which way a tone portamento moves the period; it flips to PortaRaisesPeriod once the target is reached.
inline constexpr uint8_t PortaNone = 0;
inline constexpr uint8_t PortaRaisesPeriod = 1;
inline constexpr uint8_t PortaLowersPeriod = 2;

struct MusicChannel {
    uint8_t noteIndex;
    uint8_t updateFlags;
    MixVoice* voice; // never null while a song plays
    int32_t period;
    int32_t volume;
    int32_t panning;
    int32_t volumeDelta;
    int32_t periodDelta;
    int32_t volEnvTick;
    int32_t volEnvPoint;
    int32_t volEnvValue;
    int32_t volEnvOutput;
    int32_t volEnvStep;
    uint8_t volEnvDone;
    int32_t panEnvTick;
    int32_t panEnvPoint;
    int32_t panEnvValue;
    int32_t panEnvOutput;
    int32_t panEnvStep;
    uint8_t panEnvDone;
    int32_t fadeoutVolume;
    int32_t autoVibPos;
    int32_t autoVibSweepPos;
    uint8_t keyOff;
    uint8_t instrumentIndex;
    uint8_t realNote;
    int32_t notePeriod;
    uint8_t lastEffect;
    int32_t sampleOffsetMemory;
    uint8_t portaDownMemory;
    uint8_t portaUpMemory;
    uint8_t extraFinePortaDownMemory;
    uint8_t extraFinePortaUpMemory;
    uint8_t volumeSlideMemory;
    uint8_t panningSlideMemory;
    uint8_t retrigVolumeMode;
    uint8_t retrigInterval;
    int32_t portaTarget;
    uint8_t portaSpeed;
    int8_t vibPos;
    uint8_t vibSpeed;
    uint8_t vibDepth;
    int8_t tremPos;
    uint8_t tremSpeed;
    uint8_t tremDepth;
    uint8_t tremorCounter;
    uint8_t tremorOnTicks;
    uint8_t tremorOffTicks;
    int32_t loopRow;
    int32_t loopCount;
    uint8_t waveControl;
    uint8_t fineVolumeUpMemory; // EAy and EBy remember apart
    uint8_t fineVolumeDownMemory;
    uint8_t finePortaUpMemory;
    uint8_t finePortaDownMemory;
    int8_t finetune;           // of the playing note: its sample's, or what E5y set for it
    uint8_t pendingInstrument; // a cell's instrument number without a note, taken by the next note
    uint8_t tremorSounding;    // the tremor is in its on phase; tremorCounter holds the ticks it has left
    uint8_t tremorSilenced;    // the last tremor tick muted the note, and nothing has set the volume since
    uint8_t retrigCounter;     // Rxy's ticks since its last retrigger; runs on across rows
    uint8_t glissando;         // E3y with y != 0: tone portamento sounds in semitone steps
    uint8_t portaDirection;    // PortaNone, PortaRaisesPeriod or PortaLowersPeriod, set when a note aims it
    uint8_t panEnvHeld;        // the panning envelope reached its sustain before the key-off and stays
};
