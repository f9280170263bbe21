// The intro's main program.
#pragma once

// Start-up, the frame loop until Escape (or SIGINT/SIGTERM, or the display going away), and shutdown;
// returns 0 for an end the user chose, 1 when there was no display to start on (after its error box) or
// the display was lost.
int runIntro();
