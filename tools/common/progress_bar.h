// A one-line progress bar on standard error, drawn only when standard error is a terminal.
#pragma once
#include <cstdint>

struct ProgressBar {
    int64_t total;
    int lastPermille; // -1 before the first draw
    bool enabled;
};

// A bar for total steps; enabled only when standard error is a terminal and the tool is not quiet.
ProgressBar startProgress(int64_t total);
// Redraws the bar for done steps when its tenth of a percent changed.
void showProgress(ProgressBar& bar, int64_t done);
// Draws the bar full and ends its line.
void finishProgress(ProgressBar& bar);
