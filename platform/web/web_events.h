// The browser's pending events, shared by the back end's own files only.
#pragma once
#include "platform/platform.h"

// Starts taking the page's key events into the queue.
void startWebKeyboard();
// Stops taking key events and drops the pending ones.
void stopWebKeyboard();
