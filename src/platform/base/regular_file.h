// Opening a file that a user chose for reading, only when it is a regular file: a FIFO, a device
// or a socket would block a reader for ever or never end, and a folder is no data file.
#pragma once

#include <cstdio>
#include <string>

// Opens `path` for reading ("rb"). The kind is checked on the opened descriptor (opened without
// blocking, so no race with a rename and no wait on a FIFO without a writer). nullptr with
// `reason` for the user ("<path> is a folder, not a file.", "<path> is not a regular file (a
// pipe, device or socket).", or "<path>: <the system's reason>") otherwise.
FILE* open_regular_file(const std::string& path, std::string& reason);
// The same reason for a path without opening it; "" for a regular file or a missing one (which
// the opener then reports as it always has).
std::string not_regular_reason(const std::string& path);
