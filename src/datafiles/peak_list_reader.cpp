#include "datafiles/peak_list_reader.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "datafiles/peak_list_layout.h"
#include "platform/base/files.h"
#include "platform/base/memory_guard.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"

namespace {

// A number read from character `pos` on, blanks skipped; false when there is none.
bool number_at(const std::string& line, size_t pos, double& value)
{
    if (pos >= line.size())
        return false;
    return scan_double(std::string_view(line).substr(pos), value);
}

}  // namespace

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The list beside a packed scan: "run1.dat.Z" keeps its peaks in "run1.dat_Z.pks". Only a name
// that ends in ".Z" (or ".z") is such a scan; any other name is the list itself.
void follow_packed_scan_name(std::string& path)
{
    if (path.size() >= 2 && path[path.size() - 2] == '.' &&
        (path.back() == 'Z' || path.back() == 'z'))
        path = path.substr(0, path.size() - 2) + "_Z.pks";
}

int read_peak_list(const std::string& path, ScanParams* record)
{
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        MessagePopup("File Error", "Could not read the peak list\n" + path);
        return -1;
    }
    before_large_allocation(kMaxTextLine);
    LineReader reader(f.get());
    auto refuse_long_line = [&] {
        MessagePopup("File Error", "Could not read the peak list\n" + path +
                                       "\nA line is longer than 64 KiB: this is no peak list.");
        return -1;
    };

    // The head of the file decides the layout: count and range, the centre-of-mass marker and
    // the column-header line all lie within its first twelve lines.
    std::vector<std::string> head;
    std::string line;
    while (head.size() < peak_list_head_lines && reader.next(line))
        head.push_back(line);
    if (reader.too_long())
        return refuse_long_line();

    int count = 0;
    double low = 100.0, high = 1000.0;
    if (!head.empty() && !trim(head[0]).empty()) {
        const std::string& first = head[0];
        count = peak_list_count(first);
        // The bounds follow the two "m/z=" marks (their character positions move with the
        // width of the count).
        const int m1 = find_text(first, "m/z=");
        const int m2 = m1 >= 0 ? find_text(first, "m/z=", m1 + 4) : -1;
        low = 0;
        high = 0;
        if (m1 < 0 || !number_at(first, m1 + 4, low))
            number_at(first, 37, low);
        if (m2 < 0 || !number_at(first, m2 + 4, high))
            number_at(first, 57, high);
        low -= 1.0;
        high += 1.0;
    }

    // Rows begin at line 7 in a list without the centre-of-mass line.
    const PeakListLayout layout = locate_peak_list_rows(head, 6);
    static constexpr PeakListPositions plain{0, 17, 52, 72};
    static constexpr PeakListPositions marked{0, 34, 69, 89};

    std::vector<PeakListRow> rows;
    auto take = [&](const std::string& text) {
        if (trim(text).empty())
            return;
        PeakListRow r;
        // The abundance is the scaled one (the fixed layouts' column 34 after the marker), not
        // the per-cent height beside it, so that a list opened again shows the same heights.
        if (read_peak_list_row(text, layout, layout.marker ? marked : plain, field_scaled_abundance,
                               r)) {
            if (rows.size() == rows.capacity())
                before_large_allocation((rows.size() + 1) * 2 * sizeof(PeakListRow));
            rows.push_back(r);
        }
    };
    for (size_t i = layout.first_row; i < head.size() && static_cast<int>(rows.size()) < count; ++i)
        take(head[i]);
    while (static_cast<int>(rows.size()) < count && reader.next(line))
        take(line);
    if (reader.too_long())
        return refuse_long_line();
    const int n = static_cast<int>(rows.size());

    before_large_allocation(static_cast<size_t>(5 * n + 2) * (sizeof(double) + sizeof(float)) +
                            static_cast<size_t>(n) * sizeof(PeakRecord));
    std::vector<double> x_axis(static_cast<size_t>(5 * n + 2), 0.0);
    std::vector<float> data(static_cast<size_t>(5 * n + 2), 0.0f);
    std::vector<PeakRecord> peaks(static_cast<size_t>(n), PeakRecord{});
    x_axis[0] = low;
    double prev = low;
    for (int i = 0; i < n; ++i) {
        const PeakListRow& r = rows[static_cast<size_t>(i)];
        const double m = r.mz;
        const size_t b = 5 * static_cast<size_t>(i) + 1;
        x_axis[b] = prev + (m - prev) / 3.0;
        x_axis[b + 1] = prev + 2.0 * (m - prev) / 3.0;
        x_axis[b + 2] = m;
        x_axis[b + 3] = m;
        x_axis[b + 4] = m;
        data[b + 3] = static_cast<float>(r.abundance);
        PeakRecord& p = peaks[static_cast<size_t>(i)];
        p.height = static_cast<float>(r.abundance);
        p.position = 5.0 * i + 4;
        p.frequency = r.frequency;
        p.fwhm = r.resolving_power != 0 ? m / r.resolving_power : 0.0;
        p.flag = -1;
        p.mz = m;
        p.sn = 0;
        prev = m;
    }
    x_axis[5 * static_cast<size_t>(n) + 1] = high;

    Set_Default_Parameters(record);
    record->x_axis = std::move(x_axis);
    record->data = std::move(data);
    record->peaks = std::move(peaks);
    record->points = 5 * n + 2;
    record->peak_count = n;
    record->domain = domain_stick_list;
    record->path = path;
    // Line 2 states the polarity the list was found in; the sign of the trap voltage carries it.
    if (head.size() > 1 && find_text(head[1], "NEGATIVE ION MODE") >= 0)
        record->trap_voltage = -std::fabs(record->trap_voltage);
    return 0;
}

}  // namespace

int Get_Tavix_Peak_List(std::string& path, ScanParams* record)
{
    follow_packed_scan_name(path);
    try {
        return read_peak_list(path, record);
    } catch (const std::bad_alloc&) {
        report_not_enough_memory(path);
        return -1;
    }
}
