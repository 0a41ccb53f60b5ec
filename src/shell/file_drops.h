// Files dropped on the main window: each path is opened, in order, by the reader that the drop
// type names (TAVIX, Odyssey or Bruker), into its own entry of the spectrum table.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The steps of opening one dropped file. The main window wires them to the spectrum table and
// the graph windows; tests replace them.
struct DropSteps {
    // The first free entry of the table, or -1 when all are in use.
    std::function<int()> take_free_entry;
    // Makes the entry current and resets it for an open of this drop type (source kind; TAVIX
    // files also start in the time view).
    std::function<void(int entry, int drop_type)> prepare_entry;
    // Runs the drop type's reader into the entry's record: 0 on success, otherwise the reader has
    // told the user why.
    std::function<int(int drop_type, const std::string& path, int entry)> read;
    // True when the reader met an SED collection and made the windows of both halves itself.
    std::function<bool(int entry)> reader_made_windows;
    // True while the pair that the reader opened is still in phasing mode.
    std::function<bool()> phasing_mode;
    std::function<void(int entry, const std::string& path)> copy_path;
    std::function<void(int entry)> initialize_display;
    std::function<void(int entry)> update_display;
    std::function<void(int already_processed)> set_graph_attribute;
    // Leaves no entry current.
    std::function<void()> clear_current;
    // Offers the opened path to the recent-file list, which keeps only what it can reopen with
    // the drop type's reader.
    std::function<void(const std::string& path, int drop_type)> add_recent_file;
    std::function<void(bool on)> wait_cursor;
};

// Opens every path of a drop. Paths of an unknown drop type are skipped; a full table is
// reported once per file that finds no room; a file its reader rejects leaves no entry current
// and the next file is still opened. Returns the number of files opened.
int open_dropped_files(const std::vector<std::string>& paths, int drop_type,
                       const DropSteps& steps);
