// Interrupt and terminate requests turned into a flag that a tool's loop polls, so that it stops through
// its normal end (device closed, files finished or removed, terminal restored).
#pragma once

// Exit statuses after a stop request: the shell's convention of 128 + the signal's number.
inline constexpr int InterruptedStatus = 128 + 2;
inline constexpr int TerminatedStatus = 128 + 15;

// Catches SIGINT and SIGTERM (and SIGWINCH, which only wakes a waiting poll) from now on. Called again it
// puts the handlers back, for libraries that set their own meanwhile.
void catchStopSignals();
// The signal that asked to stop (SIGINT or SIGTERM), or 0.
int stopSignal();
// True once since the last call when the terminal changed its size.
bool terminalResized();
// 0 for none; InterruptedStatus for SIGINT, TerminatedStatus for SIGTERM.
int statusForStop(int signal);
