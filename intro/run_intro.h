// The intro's main program.
#pragma once

// Start-up, the frame loop until Escape (or SIGINT/SIGTERM, or the display going away), and shutdown;
// returns 0, or 1 when the display was lost.
int runIntro();
