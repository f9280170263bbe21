/*
 * Turns the text notation into pattern cells. buildPattern runs parseTrack once per channel and
 * interleaves the results row by row. parseTrack splits a track at whitespace, keeps the channel's
 * current instrument from token to token, and passes each colon-separated part to applyPart, which
 * writes it into the row's cell. Unreadable input leaves through a NotationError, so a caller gets
 * either a complete result or none. No state outlives a call, so each track must name its own
 * instrument.
 */
#include "assets/music/notation.h"

#include <algorithm>
#include <sstream>

namespace {

constexpr int NotesPerOctave = 12;
// Set-volume spans 0x10 to 0x50, one value per volume 00 to 40. The commands below keep their low
// nibble zero so that the parameter can be ORed in.
constexpr uint8_t VolumeSet = 0x10;
constexpr uint8_t VolumeSlideDown = 0x60;
constexpr uint8_t VolumeSlideUp = 0x70;
constexpr uint8_t FineVolumeDown = 0x80;
constexpr uint8_t FineVolumeUp = 0x90;
constexpr uint8_t VibratoSpeed = 0xA0;
constexpr uint8_t VibratoDepth = 0xB0;
constexpr uint8_t SetPanning = 0xC0;
constexpr uint8_t PanningSlideLeft = 0xD0;
constexpr uint8_t PanningSlideRight = 0xE0;
constexpr uint8_t TonePortamento = 0xF0;
constexpr int MaxVolume = 0x40;
// Letter effects continue after the digits 0 to 9, so A is 10 and R is 17 + 10 = 27.
constexpr int FirstLetterEffect = 10; // A

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Being noreturn lets value-returning parsers end in a call to it without a dummy return.
[[noreturn]] void fail(const std::string& token, const std::string& why) {
    throw NotationError("cannot read \"" + token + "\": " + why);
}

// Sets no upper limit itself; callers check the range or the digit count before narrowing to a
// byte.
int hexValue(const std::string& digits, const std::string& token) {
    if (digits.empty()) fail(token, "hex digits expected");
    int value = 0;
    for (char c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0) fail(token, "hex digits expected");
        value = value * 16 + digit;
    }
    return value;
}

// Notes count semitones from 1, leaving 0 free: C-4 is 4 * 12 + 0 + 1 = 49, F#3 is 3 * 12 + 6 + 1
// = 43, and B-7 is the highest at 96.
uint8_t parseNote(const std::string& text, const std::string& token) {
    static const char* const names = "C-C#D-D#E-F-F#G-G#A-A#B-";
    if (text == "off") return XmKeyOff;
    if (text.size() != 3 || text[2] < '0' || text[2] > '7') fail(token, "note like C-4 or F#3 expected");
    const std::string name = text.substr(0, 2);
    for (int semitone = 0; semitone < NotesPerOctave; ++semitone)
        if (name == std::string(names + 2 * semitone, 2))
            return static_cast<uint8_t>((text[2] - '0') * NotesPerOctave + semitone + 1);
    fail(token, "unknown note name");
}

// Matching is exact and case-sensitive; if a name is listed twice, the first entry wins.
uint8_t instrumentNumber(const std::string& name, const std::vector<InstrumentName>& names,
                         const std::string& token) {
    for (const InstrumentName& entry : names)
        if (entry.name == name) return entry.number;
    fail(token, "unknown instrument \"" + name + "\"");
}

uint8_t volumeNibble(uint8_t base, const std::string& digits, const std::string& token) {
    const int y = hexValue(digits, token);
    if (y > 15) fail(token, "one hex digit expected");
    return static_cast<uint8_t>(base | y);
}

// The volume-column commands written as one letter and one hex digit.
struct NibblePart {
    char letter;
    uint8_t base;
};
constexpr NibblePart NibbleParts[] = {
    {'u', VolumeSlideUp},  {'d', VolumeSlideDown}, {'s', VibratoSpeed},     {'b', VibratoDepth},
    {'g', TonePortamento}, {'p', SetPanning},      {'l', PanningSlideLeft}, {'r', PanningSlideRight},
};

uint8_t nibblePartBase(char letter, const std::string& token) {
    for (const NibblePart& part : NibbleParts)
        if (part.letter == letter) return part.base;
    fail(token, "unknown volume-column part");
}

