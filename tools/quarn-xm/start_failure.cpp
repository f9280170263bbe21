#include "tools/quarn-xm/start_failure.h"

namespace {

// No default: a new failure must get its own words before the tool builds.
const char* startFailureReason(StreamStartFailure failure) {
    switch (failure) {
    case StreamStartFailure::None: return "the output stream gave no reason";
    case StreamStartFailure::NoSong: return "no song was given to the output stream";
    case StreamStartFailure::SongCannotPlay:
        return "the song cannot be played (no tempo, or no channels up to 32)";
    case StreamStartFailure::NoDevice: return "no audio output device could be opened";
    case StreamStartFailure::OutOfMemory: return "out of memory for the output buffers";
    case StreamStartFailure::NoThread: return "no thread for the output could be started";
    }
    return "an unknown output stream failure";
}

} // namespace

std::string startFailureMessage(StreamStartFailure failure) {
    // A missing device is the everyday case and needs no preamble.
    if (failure == StreamStartFailure::NoDevice) return startFailureReason(failure);
    return std::string("cannot start playing: ") + startFailureReason(failure);
}
