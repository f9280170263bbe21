// The one seam between Quarn and the operating system. Every back end (platform/sdl/, platform/fake/, ...)
// implements all of it; the build links exactly one. Nothing else in the program knows the system it runs on.
#pragma once
#include <cstdint>

// ---- Display

// Brings up video and input (and routes the system's quit signals to a Quit event); false when missing.
bool platformInitVideo();
// Opens the screen for width x height RGB565 frames, each shown whole at the largest size that keeps its
// aspect, with black bars; pointer hidden, title set, screen black. False when no window can be made.
bool platformOpenDisplay(int32_t width, int32_t height, const char* title);
// Shows a finished frame (width x height as opened, rows top down) and returns when the next frame is due:
// sixty frames a second on any refresh rate (each frame held for as many refreshes as fit, or paced by the
// clock), or one frame per refresh where QUARN_REFRESH=native. A frame may go unshown on a display slower
// than 60 Hz. A back end whose system cannot block (the browser) hands control back to the system here.
void platformPresent(const uint16_t* pixels);
// Waits one frame's time without showing anything (for passes that have nothing to show).
void platformWaitRefresh();
// Closes the screen; the desktop and the pointer come back. Nothing when none is open.
void platformCloseDisplay();
// Undoes platformInitVideo. Nothing when video is not up.
void platformQuitVideo();

// ---- Events

enum class PlatformEventKind : uint8_t {
    FocusGained, // the program has the foreground again
    FocusLost,   // another program has it
    KeyDown,     // key holds the key's DirectInput scan code (Escape = 1)
    KeyUp,       // likewise
    Quit,        // the system asks the program to end (SIGINT, SIGTERM, the page going away)
    DisplayLost, // the connection to the display is gone (said on standard error): the run ends as failed
};

struct PlatformEvent {
    PlatformEventKind kind;
    int32_t key; // scan code for KeyDown and KeyUp, else 0; keys without a scan code are not reported
};

// Takes the next pending event, oldest first; false when none is pending. Never blocks.
bool platformNextEvent(PlatformEvent& event);

// ---- Time and messages

// Milliseconds of a clock that only runs forward, counted from a moment fixed before the program started.
uint64_t platformTicksMs();
// Shows a modal message with one OK button and no icon; on standard error where no box can be shown.
void platformShowMessageBox(const char* caption, const char* text);

// ---- Audio

struct PlatformAudio;

// Opens the default output for 16-bit stereo frames at frameRate, silent until a loop is given; null when
// there is none.
PlatformAudio* platformOpenAudio(int32_t frameRate);
// Plays frameCount stereo frames (left, right) from frame 0 to the end and again, for ever. The buffer
// stays the caller's and must outlive platformAudioReset; the caller may rewrite what has been played.
void platformAudioPlayLoop(PlatformAudio* audio, const int16_t* frames, int32_t frameCount);
// Bytes played since the loop was given, whole frames only, counting on across loop passes.
int64_t platformAudioBytesPlayed(PlatformAudio* audio);
// Hands every frame written so far to the output's reader (call after rewriting a part of the loop).
void platformAudioPublish(PlatformAudio* audio);
// Holds the output where it is, or goes on from there; the played count holds meanwhile (the browser's
// output does not pause).
void platformAudioSetPaused(PlatformAudio* audio, bool paused);
// Stops playback at once; afterwards the output no longer reads the loop.
void platformAudioReset(PlatformAudio* audio);
// Closes and releases the output; nothing for null.
void platformCloseAudio(PlatformAudio* audio);

// ---- Threads

// False where the program runs on one thread only (the browser): then no output thread is started and the
// frame loop runs the audio output's polling pass itself (pollOutputStream), once per frame.
bool platformHasThreads();
// Asks the highest priority the system grants the calling thread short of its own real-time work.
void platformRaiseThreadPriority();
