// The system's request to end the run (SIGINT, SIGTERM, the display going away): it ends through the normal
// shutdown.
#pragma once

// True once the system has asked the program to end (seen by a present or a keyboard poll).
bool terminationRequested();
// True once the connection to the display was lost; the run then ends as failed.
bool displayLost();
