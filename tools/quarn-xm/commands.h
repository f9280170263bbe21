// The subcommands of quarn-xm; each add...Command registers one on the app.
#pragma once
#include <stdexcept>

#include <CLI/CLI.hpp>

// A command's failure the user must hear of: main prints "quarn-xm: <what>" on stderr and exits 1.
struct CommandFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "info FILE [--json]": the module's header facts as text or as one JSON object.
void addInfoCommand(CLI::App& app);
