#include "shell/recent_files.h"

#include "platform/base/console.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "shell/settings_files.h"

#include <algorithm>
#include <cstdio>

namespace {
std::string slot_key(int j) { return "FILE" + std::to_string(j); }

// The lines of tavix.ini; false when it cannot be read.
bool read_lines(const std::string& path, std::vector<std::string>& lines)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    LineReader reader(f);
    std::string line;
    // The list is six lines; anything far beyond that is no list of ours.
    while (lines.size() < 64 && reader.next(line))
        lines.push_back(line);
    std::fclose(f);
    if (reader.too_long()) {
        report_settings_line_too_long(path);
        lines.clear();
        return false;
    }
    return true;
}

// The lines the list is written as.
std::vector<std::string> list_lines(const RecentFileList& list)
{
    std::vector<std::string> lines{"NUMFILE=" +
                                   format_int(std::clamp(list.numfile, 0, kRecentFileSlots))};
    for (int j = 1; j <= kRecentFileSlots; ++j)
        lines.push_back(slot_key(j) + "=" + list.recent_paths[j - 1]);
    return lines;
}

void split_key(const std::string& line, std::string& key, std::string& value)
{
    auto eq = line.find('=');
    if (eq == std::string::npos) {
        key = line;
        value.clear();
    } else {
        key = line.substr(0, eq);
        value = line.substr(eq + 1);
    }
}

// The NUMFILE value of the first line, 0 when it is missing or does not scan.
int read_numfile(const std::vector<std::string>& lines, size_t& next)
{
    int n = 0;
    next = 0;
    // The count sits on its own line before the slots; blank and bracket lines are not lines of
    // the list.
    while (next < lines.size()) {
        const std::string& line = lines[next++];
        if (line.empty() || line[0] == '[')
            continue;
        std::string key, value;
        split_key(line, key, value);
        if (key == "NUMFILE")
            scan_int(value, n);
        break;
    }
    return n;
}
}  // namespace

RecentFileList loadFileList(const std::string& folder)
{
    RecentFileList list;
    std::vector<std::string> lines;
    if (!read_lines(join_path(folder, kRecentFileName), lines))
        return list;
    size_t next = 0;
    int n = std::clamp(read_numfile(lines, next), 0, kRecentFileSlots);
    list.numfile = n;
    // Each slot takes the next line; a line under the wrong key leaves its slot out.
    for (int j = 1; j <= n && next < lines.size(); ++j) {
        std::string key, value;
        split_key(lines[next++], key, value);
        if (key == slot_key(j)) {
            list.recent_paths[j - 1] = value;
            list.listed[j - 1] = true;
        }
    }
    return list;
}

RecentFileList FileList(const std::string& folder)
{
    if (file_exists(join_path(folder, kRecentFileName)))
        return loadFileList(folder);
    RecentFileList empty;
    write_recent_file_list(folder, empty);
    return empty;
}

int write_recent_file_list(const std::string& folder, const RecentFileList& list)
{
    std::string path = join_path(folder, kRecentFileName);
    int rc = write_file_atomic(path, [&](FILE* f) {
        bool ok = true;
        for (const std::string& line : list_lines(list))
            ok = ok && write_line(f, line) == 0;
        return ok;
    });
    if (rc != 0)
        report_settings_failure_once("write " + path, "ERROR!",
                                     "Sorry! The recent-file list could not be saved in " + path +
                                         "; the File menu's recent files are not updated.");
    return rc;
}

RecentFileList updateFileList(const std::string& folder, const std::string& path)
{
    // Read the count and the five slot lines as they stand.
    RecentFileList list;
    std::vector<std::string> lines;
    if (read_lines(join_path(folder, kRecentFileName), lines)) {
        size_t next = 0;
        list.numfile = std::max(read_numfile(lines, next), 0);
        for (int k = 1; k <= kRecentFileSlots && next < lines.size(); ++k) {
            std::string key, value;
            split_key(lines[next++], key, value);
            if (key == slot_key(k))
                list.recent_paths[k - 1] = value;
        }
    }

    auto& slots = list.recent_paths;
    auto found = std::find(slots.begin(), slots.end(), path);
    if (found != slots.end()) {
        // Already listed: it moves to the top, the ones above it move down by one.
        std::rotate(slots.begin(), found, found + 1);
    } else {
        std::rotate(slots.begin(), slots.end() - 1, slots.end());
        slots[0] = path;
        ++list.numfile;
    }
    list.numfile = std::min(list.numfile, kRecentFileSlots);
    // Reopening the file at the head of the list leaves its lines as they are: rewriting them
    // (a durable write, synced to the disk) would cost more than reading the transient.
    if (lines != list_lines(list))
        write_recent_file_list(folder, list);
    return loadFileList(folder);
}

std::vector<RecentMenuEntry> recent_menu_entries(const RecentFileList& list)
{
    std::vector<RecentMenuEntry> entries;
    for (int j = 1; j <= kRecentFileSlots; ++j) {
        if (!list.listed[j - 1])
            continue;
        const std::string& p = list.recent_paths[j - 1];
        entries.push_back({j, p, "__" + std::to_string(j) + " " + shorten_recent_path(p)});
    }
    return entries;
}

namespace {

std::string shortened_form(const std::string& path)
{
    SplitPathResult parts = split_path(path);
    const std::string& dir = parts.dir;
    int depth = dir.size() > 1 ? static_cast<int>(std::count(dir.begin() + 1, dir.end(), '/')) : 0;
    if (depth >= 2 && parts.name.size() >= 31)
        return parts.drive + "/.../" + parts.name;
    if (depth >= 2 && path.size() >= 31) {
        // From the next-to-last character of the folder back toward its start (not reaching
        // the first character), find the second '/' met; the tail starts there.
        std::string tail = dir;
        int met = 0;
        for (size_t i = dir.size() - 2; i >= 1; --i) {
            if (dir[i] == '/' && ++met == 2) {
                tail = dir.substr(i);
                break;
            }
        }
        return parts.drive + "/..." + tail + parts.name;
    }
    return path;
}

}  // namespace

std::string shorten_recent_path(const std::string& path)
{
    // Shortening a path with short folders can lengthen it: the label is then the path itself.
    std::string label = shortened_form(path);
    return label.size() < path.size() ? label : path;
}
