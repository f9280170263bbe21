#include "assets/music/score.h"

#include "assets/music/instruments.h"
#include "assets/music/notation.h"

#include <sstream>
#include <string>
#include <vector>

// Channels: 0 kick, 1 snare and clap, 2 hats and crash (the flute's echo in the breakdown), 3 bass, 4 lead, 5
// pluck, 6 pad and choir, 7 colour (bell, stabs, riser, toms). A bar is 16 rows (4 rows a beat); a pattern is
// four bars. Harmony: i-VI-III-VII (Am F C G) for the verse and the groove, iv-VI-III-V (Dm F C E) for the
// second theme, VI-III-VII-i (F C G Am) for the breakdown.

namespace {

constexpr int Bar = 16;
constexpr int Rows = 4 * Bar;
constexpr int EndingRows = 2 * Bar; // the spare ending lets its last chord ring for a bar
constexpr int ShortRows = Bar;      // the spare fill pattern is one bar long

const std::vector<InstrumentName> Names = {
    {"kick", Kick},   {"snare", Snare}, {"clap", Clap},     {"hat", ClosedHat}, {"ohat", OpenHat},
    {"crash", Crash}, {"tom", Tom},     {"bass", Bass},     {"sub", SubBass},   {"pluck", Pluck},
    {"pad", Pad},     {"lead", Lead},   {"flute", Flute},   {"bell", Bell},     {"choir", Choir},
    {"stab", Stab},   {"riser", Riser}, {"shaker", Shaker},
};

std::string rest(int bars = 1) {
    std::string text;
    for (int i = 0; i < bars * Bar; ++i) text += ". ";
    return text;
}

// `first` and then rests to the end of `bars` bars.
std::string hold(const std::string& first, int bars) {
    std::string text = first;
    for (int i = 1; i < bars * Bar; ++i) text += " .";
    return text;
}

std::string repeat(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text + " ";
    return result;
}

std::string join(std::initializer_list<std::string> parts) {
    std::string result;
    for (const std::string& part : parts) result += part + " ";
    return result;
}

// ---- Drums -------------------------------------------------------------------------------------------

const std::string KickFour = "@kick* C-4 . . .  C-4 . . .  C-4 . . .  C-4 . . .";
const std::string KickPush = "@kick* C-4 . . .  C-4 . . .  C-4 . . C-4  C-4 . . .";
const std::string KickHalf = "@kick* C-4 . . .  . . . .  . . C-4 .  . . . .";
const std::string KickOne = "@kick* C-4 . . .  . . . .  . . . .  . . . .";

const std::string Backbeat = "@snare . . . .  C-4 . . .  . . . .  C-4 . . .";
const std::string ClapBeat = ". . . .  C-4@snare . . .  . . . .  C-4@clap . . C-4@snare:v18";
const std::string GhostBeat = "@snare . . . .  C-4 . . .  . . . C-4:v14  C-4 . . .";
// E93 doubles a row into two hits, E92 into three; the last beat rolls into the next bar.
const std::string SnareFill =
    "@snare . . . .  C-4 . . .  . . C-4:v20 C-4:v24  C-4:v28:E93 C-4:v2C:E93 C-4:v34:E92 C-4:v3C:E92";
// A roll that grows from eighths through sixteenths to retriggered thirty-seconds and sextuplets
// (Rxy: +1 a hit, then E9y), louder all the way into the climax.
const std::string SnareRollBuild =
    "@snare C-4:v10 . C-4:v12 .  C-4:v14 . C-4:v16 .  C-4:v18 . C-4:v1A .  C-4:v1C . C-4:v1E . |"
    "C-4:v20 . C-4:v21 .  C-4:v22 . C-4:v23 .  C-4:v24 C-4:v24 C-4:v25 C-4:v25  C-4:v26 C-4:v26 C-4:v27 "
    "C-4:v27 |"
    "C-4:v28:R93 .:R00 .:R00 .:R00  .:R00 .:R00 .:R00 .:R00  "
    "C-4:v2C:E93 C-4:v2D:E93 C-4:v2E:E93 C-4:v2F:E93  C-4:v30:E93 C-4:v31:E93 C-4:v32:E93 C-4:v33:E93 |"
    "C-4:v34:E92 C-4:v35:E92 C-4:v36:E92 C-4:v37:E92  C-4:v38:E92 C-4:v39:E92 C-4:v3A:E92 C-4:v3B:E92  "
    "C-4:v3C:E92 C-4:v3D:E92 C-4:v3E:E92 C-4:v3F:E92  C-4:v40 . . .";

const std::string HatOffbeat = "@hat . . C-4 .  . . C-4 .  . . C-4 .  . . C-4 .";
const std::string HatGroove =
    "@hat C-4 . C-4@ohat .  C-4 . C-4@ohat .  C-4 . C-4@ohat .  C-4 . C-4@ohat C-4:v10";
const std::string HatDrive =
    "@hat C-4:v1C . C-4@ohat C-4:v0C  C-4:v1C . C-4@ohat .  C-4:v1C . C-4@ohat C-4:v0C  "
    "C-4:v1C C-4:v0C C-4@ohat C-4:v14";
// The shaker's pairs answer each other across the field.
const std::string ShakerEighths =
    "@shaker . . C-4 C-4:v10:8F0  . . C-4 C-4:v10:8F0  . . C-4 C-4:v10:8F0  . . C-4 C-4:v10:8F0";
// A crash on the downbeat rings for most of the bar before the hats come back.
const std::string CrashBar = "C-4@crash . . .  . . . .  . . . .  . . C-4@ohat .";

// Tom fill for the colour channel, rolling from the high tom on the right down to the floor tom on the
// left; EDy delays make the last ones flams.
const std::string TomFill = "@tom . . . .  . . . .  C-5:pC . A-4:pA .  F-4:p8 D-4:p6 C-4:ED2 A-3:ED3";

// ---- Bass --------------------------------------------------------------------------------------------

// 3-3-2 pulse with an octave jump and a passing note into the next chord.
const std::string BassAm = "@bass* A-1 . . A-1  . . A-2 .  A-1 . . A-1  . . G-2 .";
const std::string BassF = "@bass* F-1 . . F-1  . . F-2 .  F-1 . . F-1  . . E-2 .";
const std::string BassC = "@bass* C-2 . . C-2  . . C-3 .  C-2 . . C-2  . . D-2 .";
const std::string BassG = "@bass* G-1 . . G-1  . . G-2 .  G-1 . . G-1  . A-1 G#1 .";
const std::string BassDm = "@bass* D-2 . . D-2  . . D-3 .  D-2 . . D-2  . . E-2 .";
const std::string BassE = "@bass* E-1 . . E-1  . . E-2 .  E-1 . . E-2  . D-2 G#1 .";
const std::string BassVerse = join({BassAm, BassF, BassC, BassG});
const std::string BassSecond = join({BassDm, BassF, BassC, BassE});
// Held roots for the intro, sliding (3xx) into the next root at the end of each bar.
const std::string BassLong =
    "@bass* A-1 . . .  . . . .  . . . .  . . F-1:308 .:308 |  . . . .  . . . .  . . . .  . . C-2:308 .:308 |"
    "       . . . .  . . . .  . . . .  . . G-1:308 .:308 |  . . . .  . . . .  G-1 . . G-1  . A-1 G#1 .";
const std::string SubBreak =
    "@sub F-1 . . .  . . . .  . . . .  . . . . |  C-2 . . .  . . . .  . . . .  . . . . |"
    "G-1 . . .  . . . .  . . . .  . . . . |  A-1 . . .  . . . .  . . . .  . . . .";

// ---- Harmony -----------------------------------------------------------------------------------------

// Each chord's arpeggio figure: up two octaves' worth of chord tones and back, twice a bar.
struct ArpFigure {
    std::string chord;
    std::string notes;
};
const ArpFigure ArpFigures[] = {
    {"Am", "A-3 C-4 E-4 A-4 C-5 A-4 E-4 C-4"}, {"F", "F-3 A-3 C-4 F-4 A-4 F-4 C-4 A-3"},
    {"C", "G-3 C-4 E-4 G-4 C-5 G-4 E-4 C-4"},  {"G", "G-3 B-3 D-4 G-4 B-4 G-4 D-4 B-3"},
    {"Dm", "A-3 D-4 F-4 A-4 D-5 A-4 F-4 D-4"}, {"E", "G#3 B-3 E-4 G#4 B-4 G#4 E-4 B-3"},
};

// Where each note of a bar's figure sounds (8xx): the first figure climbs from left to right, the second
// comes back, so the arpeggio circles the listener.
const char* const ArpPlaces[] = {"808", "830", "880", "8D0", "8F8", "8D0", "880", "830",
                                 "8F8", "8D0", "880", "830", "808", "830", "880", "8D0"};

// One bar of the chord's figure; with a volume, every note carries it (":v18").
std::string arpBar(const std::string& chord, const std::string& volume = "") {
    for (const ArpFigure& figure : ArpFigures) {
        if (figure.chord != chord) continue;
        std::string text = "@pluck";
        std::istringstream notes(figure.notes + " " + figure.notes);
        int step = 0;
        for (std::string note; notes >> note; ++step)
            text += " " + note + (volume.empty() ? "" : ":" + volume) + ":" + ArpPlaces[step];
        return text;
    }
    throw NotationError("no arpeggio figure for chord " + chord);
}
const std::string ArpVerse = join({arpBar("Am"), arpBar("F"), arpBar("C"), arpBar("G")});
const std::string ArpSecond = join({arpBar("Dm"), arpBar("F"), arpBar("C"), arpBar("E")});
// The arpeggio's first entrance grows louder bar by bar.
const std::string ArpEntrance =
    join({arpBar("Am", "v0C"), arpBar("F", "v14"), arpBar("C", "v1C"), arpBar("G", "v20")});

// Chord shimmer: a pluck every beat with the arpeggio effect (0xy) held on every row; each beat swings
// out from the centre (volume-column panning slides), to the left and then to the right.
std::string shimmerBar(const char* root, const char* chord, const char* volume) {
    const std::string hit = std::string(root) + ":" + volume + ":" + chord;
    std::string beats;
    for (const char* swing : {"l6", "r6"}) {
        const std::string hold = std::string(".:") + swing + ":" + chord;
        beats += repeat(hit + " " + hold + " " + hold + " " + hold, 2);
    }
    return "@pluck " + beats;
}

const std::string PadVerse =
    "@pad E-4 . . .  . . . .  . . . .  . . . . |  F-4 . . .  . . . .  . . . .  . . . . |"
    "E-4 . . .  . . . .  . . . .  . . . . |  D-4 . . .  . . . .  . . . .  . . . .";
const std::string PadSecond =
    "@pad F-4 . . .  . . . .  . . . .  . . . . |  A-4 . . .  . . . .  . . . .  . . . . |"
    "G-4 . . .  . . . .  . . . .  . . . . |  G#4 . . .  . . . .  . . . .  . . . .";
// The intro's pad swells in with volume-column slides.
const std::string PadFadeIn = "@pad E-4:v04 .:u1 .:u1 .:u1  .:u1 .:u1 . .  . . . .  . . . . |"
                              "F-4 . . .  . . . .  . . . .  . . . . |"
                              "E-4 . . .  . . . .  . . . .  . . . . |  D-4 . . .  . . . .  . . . .  . . . .";
const std::string ChoirBreak =
    "@choir C-4 . . .  . . . .  . . . .  . . . . |  E-4 . . .  . . . .  . . . .  . . . . |"
    "D-4 . . .  . . . .  . . . .  . . . . |  C-4 . . .  . . . .  . . . .  . . . .";

// ---- Melody ------------------------------------------------------------------------------------------

// The call: a rising minor figure, then a held C with a widening vibrato.
const std::string LeadCall = "@lead A-4 . C-5 .  E-5 . . .  D-5 . C-5 .  D-5 . . . |"
                             "C-5 . . .  . . .:452 .:453  .:454 .:454 A-4 .  C-5 . . .";
// First answer: it falls to the D, holds it and lets it drop away (2xx) before the release.
const std::string LeadAnswerOpen = "G-4 . . .  E-5 . . .  D-5 . C-5 .  B-4 . . . |"
                                   "D-5 . . .  . . .:452 .:453  .:454 .:454 .:454 .:20C  off . . .";
// Second answer: up to the G, then down to rest on B, leading on.
const std::string LeadAnswerClosed = "G-4 . C-5 .  E-5 . . .  G-5 . . .  E-5 . D-5 . |"
                                     "D-5 . . .  . . C-5 .  B-4 . . .:452  .:453 .:454 .:454 off";
const std::string LeadSecondA = "@lead A-4 . D-5 .  F-5 . . .  E-5 . D-5 .  C-5 . D-5 . |"
                                "C-5 . . .  . . .:452 .:453  A-4 . C-5 .  F-5 . . . |"
                                "E-5 . . .  . . D-5 .  C-5 . . .  G-4 . . . |"
                                "G#4 . . .  . . .:452 .:453  B-4 . . .  E-5 . D-5 .";
// The second half climbs to A-5 and slides (3xx) down onto the leading note.
const std::string LeadSecondB = "@lead F-5 . . .  . . G-5 .  A-5 . . .  .:452 .:453 .:453 . |"
                                "G-5 . F-5 .  E-5 . . .  F-5 . . .  C-5 . . . |"
                                "E-5 . . .  G-5 . . .  E-5 . . .  D-5 . C-5 . |"
                                "B-4 . . .  . . .:452 .:453  G#4:304 .:304 .:304 .:304  .:454 .:454 off .";
// Climax variant of the call: scooped into its first note with a pitch bend up (1xx).
const std::string LeadCallLifted = "@lead E-4:v20 .:110 A-4 C-5  E-5 . . .  D-5 . C-5 .  D-5 . E-5 . |"
                                   "C-5 . . .  . . .:452 .:453  .:454 .:454 A-4 .  C-5 . . .";
// Breakdown: the flute remembers the theme in long notes; its last one fades (Axy) into the build.
const std::string FluteBreakA =
    "@flute C-5 . . .  . . . .  A-4 . . .  C-5 . . . |  E-5 . . .  . . . .  D-5 . . .  C-5 . . . |"
    "D-5 . . .  . . . .  B-4 . . .  G-4 . . . |  A-4 . . .  .:A01 .:A01 .:A01 .:A01  .:A02 .:A02 .:A02 .:A02 "
    " off . . .";
const std::string FluteBreakB =
    "@flute A-4 . C-5 .  F-5 . . .  E-5 . . .  C-5 . . . |  E-5 . . .  G-5 . . .  . . . .  E-5 . . . |"
    "D-5 . . .  . . B-4 .  D-5 . . .  G-5 . . . |  E-5 . . .  . . . .  off . . .  . . . .";
// An echo of a melody line for a free channel: its first `rows` rows, `delay` rows late, every note
// quieter and thrown to the other side (8xx on each note, as each new note resets the panning).
std::string echoOf(const std::string& line, const std::string& instrument, int rows, int delay,
                   const std::string& volume, const std::string& place) {
    std::vector<std::string> cells;
    std::istringstream tokens(line);
    for (std::string token; tokens >> token;)
        if (token != "|" && token[0] != '@') cells.push_back(token);
    if (static_cast<int>(cells.size()) < rows - delay) throw NotationError("echo longer than its line");
    std::string text = "@" + instrument;
    for (int i = 0; i < delay; ++i) text += " .";
    for (int i = 0; i < rows - delay; ++i) {
        const std::string& cell = cells[static_cast<size_t>(i)];
        const bool note = cell[0] != '.' && cell != "off";
        text += " " + (note ? cell + ":" + volume + ":" + place : cell);
    }
    return text;
}
// The breakdown's flute answered a dotted eighth later from the right.
constexpr int EchoDelay = 3;
const std::string FluteEchoA = echoOf(FluteBreakA, "flute", Rows, EchoDelay, "v14", "8F0");
const std::string FluteEchoB = echoOf(FluteBreakB, "flute", 2 * Bar, EchoDelay, "v14", "8F0");

// Closing phrase that hands back to the groove.
const std::string LeadTurnaround =
    "@lead . . . .  . . . .  . . . .  . . . . |  . . . .  . . . .  E-5 . D-5 .  C-5 . . . |"
    "E-5 . . .  . . D-5 .  C-5 . . .  G-4 . . . |"
    "A-4 . . .  . . .:452 .:453  .:454 .:454 .:454 .:454  off . . .";

// ---- Colour ------------------------------------------------------------------------------------------

const std::string BellCounter =
    "@bell E-5 . . .  . . C-5 .  . . A-4 .  . . . . |  F-5 . . .  . . C-5 .  . . A-4 .  . . C-5 . |"
    "G-5 . . .  . . E-5 .  . . C-5 .  . . . . |  D-5 . . .  . . B-4 .  . . G-4 .  . . B-4 .";
const std::string BellIntro =
    "@bell . . . .  . . . .  . . . .  . . . . |  . . . .  . . . .  . . . .  . . . . |"
    "E-5:v20 . . .  . . C-5:v1C .  . . . .  . . . . |  D-5:v20 . . .  . . B-4:v1C .  . . G-4:v18 .  . . . .";
const std::string BellBreak =
    "@bell A-5:v18 . . .  . . . .  F-5:v14 . . .  . . . . |  G-5:v18 . . .  . . . .  E-5:v14 . . .  . . . . |"
    "D-5:v18 . . .  . . . .  B-4:v14 . . .  . . . . |  C-5:v18 . . .  . . . .  E-5:v14 . . .  A-4:v10 . . .";
// Power-chord stabs (root and fifth) on the off-beats, thrown left, right and back to the middle.
std::string stabBar(const char* root) {
    const std::string note = std::string(root) + "@stab";
    return ". . " + note + ":p2 .  . . . .  . . " + note + ":pE .  . . . " + note;
}
const std::string StabsVerse = join({stabBar("A-3"), stabBar("F-3"), stabBar("C-4"), stabBar("G-3")});
// The riser climbs two octaves (1xx) while it swells (volume-column slide up) to about 40.
const std::string RiserBar = "C-3@riser:v04 .:u1:105 .:u1:105 .:u1:105  .:u1:105 .:u1:105 .:u1:105 .:105  "
                             ".:105 .:105 .:105 .:105  .:105 .:105 .:105 off";

// ---- Patterns ----------------------------------------------------------------------------------------

struct PatternText {
    int rows;
    std::vector<std::string> tracks; // one per channel
};

std::vector<PatternText> patternTexts() {
    const std::string verseGroove = join({repeat(KickFour, 3), KickPush});
    return {
        // 0 intro: the pad swells in over a quiet chord shimmer; the bell enters in the second half.
        {Rows,
         {rest(4), rest(4), rest(4), rest(4), rest(4),
          join({shimmerBar("A-3", "037", "v10"), shimmerBar("F-3", "047", "v14"),
                shimmerBar("C-4", "047", "v18"), shimmerBar("G-3", "047", "v1C")}),
          PadFadeIn, BellIntro}},
        // 1 intro: the arpeggio starts and the shaker keeps time.
        {Rows,
         {rest(4), rest(4), repeat(ShakerEighths, 4), rest(4), rest(4), ArpEntrance, PadVerse, BellIntro}},
        // 2 intro: bass and a half-time kick.
        {Rows,
         {repeat(KickHalf, 4), rest(4), repeat(HatOffbeat, 4), BassLong, rest(4), ArpVerse, PadVerse,
          rest(4)}},
        // 3 intro: the beat assembles and a riser leads into the loop.
        {Rows,
         {join({repeat(KickFour, 3), KickPush}), join({rest(1), Backbeat, Backbeat, SnareFill}),
          repeat(HatOffbeat, 4), BassVerse, rest(4), ArpVerse, PadVerse, join({rest(3), RiserBar})}},
        // 4 groove (the loop starts here).
        {Rows,
         {verseGroove, repeat(Backbeat, 4), join({CrashBar, repeat(HatGroove, 3)}), BassVerse, rest(4),
          ArpVerse, PadVerse, rest(4)}},
        // 5 groove with the bell's counter-line.
        {Rows,
         {verseGroove, join({repeat(Backbeat, 3), SnareFill}), repeat(HatGroove, 4), BassVerse, rest(4),
          ArpVerse, PadVerse, BellCounter}},
        // 6 first theme: call and open answer.
        {Rows,
         {verseGroove, repeat(Backbeat, 4), join({CrashBar, repeat(HatGroove, 3)}), BassVerse,
          join({LeadCall, LeadAnswerOpen}), ArpVerse, PadVerse, rest(4)}},
        // 7 first theme: call and closed answer, fill at the end.
        {Rows,
         {verseGroove, join({repeat(Backbeat, 3), SnareFill}), repeat(HatGroove, 4), BassVerse,
          join({LeadCall, LeadAnswerClosed}), ArpVerse, PadVerse, join({rest(3), TomFill})}},
        // 8 second theme over iv-VI-III-V.
        {Rows,
         {verseGroove, repeat(GhostBeat, 4), join({CrashBar, repeat(HatGroove, 3)}), BassSecond, LeadSecondA,
          ArpSecond, PadSecond, rest(4)}},
        // 9 second theme, rising to its peak.
        {Rows,
         {verseGroove, join({repeat(GhostBeat, 3), SnareFill}), repeat(HatGroove, 4), BassSecond, LeadSecondB,
          ArpSecond, PadSecond, rest(4)}},
        // 10 breakdown: no drums; sub bass, choir, shimmer and the flute with its echo.
        {Rows,
         {rest(4), rest(4), FluteEchoA, SubBreak, FluteBreakA,
          join({shimmerBar("F-3", "047", "v20"), shimmerBar("C-4", "047", "v20"),
                shimmerBar("G-3", "047", "v20"), shimmerBar("A-3", "037", "v20")}),
          ChoirBreak, BellBreak}},
        // 11 breakdown, building: kick returns, the snare rolls and the riser lifts into the climax.
        {Rows,
         {join({rest(1), repeat(KickOne, 1), repeat(KickHalf, 1), KickFour}), SnareRollBuild,
          join({FluteEchoB, repeat(ShakerEighths, 2)}), SubBreak, FluteBreakB,
          join({shimmerBar("F-3", "047", "v24"), shimmerBar("C-4", "047", "v28"),
                shimmerBar("G-3", "047", "v2C"), shimmerBar("A-3", "037", "v30")}),
          ChoirBreak, join({rest(3), RiserBar})}},
        // 12 climax: the call lifted, stabs, driving hats, claps.
        {Rows,
         {verseGroove, repeat(ClapBeat, 4), join({CrashBar, repeat(HatDrive, 3)}), BassVerse,
          join({LeadCallLifted, LeadAnswerOpen}), ArpVerse, PadVerse,
          join({rest(1), stabBar("F-3"), stabBar("C-4"), stabBar("G-3")})}},
        // 13 climax: call and closed answer.
        {Rows,
         {verseGroove, join({repeat(ClapBeat, 3), SnareFill}), repeat(HatDrive, 4), BassVerse,
          join({LeadCall, LeadAnswerClosed}), ArpVerse, PadVerse, StabsVerse}},
        // 14 climax: second theme.
        {Rows,
         {verseGroove, repeat(ClapBeat, 4), join({CrashBar, repeat(HatDrive, 3)}), BassSecond, LeadSecondA,
          ArpSecond, PadSecond, join({rest(1), stabBar("F-3"), stabBar("C-4"), stabBar("E-4")})}},
        // 15 climax: second theme's peak, toms to finish.
        {Rows,
         {verseGroove, join({repeat(ClapBeat, 3), SnareFill}), repeat(HatDrive, 4), BassSecond, LeadSecondB,
          ArpSecond, PadSecond, join({stabBar("D-4"), stabBar("F-3"), stabBar("C-4"), TomFill})}},
        // 16 after the climax: the bell sings over the groove.
        {Rows,
         {verseGroove, repeat(Backbeat, 4), join({CrashBar, repeat(HatGroove, 3)}), BassVerse, rest(4),
          ArpVerse, PadVerse, BellCounter}},
        // 17 thinning out: half-time drums, the flute recalls the call.
        {Rows,
         {repeat(KickHalf, 4), join({rest(2), Backbeat, Backbeat}), repeat(HatOffbeat, 4), BassVerse,
          join({rest(2), "@flute G-4 . C-5 .  E-5 . . .  G-5 . . .  E-5 . D-5 . |",
                "D-5 . . .  . . C-5 .  B-4 . . .  . . off ."}),
          ArpVerse, PadVerse, BellCounter}},
        // 18 turnaround: the beat comes back and the lead closes the circle into the groove.
        {Rows,
         {join({repeat(KickHalf, 2), KickFour, KickPush}), join({rest(1), Backbeat, Backbeat, SnareFill}),
          repeat(HatOffbeat, 4), BassVerse, LeadTurnaround, ArpVerse, PadVerse, join({rest(3), TomFill})}},
        // 19 spare: an ending for a render that should stop rather than loop (not in the order list).
        {EndingRows,
         {join({KickOne, rest(1)}), rest(2), hold("C-4@crash", 2),
          join({hold("@bass A-1", 1), hold("off", 1)}), hold("@lead A-4", 2),
          join({shimmerBar("A-3", "037", "v20"), rest(1)}), hold("@pad E-4", 2), hold("@bell A-5", 2)}},
        // 20 spare: a one-bar drum fill for cutting sections together.
        {ShortRows, {KickPush, SnareFill, HatDrive, rest(), rest(), rest(), rest(), TomFill}},
    };
}

} // namespace

XmSong quarnTune() {
    XmSong song;
    song.name = "Quarn";
    song.channelCount = 8;
    song.restartPosition = 4;
    song.linearFrequencies = true;
    song.speed = 6;
    song.bpm = 130;
    // Intro 0-3 once; then groove, first theme, second theme, breakdown, climax, after-glow, turnaround.
    song.orders = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    for (const PatternText& text : patternTexts())
        song.patterns.push_back(buildPattern(text.tracks, text.rows, Names));
    song.instruments = tuneInstruments();
    return song;
}
