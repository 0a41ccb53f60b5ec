// The event loop and the UI thread.
#pragma once

#include "platform/base/no_copy.h"
#include "platform/base/timing.h"  // Delay, Timer

#include <functional>

// Creates the QApplication (once), sets numbers to the C locale, installs the Qt popups and the
// standard-I/O window. Call it first thing in main, on the thread that will be the UI thread.
void ui_start(int& argc, char** argv);
bool ui_started();
// True on the UI thread (false before ui_start).
bool on_ui_thread();

// Runs the event loop until QuitUserInterface; returns the code given to it. When the quit was
// asked before the loop started, returns at once with that code.
int RunUserInterface();
int QuitUserInterface(int code);
// Handles pending events (input and drawing) and returns; for long loops on the UI thread.
int ProcessSystemEvents();
// Handles pending drawing only.
int ProcessDrawEvents();

// Hands work to the UI thread, from any thread; it runs from the event loop, in order.
void ui_post(std::function<void()> work);

// How eagerly the loop sleeps between events. Qt's loop always sleeps until an event comes, so
// every policy behaves the same; kept for the start-up code that sets one.
void SetSleepPolicy(int policy);

// Nested: each on needs an off.
void set_wait_cursor(bool on);
// True while a wait cursor is on.
bool wait_cursor_shown();
// The wait cursor for the length of a scope, however the scope is left.
struct WaitCursor : NoCopy {
    WaitCursor() { set_wait_cursor(true); }
    ~WaitCursor() { set_wait_cursor(false); }
};
