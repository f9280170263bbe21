// SIGINT and SIGTERM end the run through the normal shutdown instead of killing it.
#pragma once

// Routes SIGINT and SIGTERM to the quit request.
void installQuitSignalHandlers();
// Puts back the handlers that were there before.
void removeQuitSignalHandlers();
// True once SIGINT or SIGTERM has arrived and was not yet taken; takes it.
bool takeQuitSignal();
