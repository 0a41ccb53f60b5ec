/*
 * Finds where the rows of a peak list begin from its first lines, then reads rows either at fixed
 * character positions or as blank-separated fields. It also reads the peak count and the detection
 * time from header lines. Every number goes through scan_double, and a non-finite value either
 * rejects the row or reads as 0.
 */
#include "datafiles/peak_list_layout.h"

#include <cmath>
#include <string_view>

#include "platform/base/text.h"

namespace {

// A finite number read from character `pos` on, blanks skipped.
bool number_at(const std::string& line, std::size_t pos, double& value)
{
    // A position past the end, including npos for a column a reader does not use, reads as
    // missing.
    if (pos >= line.size())
        return false;
    double v = 0;
    if (!scan_double(std::string_view(line).substr(pos), v) || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

double number_or_zero(const std::string& line, std::size_t pos)
{
    double v = 0;
    return number_at(line, pos, v) ? v : 0.0;
}

}  // namespace

PeakListLayout locate_peak_list_rows(const std::vector<std::string>& head,
                                     std::size_t plain_first_row)
{
    PeakListLayout layout;
    layout.first_row = plain_first_row;
    // The batch runs write the marker with a leading blank, the peak-list panel without it.
    if (head.size() > 4 &&
        to_lower(head[4]).find("center of mass for the assigned window is") != std::string::npos) {
        layout.marker = true;
        layout.first_row = 8;
        // The header is searched from index 5 to 11; a header at index 6 makes rows start at index
        // 7.
        for (std::size_t i = 5; i < head.size() && i < peak_list_head_lines; ++i)
            if (head[i].find("Peak Location") != std::string::npos) {
                layout.first_row = i + 1;
                layout.by_fields = true;
                break;
            }
    }
    return layout;
}

bool read_peak_list_row(const std::string& line, const PeakListLayout& layout,
                        const PeakListPositions& positions, PeakListField abundance_field,
                        PeakListRow& row)
{
    row = PeakListRow{};
    if (!layout.by_fields) {
        if (!number_at(line, positions.mz, row.mz))
            return false;
        row.abundance = number_or_zero(line, positions.abundance);
        row.resolving_power = number_or_zero(line, positions.resolving_power);
        row.frequency = number_or_zero(line, positions.frequency);
        return true;
    }
    // Fields absent from a short line stay 0, so a row holding only an m/z reads abundance 0.
    double fields[5] = {0, 0, 0, 0, 0};
    std::string_view rest(line);
    int n = 0;
    while (n < 5) {
        std::size_t used = 0;
        double v = 0;
        if (!scan_double(rest, v, &used))
            break;
        fields[n++] = std::isfinite(v) ? v : 0.0;
        rest.remove_prefix(used);
        // A non-finite m/z (first field) rejects the line, while a later non-finite field has
        // already been stored as 0.
        if (n == 1 && !std::isfinite(v))
            return false;
    }
    // A line that does not start with a number is not a row.
    if (n == 0)
        return false;
    row.mz = fields[field_mz];
    row.abundance = fields[abundance_field];
    row.resolving_power = fields[field_resolving_power];
    row.frequency = fields[field_frequency];
    return true;
}

int peak_list_count(const std::string& first_line)
{
    double c = 0;
    // The count must lie strictly between 0 and 1e9, so the int cast cannot overflow; a line of 11
    // characters or fewer gives 0.
    if (!number_at(first_line, 11, c) || !(c > 0 && c < 1e9))
        return 0;
    return static_cast<int>(c);
}

bool peak_list_detection_time(const std::string& line, double& seconds)
{
    static constexpr std::string_view key = "Data Detected at (seconds):";
    // Leading blanks before the key are allowed, and the time is parsed right after the key.
    const std::string text = trim_left(line);
    if (!starts_with(text, key))
        return false;
    double t = 0;
    if (!scan_double(std::string_view(text).substr(key.size()), t) || !std::isfinite(t))
        return false;
    seconds = t;
    return true;
}
