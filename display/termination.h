// SIGINT and SIGTERM end the run through the normal shutdown instead of killing it.
#pragma once

// Routes SIGINT and SIGTERM to the termination request.
void installTerminationHandlers();
// Puts back the handlers that were there before.
void removeTerminationHandlers();
// True once SIGINT or SIGTERM has arrived.
bool terminationRequested();
