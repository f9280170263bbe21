/*
 * Keeps one process-wide quiet flag, set when the command line is parsed.
 */
#include "tools/common/quiet_mode.h"

namespace {
bool quiet = false;
} // namespace

void addQuietFlag(CLI::App& app) {
    app.add_flag("-q,--quiet", quiet, "Print nothing but errors");
}

bool quietMode() {
    return quiet;
}
