// Putting a made intro (or its capture tool) where the user asked for it.
#pragma once
#include <string>

// Copies the program at from to the path to: written under a temporary name in to's folder and renamed over
// to (a link is followed and stays; a device or a FIFO is refused), so that a failed write (a full disk)
// leaves an older file at to whole and a running program keeps its own file; the copy is executable (mode
// 0777 less the umask). False with errorText naming to and why; no temporary file is left behind.
bool installExecutable(const std::string& from, const std::string& to, std::string& errorText);