// The first character picks the column: lowercase goes to the volume column, a digit or capital to
// the effect column. A cell holds one of each, so ".:u1:105" sets volume column 0x71, effect 1 and
// parameter 05, while a second part of the same kind overwrites the first.
void applyPart(XmCell& cell, const std::string& part, const std::string& token) {
    if (part.empty()) fail(token, "empty part");
    const char head = part[0];
    if (head >= 'a' && head <= 'z') {
        const bool fine = head == 'f' && part.size() > 1;
        const char kind = fine ? part[1] : head;
        const std::string digits = part.substr(fine ? 2 : 1);
        if (fine && kind == 'u')
            cell.volumeColumn = volumeNibble(FineVolumeUp, digits, token);
        else if (fine && kind == 'd')
            cell.volumeColumn = volumeNibble(FineVolumeDown, digits, token);
        else if (fine)
            fail(token, "fu or fd expected");
        else if (kind == 'v') {
            const int volume = hexValue(digits, token);
            if (volume > MaxVolume) fail(token, "volume above 40");
            // Added, not ORed, because volumes overlap the base's bit: v30 must give 0x40, but
            // 0x10 | 0x30 would stay 0x30.
            cell.volumeColumn = static_cast<uint8_t>(VolumeSet + volume);
        } else
            cell.volumeColumn = volumeNibble(nibblePartBase(kind, token), digits, token);
        return;
    }
    // The fixed length leaves exactly two hex digits, so the parameter fits a byte.
    if (part.size() != 3) fail(token, "effect of three characters expected");
    if (head >= '0' && head <= '9')
        cell.effect = static_cast<uint8_t>(head - '0');
    else if (head >= 'A' && head <= 'Z')
        cell.effect = static_cast<uint8_t>(head - 'A' + FirstLetterEffect);
    else
        fail(token, "effect letter or digit expected");
    cell.effectParam = static_cast<uint8_t>(hexValue(part.substr(1), token));
}

} // namespace

std::vector<XmCell> parseTrack(const std::string& text, const std::vector<InstrumentName>& names) {
    std::vector<XmCell> cells;
    // 0 means that no instrument number is written with the note.
    uint8_t current = 0;
    bool numberOnce = false; // `@name*`: only the next note carries the instrument number
    std::string spaced = text;
    std::replace(spaced.begin(), spaced.end(), '|', ' '); // bar lines are for the reader
    std::istringstream tokens(spaced);
    std::string token;
    while (tokens >> token) {
        if (token[0] == '@') {
            numberOnce = token.back() == '*';
            // Drops the leading @ and, if present, the trailing star: "@kick*" has 6 characters,
            // so 4 are taken from index 1.
            current = instrumentNumber(token.substr(1, token.size() - (numberOnce ? 2 : 1)), names, token);
            continue;
        }
        const size_t colon = token.find(':');
        std::string head = token.substr(0, colon);
        XmCell cell;
        // An instrument joined to a note applies to this row only; `current` is untouched, so the
        // next plain note returns to the channel's own.
        uint8_t instrument = current;
        const size_t at = head.find('@');
        if (at != std::string::npos) {
            instrument = instrumentNumber(head.substr(at + 1), names, token);
            head = head.substr(0, at);
        }
        if (head != ".") {
            cell.note = parseNote(head, token);
            if (cell.note != XmKeyOff) cell.instrument = instrument;
            // The number is spent only by a plain note. Rests, key-offs and notes with their own
            // instrument leave it waiting.
            if (cell.note != XmKeyOff && at == std::string::npos && numberOnce) current = 0;
        } else if (at != std::string::npos) {
            cell.instrument = instrument; // an instrument alone re-triggers the channel's note
        }
        // Each pass takes the text between two colons. In "C-4:v28:E93" the colons are at 3 and 7,
        // giving "v28" and then the remainder "E93". A trailing colon yields an empty part, which
        // applyPart rejects.
        for (size_t start = colon; start != std::string::npos;) {
            const size_t next = token.find(':', start + 1);
            applyPart(cell, token.substr(start + 1, next == std::string::npos ? next : next - start - 1),
                      token);
            start = next;
        }
        cells.push_back(cell);
    }
    return cells;
}

XmPattern buildPattern(const std::vector<std::string>& tracks, int rowCount,
                       const std::vector<InstrumentName>& names) {
    const size_t channels = tracks.size();
    XmPattern pattern;
    pattern.rowCount = rowCount;
    // Cells are stored row by row with the channels side by side: with 8 channels, row 2 of
    // channel 3 is at 2 * 8 + 3 = 19.
    pattern.cells.resize(static_cast<size_t>(rowCount) * channels);
    for (size_t c = 0; c < channels; ++c) {
        const std::vector<XmCell> cells = parseTrack(tracks[c], names);
        // Short and long tracks are both refused, which also keeps the copy below within `cells`.
        // The reported channel counts from 0.
        if (static_cast<int>(cells.size()) != rowCount)
            throw NotationError("channel " + std::to_string(c) + " has " + std::to_string(cells.size()) +
                                " rows, not " + std::to_string(rowCount));
        for (int r = 0; r < rowCount; ++r)
            pattern.cells[static_cast<size_t>(r) * channels + c] = cells[static_cast<size_t>(r)];
    }
    return pattern;
}
