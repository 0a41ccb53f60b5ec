// The standard-I/O window: diagnostic lines (timings, fit values, segment tables) that the user
// may show from the menu. Safe to call from worker threads; the UI layer drains the lines.
#pragma once

#include "platform/base/no_copy.h"

#include <functional>
#include <string>
#include <vector>

void console_print(const std::string& text);
// printf-style; numbers come out in the C locale because the program runs with LC_NUMERIC "C".
void console_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A line meant for the user (a refusal, a skipped or short file, a batch reason): printed like
// any other, but always from the start of a line, and it shows the window when the window is
// hidden. Timings and fit details use console_print, which never raises the window.
void console_notice(const std::string& text);
void console_noticef(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// How many notices were printed so far; the window compares it with what it last saw.
unsigned long console_notice_count();

// While one lives, a printed text that begins a line with `prefix` is counted instead of shown:
// a run that prints one such line per item (the formula assignment's "Overlimit error" lines
// during a remote job) says how many there were in one line of its own at its end.
class ConsoleTally : NoCopy {
public:
    explicit ConsoleTally(std::string prefix);
    ~ConsoleTally();
    // The texts counted so far.
    long count() const;

private:
    std::string prefix_;
};

// Everything printed so far (the window keeps the last 10000 lines).
std::vector<std::string> console_lines();
void console_clear();
// Called (from whichever thread printed) after text was added; the UI layer uses it to wake up.
void set_console_listener(std::function<void()> listener);
