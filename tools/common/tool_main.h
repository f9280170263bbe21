// The frame every tool's main runs in: parsing, the one-line messages and the exit statuses.
//   0 done; 1 a failure (one line with the reason); 2 a usage error (one line pointing at --help);
//   128 + N stopped by signal N, where the tool reports that as a stop rather than a success.
#pragma once
#include <functional>
#include <stdexcept>
#include <string>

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

// The one line runTool says for the exception being handled (call it in a catch block), without its line
// end: "<tool>: <what>" for a failure, "<command>: <what> (see <command> --help)" for a usage error. For
// work that ends on a thread of its own, whose reasons are reported by the thread that waits for it.
std::string failureLine(const char* tool, const std::string& command);
// Parses argv into app and runs it, then afterParse (may be empty); turns every way out into one line on
// standard error and an exit status. Writing into a closed pipe fails as an error instead of killing.
// The program's main gives the status to closeStandardStreams (platform/standard_streams.h).
int runTool(const char* tool, CLI::App& app, int argc, char** argv, const std::function<int()>& afterParse);
