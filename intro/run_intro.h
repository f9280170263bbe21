// The intro's main program.
#pragma once

// Start-up, the frame loop until Escape (or SIGINT/SIGTERM), and shutdown; always returns 0.
int runIntro();
