// File descriptors watched from the event loop: the callback runs on the UI thread, between
// other callbacks, whenever the descriptor can be read (or written). Used by the local data
// server for its listening socket and its connections.
#pragma once

#include <functional>

enum class FdWatchKind { readable, writable };

// Starts watching `fd`; returns a watch id (> 0), or a negative UiStatus when the UI has not
// started or this is not the UI thread. The callback may remove any watch, its own included.
int watch_fd(int fd, FdWatchKind kind, std::function<void()> on_ready);
// Stops a watch (an unknown id is ignored). Close the descriptor only after this.
void unwatch_fd(int watch_id);
// Pauses (false) or resumes (true) a watch without removing it.
void enable_fd_watch(int watch_id, bool enabled);
