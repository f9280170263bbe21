// Keeps what libraries print on standard error (an audio library trying devices) out of a program's output.
#pragma once

struct QuietErrorOutput {
    int saved; // the original standard error, -1 when nothing was redirected
};

// Sends standard error to the null device until restoreErrorOutput; does nothing when verbose.
QuietErrorOutput quietErrorOutput(bool verbose);
// Puts standard error back.
void restoreErrorOutput(QuietErrorOutput& quiet);
