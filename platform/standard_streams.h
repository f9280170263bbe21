// A program's last word on its standard streams: what it wrote there must have arrived, or it says so.
#pragma once

// Flushes standard output now, for a reader that waits for each part; a failure is kept for
// closeStandardStreams to tell, with its reason.
void flushStandardOutput();
// Flushes and closes standard output and flushes standard error. Where the program succeeded (status 0)
// but its output was lost (a full disk, a closed pipe) it says "<program>: cannot write standard output:
// <reason>" and gives 1; a failed standard error gives 1 silently, having no other place to speak.
// Otherwise status is given back unchanged: a failure has told its own reason.
int closeStandardStreams(const char* program, int status);
