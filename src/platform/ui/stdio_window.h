// The standard-I/O window: shows the diagnostic lines of console_print. Hidden at start-up.
#pragma once

int set_stdio_window_visible(bool visible);
bool stdio_window_visible();
