/*
 * Draws a progress bar on standard error, overwriting its line through a carriage return. The
 * caller starts a bar, reports steps through it and finishes it; a disabled bar makes the later
 * calls do nothing.
 */
#include "tools/common/progress_bar.h"

#include <unistd.h>

#include <cstdio>

#include "tools/common/quiet_mode.h"

namespace {
constexpr int BarWidth = 40;

void draw(int64_t done, int64_t total, int permille) {
    // Rounds down: 505 permille fills 20 of the 40 cells and prints 50.5%.
    const int filled = permille * BarWidth / 1000;
    char bar[BarWidth + 1];
    for (int i = 0; i < BarWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[BarWidth] = '\0';
    std::fprintf(stderr, "\r[%s] %3d.%d%% %lld/%lld", bar, permille / 10, permille % 10,
                 static_cast<long long>(done), static_cast<long long>(total));
    std::fflush(stderr);
}
} // namespace

ProgressBar startProgress(int64_t total) {
    // A total of at least 1 keeps the division in showProgress defined.
    return {total > 0 ? total : 1, -1, isatty(STDERR_FILENO) == 1 && !quietMode()};
}

void showProgress(ProgressBar& bar, int64_t done) {
    if (!bar.enabled) return;
    if (done > bar.total) done = bar.total;
    const int permille = static_cast<int>(done * 1000 / bar.total);
    if (permille == bar.lastPermille) return;
    bar.lastPermille = permille;
    draw(done, bar.total, permille);
}

void finishProgress(ProgressBar& bar) {
    if (!bar.enabled) return;
    // Skipped when the full bar is already on screen.
    if (bar.lastPermille != 1000) draw(bar.total, bar.total, 1000);
    std::fputc('\n', stderr);
}
