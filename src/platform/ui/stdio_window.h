// The standard-I/O window: shows the diagnostic lines of console_print. Hidden at start-up;
// View > Standard I/O Window shows it, and so does a notice (console_notice) printed while it
// is hidden.
#pragma once

int set_stdio_window_visible(bool visible);
bool stdio_window_visible();
