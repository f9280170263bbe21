// One status line that is redrawn in place: it must never be wider than the terminal, or every redraw
// wraps onto a new line.
#pragma once
#include <string>

// line cut so that it fills at most columns - 1 cells (the last cell would wrap on some terminals);
// a line of plain ASCII and UTF-8 text, cut between characters. Nothing for fewer than 2 columns.
std::string fitStatusLine(const std::string& line, int columns);
// The width of the terminal on file descriptor fd, or 0 when it is not a terminal or does not say.
int terminalColumns(int fd);
// The height of the terminal on file descriptor fd in rows, or 0 as terminalColumns.
int terminalRows(int fd);
