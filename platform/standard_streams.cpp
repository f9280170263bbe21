#include "platform/standard_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int LostOutputStatus = 1;

// The reason of the first flush that failed: once a flush has failed the stream holds no trace of why.
int firstFlushError = 0;

} // namespace

void flushStandardOutput() {
    errno = 0;
    if (std::fflush(stdout) != 0 && firstFlushError == 0) firstFlushError = errno != 0 ? errno : EIO;
}

int closeStandardStreams(const char* program, int status) {
    // A write that failed earlier leaves the error flag and its bytes in the buffer, so that the flush
    // tries them again and finds the reason.
    const bool earlier = std::ferror(stdout) != 0;
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(stdout) == 0;
    const int closeError = errno;
    // A program that failed has given its one line already (often about this very stream).
    if (status == 0 && (earlier || !flushed || !closed || firstFlushError != 0)) {
        const int error = firstFlushError != 0 ? firstFlushError
                          : !flushed           ? flushError
                          : !closed            ? closeError
                                               : EIO;
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", program,
                     std::strerror(error != 0 ? error : EIO));
        status = LostOutputStatus;
    }
    if (std::fflush(stderr) != 0 || std::ferror(stderr) != 0) return LostOutputStatus;
    return status;
}
