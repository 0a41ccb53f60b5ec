// Copies of a data file with some of it rewritten (the recalibrated copies, the copy with a
// phase block): the walk over a TAVIX header, the one step that writes every such copy, and
// what a failed copy tells the user.
#pragma once

#include "datafiles/packed_files.h"

#include <cstdio>
#include <functional>
#include <optional>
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
// than kMaxTextLine is no header of ours (not_tavix); the end of the file before "Data:" gives
// no_marker.
HeaderCopyResult copy_tavix_header(std::FILE* in, std::FILE* out, const HeaderLineEdit& edit);

// Copies everything left in `in` to `out`; false on a read or write error.
bool copy_to_end(std::FILE* in, std::FILE* out);

// A format's own edit: writes the copy to `out` from the opened source `in`.
using CopyEdit = std::function<HeaderCopyResult(std::FILE* in, std::FILE* out)>;

// Writes the copy named `output` from the opened source `in` with the format's `edit`. The copy
// appears under its name only when whole. With a `packer` (the source was packed) it is made and
// packed in a folder of its own beside `output` + ".Z", the name it ends under, so that no file
// of the user's is written over on the way (`output` itself may be one of theirs). 0, or -1
// after the message for what went wrong.
int write_copy(std::FILE* in, const std::string& output, std::optional<Packer> packer,
               const CopyEdit& edit);

// How a copy is made from a TAVIX data file.
struct TavixCopyJob {
    // The copy of a packed source is named after the source less ".Z" with this appended, and
    // packed under that name followed by ".Z".
    const char* packed_suffix = ".new";
    // Writes the copy from the opened source.
    CopyEdit copy;
};

// Makes the copy of `source` named `output` (for a packed source, `output` is replaced by the
// unpacked copy's name, see TavixCopyJob), as write_copy() does; a file already there is
// replaced only when the user agrees, and a source that cannot be opened is reported with the
// reason. 0, or -1 after a message.
int write_tavix_copy(const std::string& source, std::string& output, const TavixCopyJob& job);
