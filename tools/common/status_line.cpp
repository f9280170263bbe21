/*
 * Measures a terminal and cuts a status line to fit its width, counting one cell for each UTF-8
 * character.
 */
#include "tools/common/status_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace {
bool continuationByte(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// All zero when fd is not a terminal or does not tell.
winsize terminalSize(int fd) {
    winsize size{};
    if (isatty(fd) != 1 || ioctl(fd, TIOCGWINSZ, &size) != 0) return {};
    return size;
}
} // namespace

std::string fitStatusLine(const std::string& line, int columns) {
    if (columns < 2) return {};
    const size_t cells = static_cast<size_t>(columns - 1);
    size_t used = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (continuationByte(static_cast<unsigned char>(line[i]))) continue;
        // Cuts at the first byte of the character that no longer fits: for 5 columns "abcdef"
        // becomes "abcd".
        if (used == cells) return line.substr(0, i);
        ++used;
    }
    return line;
}

int terminalColumns(int fd) {
    return terminalSize(fd).ws_col;
}

int terminalRows(int fd) {
    return terminalSize(fd).ws_row;
}
