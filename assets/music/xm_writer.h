// The module as the composer builds it, and its serialisation to the bytes of an XM file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint8_t XmKeyOff = 97; // the file's key-off note
inline constexpr uint8_t XmHighestNote = 96;
inline constexpr int XmMaxEnvelopePoints = 12;
inline constexpr uint8_t XmNoLoop = 0;
inline constexpr uint8_t XmForwardLoop = 1;
inline constexpr uint8_t XmPingPongLoop = 2;
inline constexpr uint8_t XmCentrePanning = 128;

struct XmCell {
    uint8_t note = 0; // 0 none, 1..96, XmKeyOff
    uint8_t instrument = 0;
    uint8_t volumeColumn = 0;
    uint8_t effect = 0;
    uint8_t effectParam = 0;
};

struct XmPattern {
    int rowCount = 0;
    std::vector<XmCell> cells; // rowCount x channel count, row-major
};

struct XmEnvelope {
    struct Point {
        uint16_t tick;
        uint16_t value;
    };
    std::vector<Point> points; // empty: the envelope is off
    int sustainPoint = -1;     // -1: no sustain
    int loopStart = -1;        // -1: no loop
    int loopEnd = -1;
};

struct XmSample {
    std::string name;
    std::vector<int8_t> frames;
    uint32_t loopStart = 0;
    uint32_t loopLength = 0;
    uint8_t loopType = XmNoLoop;
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = XmCentrePanning;
    int8_t relativeNote = 0;
};

struct XmInstrument {
    std::string name;
    XmSample sample; // every instrument of the tune plays one sample over the whole keyboard
    XmEnvelope volume;
    XmEnvelope panning;
    uint8_t vibratoType = 0;
    uint8_t vibratoSweep = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoRate = 0;
    uint16_t fadeout = 0;
};

struct XmSong {
    std::string name;
    int channelCount = 0;
    int restartPosition = 0;
    bool linearFrequencies = true;
    int speed = 6;
    int bpm = 125;
    std::vector<uint8_t> orders;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

// Every reason the song would not be a clean XM (loops outside samples, bad envelopes, notes out of
// range, orders naming missing patterns, ...); empty when it is sound.
std::vector<std::string> validateSong(const XmSong& song);
// The song as XM file bytes: header, packed patterns, instruments with delta-coded 8-bit samples.
std::vector<uint8_t> writeXm(const XmSong& song);
