// An output stream a test holds on the heap (the record is large): it is stopped, and so lets go of its
// song, before its memory goes.
#pragma once
#include <memory>

#include "player/output/output_stream.h"

namespace testing_support {

struct StreamStopper {
    void operator()(OutputStream* stream) const {
        stopModule(*stream);
        delete stream;
    }
};
using StreamPtr = std::unique_ptr<OutputStream, StreamStopper>;

inline StreamPtr makeStream() {
    return StreamPtr(new OutputStream());
}

} // namespace testing_support
