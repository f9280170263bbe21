// The modal error message.
#pragma once

// Shows caption and text in a modal box with one OK button and no icon; on standard error where no box
// can be shown.
void showErrorBox(const char* caption, const char* text);
