// The recent-file list kept in tavix.ini: five paths, most recent first. These functions read and
// write the file and work out the menu labels; the File menu's items are built from the result.
#pragma once

#include <array>
#include <string>
#include <vector>

inline constexpr const char* kRecentFileName = "tavix.ini";
inline constexpr int kRecentFileSlots = 5;

struct RecentFileList {
    int numfile = 0;                                         // NUMFILE, 0..5
    std::array<std::string, kRecentFileSlots> recent_paths;  // FILE1..FILE5
    // Whether slot j was listed in the file (only listed slots get a menu item).
    std::array<bool, kRecentFileSlots> listed{};
};

// One item of the File menu: its 1-based number, path and label ("__1 /data/a.dat").
struct RecentMenuEntry {
    int number;
    std::string path;
    std::string label;
};

// Start-up: reads tavix.ini from `folder`, or writes it empty when it is missing.
RecentFileList FileList(const std::string& folder);
// Reads tavix.ini as the File menu shows it (NUMFILE entries, each under its own key).
RecentFileList loadFileList(const std::string& folder);
// Puts `path` at the top of the list, rewrites tavix.ini and returns the list as re-read.
RecentFileList updateFileList(const std::string& folder, const std::string& path);
// Writes tavix.ini (0 on success).
int write_recent_file_list(const std::string& folder, const RecentFileList& list);

// The menu items for the listed slots, in order.
std::vector<RecentMenuEntry> recent_menu_entries(const RecentFileList& list);
// A path shortened for a menu label: long paths keep the file name and at most the last two
// folders ("/.../run1/sub/name.dat").
std::string shorten_recent_path(const std::string& path);
