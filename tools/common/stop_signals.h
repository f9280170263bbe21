// Interrupt, terminate and hang-up (a closed terminal) requests turned into a flag that a tool's loop polls,
// so that it stops through its normal end (device closed, files finished or removed, terminal restored).
#pragma once

// Exit statuses after a stop request: the shell's convention of 128 + the signal's number.
inline constexpr int HungUpStatus = 128 + 1;
inline constexpr int InterruptedStatus = 128 + 2;
inline constexpr int TerminatedStatus = 128 + 15;

// Catches SIGINT, SIGTERM and SIGHUP (and SIGWINCH, which only wakes a waiting poll) from now on. Called
// again it puts the handlers back, for libraries that set their own meanwhile.
void catchStopSignals();
// The signal that asked to stop (SIGINT, SIGTERM or SIGHUP), or 0.
int stopSignal();
// True once since the last call when the terminal changed its size.
bool terminalResized();
// 0 for none; InterruptedStatus for SIGINT, TerminatedStatus for SIGTERM, HungUpStatus for SIGHUP.
int statusForStop(int signal);
