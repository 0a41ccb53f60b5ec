/*
 * Supports the No-Hit walk. find_nohit_row scans the table's series and DBE columns for an
 * unassigned series member, and clear_nohit_series turns the whole series of one Kendrick record
 * into No Hit records.
 */
#include "formula/nohit_fix.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

int find_nohit_row(const std::vector<double>& series, const std::vector<double>& dbe,
                   int divider_row, int start_row, int minimum)
{
    const int rows = static_cast<int>(std::min(series.size(), dbe.size()));
    // A run's first member is never the one tested.
    const int tested = std::max(minimum, 2);
    int run = 0;
    double run_series = 0;
    // Rows are 1-based; a start below 1 begins at row 1. The divider row breaks any run that would
    // span it.
    for (int row = std::max(start_row, 1); row <= rows; ++row) {
        if (row == divider_row) {
            run = 0;
            continue;
        }
        const double s = series[static_cast<size_t>(row - 1)];
        // A NaN series number never equals run_series, so each such row starts its own run.
        // Example: series 3, 3, 3 with minimum 3 tests only the third row.
        if (run == 0 || s != run_series) {
            run = 1;
            run_series = s;
        } else {
            ++run;
        }
        if (run == tested && std::isnan(dbe[static_cast<size_t>(row - 1)]))
            return row;
    }
    return 0;
}

bool clear_nohit_series(KendrickList& list, int record)
{
    const int count = std::min(list.count, static_cast<int>(list.array.size()));
    if (record < 0 || record >= count)
        return false;
    const int series = list.array[static_cast<size_t>(record)].series;
    int first = record;
    // The series is found by adjacency: the walk stops, in either direction, at the first record
    // whose series number differs.
    while (first > 0 && list.array[static_cast<size_t>(first - 1)].series == series)
        --first;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    for (int i = first; i < count && list.array[static_cast<size_t>(i)].series == series; ++i) {
        KendrickRecord& r = list.array[static_cast<size_t>(i)];
        r.assigned = 0;
        r.dbe = nan;
        r.theoretical_mass = 0;
        r.ppm_error = nan;
        r.class_text = ",";
        r.formula = "No Hit";
        if (r.hit)
            r.hit->counts.fill(0);
        else
            r.hit = std::make_unique<FormulaHit>();
    }
    return true;
}
