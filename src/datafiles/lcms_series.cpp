/*
 * Turns an LC-MS series of peak lists into a chromatogram record. The name helpers swap a scan
 * file's ".Z" ending for its list's "_Z.pks" and back. sum_lcms_scan_list reads a list's head
 * lines, picks the row positions for the layout they show, and sums abundances up to the line-1
 * count. sum_lcms_series repeats this for each list, using the index in place of a missing time.
 * Get_Tavix_Lcms_Data reads everything before it writes the record, and names the unreadable lists
 * in one popup.
 */
#include "datafiles/lcms_series.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "datafiles/peak_list_layout.h"
#include "platform/base/memory_guard.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"

namespace {

constexpr const char* packed_ending = ".Z";
constexpr const char* list_ending = "_Z.pks";

// The names a message lists before it only counts the rest.
constexpr std::size_t listed_names = 20;

// Rows begin at line 6 in a list without the centre-of-mass line.
constexpr std::size_t plain_first_row = 5;
// The abundance lies at character 15, or 33 after the centre-of-mass line: in the lists of the
// batch runs that is the scaled-abundance column, which the column layout names the same way.
constexpr PeakListPositions plain_positions{0, 15};
constexpr PeakListPositions marked_positions{0, 33};

// The ending must lie inside the last path component with at least one character before it:
// "dir/.Z" gives false, since the name's length 2 is not greater than 2, so a bare ending is never
// swapped.
bool name_ends_with(const std::string& path, const std::string& ending)
{
    const std::size_t name_at =
        path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
    return path.size() - name_at > ending.size() && ends_with(path, ending);
}

std::string exchange_ending(const std::string& path, const std::string& from, const std::string& to)
{
    if (!name_ends_with(path, from))
        return path;
    return path.substr(0, path.size() - from.size()) + to;
}

}  // namespace

std::string lcms_list_name(const std::string& scan_path)
{
    return exchange_ending(scan_path, packed_ending, list_ending);
}

std::string lcms_scan_name(const std::string& list_path)
{
    return exchange_ending(list_path, list_ending, packed_ending);
}

bool sum_lcms_scan_list(const std::string& list_path, const MzWindow* window, LcmsScanSum& out)
{
    // Cleared first, so a list that cannot be opened leaves zeros and has_time false.
    out = LcmsScanSum{};
    std::FILE* f = std::fopen(list_path.c_str(), "rb");
    if (!f)
        return false;
    LineReader reader(f);
    std::vector<std::string> head;
    std::string line;
    while (head.size() < peak_list_head_lines && reader.next(line))
        head.push_back(line);

    // With no lines the count is 0, so take() accepts nothing and an empty file sums to 0 with 0
    // rows and still returns true.
    const int count = head.empty() ? 0 : peak_list_count(head[0]);
    if (head.size() > 3)
        out.has_time = peak_list_detection_time(head[3], out.time);
    const PeakListLayout layout = locate_peak_list_rows(head, plain_first_row);
    const PeakListPositions& positions = layout.marker ? marked_positions : plain_positions;

    int rows = 0;
    double sum = 0;
    auto take = [&](const std::string& text) {
        // Blank lines and lines past the count are skipped, and blank lines do not use up the
        // count.
        if (rows >= count || trim(text).empty())
            return;
        PeakListRow r;
        if (!read_peak_list_row(text, layout, positions, field_scaled_abundance, r))
            return;
        // A row that cannot be parsed is not counted. rows counts every parsed row, but only rows
        // inside the window add to the sum.
        ++rows;
        if (!window || (r.mz >= window->lo && r.mz <= window->hi))
            sum += r.abundance;
    };
    for (std::size_t i = layout.first_row; i < head.size(); ++i)
        take(head[i]);
    // Reading goes on past the head only when the head filled up; a shorter head means the file
    // has already ended.
    if (head.size() == peak_list_head_lines)
        while (rows < count && reader.next(line))
            take(line);
    // A line beyond the readers' bound is no peak-list line: the list counts as unreadable.
    const bool failed = reader.error() || reader.too_long();
    std::fclose(f);
    if (failed) {
        // A failed read also drops the time, so the series falls back to the list's index.
        out = LcmsScanSum{};
        return false;
    }
    out.abundance = sum;
    out.rows = rows;
    out.marker = layout.marker;
    return true;
}

std::vector<std::string> sum_lcms_series(const std::vector<std::string>& list_paths,
                                         const MzWindow* window, std::vector<double>& times,
                                         std::vector<float>& sums)
{
    std::vector<std::string> unread;
    times.assign(list_paths.size(), 0.0);
    sums.assign(list_paths.size(), 0.0f);
    for (std::size_t i = 0; i < list_paths.size(); ++i) {
        LcmsScanSum s;
        if (!sum_lcms_scan_list(list_paths[i], window, s))
            unread.push_back(list_paths[i]);
        // For example, an unreadable third list gets time 2.0 and sum 0.
        times[i] = s.has_time ? s.time : static_cast<double>(i);
        sums[i] = static_cast<float>(s.abundance);
    }
    return unread;
}

void report_unread_lcms_lists(const std::vector<std::string>& lists)
{
    if (lists.empty())
        return;
    std::string text = lists.size() == 1
                           ? std::string("This peak list could not be read; its scan counts 0:")
                           : format_int(static_cast<long long>(lists.size())) +
                                 " peak lists could not be read; their scans count 0:";
    // With 25 lists, 20 names are shown and then "... and 5 more.".
    for (std::size_t i = 0; i < lists.size() && i < listed_names; ++i)
        text += "\n" + lists[i];
    if (lists.size() > listed_names)
        text += "\n... and " + format_int(static_cast<long long>(lists.size() - listed_names)) +
                " more.";
    MessagePopup("LCMS File Error", text);
}

int Get_Tavix_Lcms_Data(int count, const std::vector<std::string>& lists, ScanParams* record)
{
    // A negative count clamps to 0; a count above the number of lists is cut to lists.size().
    const std::size_t n = std::min(lists.size(), static_cast<std::size_t>(std::max(count, 0)));
    if (n == 0) {
        MessagePopup("LCMS File Error", "No peak lists were given for the LCMS series.");
        return -1;
    }
    // A bad_alloc anywhere below ends in the memory message and -1. lists.front() exists there
    // because n > 0.
    try {
        const std::vector<std::string> chosen(lists.begin(),
                                              lists.begin() + static_cast<std::ptrdiff_t>(n));
        std::vector<double> times;
        std::vector<float> sums;
        const std::vector<std::string> unread = sum_lcms_series(chosen, nullptr, times, sums);
        std::vector<std::string> scans;
        scans.reserve(n);
        for (const std::string& list : chosen)
            scans.push_back(lcms_scan_name(list));
        // Taken before scans is moved into lc_files.
        std::string path = scans.front();

        // Everything is read: from here on nothing can fail.
        Set_Default_Parameters(record);
        record->x_axis = std::move(times);
        record->data = std::move(sums);
        // Swapping with an empty vector frees the peaks' storage; clear() would keep it.
        std::vector<PeakRecord>().swap(record->peaks);
        record->peak_count = 0;
        record->lc_files = std::move(scans);
        record->lc_file_count = static_cast<int>(n);
        record->points = static_cast<int>(n);
        record->domain = domain_chromatogram;
        record->path = std::move(path);
        report_unread_lcms_lists(unread);
        return 0;
    } catch (const std::bad_alloc&) {
        report_not_enough_memory(lists.front());
        return -1;
    }
}
