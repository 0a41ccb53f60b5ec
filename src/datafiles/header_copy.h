// Copies of a TAVIX data file whose header has some lines rewritten (the recalibrated copy, the
// copy with a phase block): the walk over the header, what a failed copy tells the user, and the
// packed-source handling around it.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

enum class HeaderCopyResult { ok, not_tavix, no_marker, no_count, write_failed };

// One header line on its way to the copy: its text, its own line ending (CR LF, LF, or none at
// the end of the file), and what is to be written before it. The edit may change all three.
struct HeaderCopyLine {
    std::string text;
    std::string ending;
    std::string before;
};
using HeaderLineEdit = std::function<void(HeaderCopyLine&)>;

// Copies the empty lines before the first line, refuses a first line that names no TAVIX file
// family, then hands every line to `edit` and writes it, up to and with the line whose edited
// text holds "Data:"; `in` then stands at the first byte after that line. A header line longer
// than kMaxTextLine after the first gives `long_line`; the end of the file before "Data:" gives
// no_marker.
HeaderCopyResult copy_tavix_header(std::FILE* in, std::FILE* out, const HeaderLineEdit& edit,
                                   HeaderCopyResult long_line);

// Copies everything left in `in` to `out`; false on a read or write error.
bool copy_to_end(std::FILE* in, std::FILE* out);

// How a copy is made from a TAVIX data file.
struct TavixCopyJob {
    // The copy of a packed source is named after the source less ".Z" with this appended, and
    // packed under that name followed by ".Z".
    const char* packed_suffix = ".new";
    // A source that cannot be opened is named in the message ("Cannot open ..."), rather than
    // being called no TAVIX file.
    bool name_unopened_source = false;
    // Writes the copy from the opened source.
    std::function<HeaderCopyResult(std::FILE* in, std::FILE* out)> copy;
};

// Makes the copy of `source` named `output` (for a packed source, `output` is replaced by the
// unpacked copy's name, see TavixCopyJob). The copy appears under its name only when whole, and
// a file already there is replaced only when the user agrees. 0, or -1 after a message.
int write_tavix_copy(const std::string& source, std::string& output, const TavixCopyJob& job);
