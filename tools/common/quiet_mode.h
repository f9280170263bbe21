// -q/--quiet: a tool says nothing but its errors (no progress bar, announcement or closing line); what
// was asked for (info's facts, a render to standard output) is still written.
#pragma once
#include <CLI/CLI.hpp>

// Adds -q,--quiet to app (to a subcommand too: the flag may come on either side of its name).
void addQuietFlag(CLI::App& app);
// True once -q or --quiet was parsed.
bool quietMode();
