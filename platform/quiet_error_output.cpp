/*
 * Redirects the descriptor itself, so writes that bypass stdio are silenced too; the returned
 * struct carries the way back.
 */
#include "platform/quiet_error_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

QuietErrorOutput quietErrorOutput(bool verbose) {
#if defined(__EMSCRIPTEN__)
    // The browser's libraries write nothing there, and the page has no descriptors to redirect.
    verbose = true;
#endif
    if (verbose) return {-1};
    // Text still buffered belongs to the old output and must leave before the switch.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved < 0 || null < 0 || dup2(null, STDERR_FILENO) < 0) {
        if (saved >= 0) close(saved);
        if (null >= 0) close(null);
        return {-1};
    }
    // STDERR_FILENO now holds the null device open by itself.
    close(null);
    return {saved};
}

void restoreErrorOutput(QuietErrorOutput& quiet) {
    if (quiet.saved < 0) return;
    dup2(quiet.saved, STDERR_FILENO);
    close(quiet.saved);
    quiet.saved = -1;
}
