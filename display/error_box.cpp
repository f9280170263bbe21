/*
 * Passes caption and text straight on to the platform's message box.
 */
#include "display/error_box.h"

#include "platform/platform.h"

void showErrorBox(const char* caption, const char* text) {
    platformShowMessageBox(caption, text);
}
