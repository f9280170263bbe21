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
// "render FILE -o OUT.wav [--seconds N]": the song written to a 44 100 Hz 16-bit stereo WAV file.
void addRenderCommand(CLI::App& app);
// "play FILE [--seconds N]": the song on the default audio device until q, Enter or Ctrl-C.
void addPlayCommand(CLI::App& app);
