// Where the XM format keeps what both readers of a file look for: the loader, which builds the song, and
// the texts reader, which walks the same file for the names the loader passes over.
#pragma once
#include <cstdint>

#include "player/loading/module_records.h"

namespace xm_layout {

inline constexpr int32_t VersionOffset = 58;
inline constexpr int32_t HeaderSizeOffset = 60; // the header size counts from here
inline constexpr int32_t PatternCountOffset = 70;
inline constexpr uint16_t InstrumentsFirstVersion = 0x0102; // instruments, patterns, then all sample data
inline constexpr uint16_t FirstInterleavedVersion = 0x0103; // patterns, then each instrument with its data
inline constexpr uint16_t NewestVersion = 0x0104;
inline constexpr int32_t MaxInstruments = HighestInstrument; // a cell names at most instrument 128
inline constexpr int32_t NameLength = 22;                    // of an instrument's and a sample's name
inline constexpr uint8_t AdpcmMark = 0xAD; // in a sample header's reserved byte: 4-bit ADPCM data
// A pattern header: length (4), packing type, rows (2), packed size (2); rows - 1 in one byte in the layout
// of version 0x0102, so its packed size comes a byte earlier.
inline constexpr int32_t PatternHeaderFields = 9;
inline constexpr int32_t InstrumentsFirstPatternFields = 8;
inline constexpr int32_t PackedSizeOffset = PatternHeaderFields - 2;
inline constexpr int32_t InstrumentsFirstPackedSizeOffset = InstrumentsFirstPatternFields - 2;

} // namespace xm_layout
