// The frame every tool's main runs in: parsing, the one-line messages and the exit statuses.
//   0 done; 1 a failure (one line with the reason); 2 a usage error (one line pointing at --help);
//   128 + N stopped by signal N, where the tool reports that as a stop rather than a success.
#pragma once
#include <functional>
#include <stdexcept>

#include <CLI/CLI.hpp>

inline constexpr int FailureStatus = 1;
inline constexpr int UsageStatus = 2;

// The statuses above as --help lists them.
inline constexpr const char* ExitStatusHelp = "Exit status:\n"
                                              "  0         done\n"
                                              "  1         a failure, said in one line with its reason\n"
                                              "  2         a usage error, said in one line\n"
                                              "  128 + N   stopped by signal N (130 SIGINT, 143 SIGTERM)\n";

// A failure the user must hear of: "<tool>: <what>" on standard error, exit status 1.
struct CommandFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A usage error found after parsing (a value out of the song's range): like a parse error, status 2.
struct UsageFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The command ended early on request and exits with status, having said what it needs to.
struct CommandStopped {
    int status;
};

// Parses argv into app and runs it, then afterParse (may be empty); turns every way out into one line on
// standard error and an exit status. Writing into a closed pipe fails as an error instead of killing.
// The program's main gives the status to closeStandardStreams (platform/standard_streams.h).
int runTool(const char* tool, CLI::App& app, int argc, char** argv, const std::function<int()>& afterParse);
