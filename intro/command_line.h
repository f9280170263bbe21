// The intro takes no arguments; it only answers the two questions every program answers.
#pragma once

// Prints the usage for -h/--help, or the version line for -V/--version, as the first argument, and says
// whether it did (the program then ends, its output checked). Any other argument is ignored.
bool answerInformationRequest(int argc, char** argv, const char* version);
