// How the tools name a file in their one-line messages: as given, but with control characters escaped as git
// does ("a\033[31m.xm" in double quotes), so that a newline cannot break the line and an escape sequence
// never reaches the terminal.
#pragma once
#include <string>

// The name as a message shows it.
std::string shownName(const std::string& path);
// "cannot write out.wav: No space left on device": what failed, the name shown, the reason of error (EIO
// for 0) or detail where it is given.
std::string fileFailureText(const char* what, const std::string& path, int error,
                            const std::string& detail = {});
