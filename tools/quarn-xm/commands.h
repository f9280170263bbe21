// The subcommands of quarn-xm; each add...Command registers one on the app.
#pragma once
#include <CLI/CLI.hpp>

#include "tools/common/tool_main.h"

// "info FILE [--json] [--samples]": the module's header, orders, instruments and samples, as text or JSON.
void addInfoCommand(CLI::App& app);
// "render FILE -o OUT": the song written to a 44 100 Hz 16-bit stereo WAV or raw file, or standard output.
void addRenderCommand(CLI::App& app);
// "play FILE": the song on the default audio device, once through unless asked otherwise.
void addPlayCommand(CLI::App& app);
