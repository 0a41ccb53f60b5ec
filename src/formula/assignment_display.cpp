/*
 * Turns the odd and even Kendrick lists into what the list and the table show: formula labels,
 * per-row columns with marked error and gap rows, row numbers in a table that has dividers, and
 * the RMS and percent-assigned summaries. Each walk over the records takes the odd list first and
 * then the even list, in array order up to each list's count, so entry k of one column lines up
 * with entry k of the others. The last two functions run the same code on the program's global
 * lists and on a single record.
 */
#include "formula/assignment_display.h"

#include "formula/formula_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Stands for unassigned records' DBE and ppm cells, and for a percentage whose total height is
// zero.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// No bounds check here: callers keep i below the list's count, and the array must hold at least
// that many records.
const KendrickRecord& at(const KendrickList& list, int i)
{
    return list.array[static_cast<size_t>(i)];
}

}  // namespace

std::string strip_formula_label(const std::string& label)
{
    // Everything from the first formula code onward is dropped, including any later codes.
    const size_t cut = label.find(kFormulaTab);
    return cut == std::string::npos ? label : label.substr(0, cut);
}

// The label is stripped before appending. Labelling "A" and then "B" therefore gives label + code
// + "B", not both formulas.
std::string formula_label(const std::string& label, const std::string& formula)
{
    return strip_formula_label(label) + kFormulaTab + formula;
}

std::vector<SeriesFirstLine> series_first_lines(const KendrickList& odd, const KendrickList& even,
                                                const std::map<std::pair<int, int>, int>& lines)
{
    std::vector<SeriesFirstLine> out;
    auto add = [&](const KendrickList& list, int parity) {
        for (int s = 0; s < list.series_count; ++s) {
            // series_count may exceed the stored starts; the loop ends at whichever is shorter.
            if (static_cast<size_t>(s) >= list.series_starts.size())
                break;
            const int record = list.series_starts[static_cast<size_t>(s)];
            // A start that points outside 0 .. count-1 names no record and is skipped.
            if (record < 0 || record >= list.count)
                continue;
            const auto it = lines.find({parity, record});
            if (it != lines.end())
                out.push_back({parity, record, it->second});
        }
    };
    // Odd series come before even ones in the result, matching the list's order.
    add(odd, 1);
    add(even, 0);
    return out;
}

FormulaColumns formula_columns(const KendrickList& odd, const KendrickList& even)
{
    FormulaColumns c;
    const size_t n = static_cast<size_t>(odd.count) + static_cast<size_t>(even.count);
    c.dbe.reserve(n);
    c.class_text.reserve(n);
    c.formula.reserve(n);
    for (const KendrickList* list : {&odd, &even})
        for (int i = 0; i < list->count; ++i) {
            const KendrickRecord& r = at(*list, i);
            c.dbe.push_back(r.dbe);
            c.class_text.push_back(r.class_text);
            c.formula.push_back(r.formula);
        }
    return c;
}

ErrorColumns error_columns(const KendrickList& odd, const KendrickList& even, double tolerance)
{
    ErrorColumns c;
    const size_t n = static_cast<size_t>(odd.count) + static_cast<size_t>(even.count);
    c.dbe.reserve(n);
    c.formula.reserve(n);
    c.ppm.reserve(n);
    // A 1-based counter that runs across both lists. The first even record's row is odd.count + 1.
    int row = 0;
    for (const KendrickList* list : {&odd, &even})
        for (int i = 0; i < list->count; ++i) {
            const KendrickRecord& r = at(*list, i);
            ++row;
            const bool assigned = r.assigned != 0;
            c.dbe.push_back(assigned ? r.dbe : kNaN);
            c.formula.push_back(assigned ? r.formula : std::string());
            c.ppm.push_back(assigned ? r.ppm_error : kNaN);
            // The test is strict, so an error of exactly ±tolerance is not marked. With tolerance
            // 1, a ppm error of 1.0 stays plain and 1.01 is marked.
            if (assigned && (r.ppm_error > tolerance || r.ppm_error < -tolerance))
                c.error_rows.push_back(row);
            // Only adjacent records of the same list are compared. floor(28.03) = 28 > 14 marks a
            // missing CH2, while a single step of about 14.016 floors to 14 and is not marked.
            if (i > 0) {
                const KendrickRecord& prev = at(*list, i - 1);
                if (r.series == prev.series && std::floor(r.mz - prev.mz) > 14.0)
                    c.gap_rows.push_back(row);
            }
        }
    return c;
}

int divided_table_row(const KendrickList& odd, int parity, int record, const KendrickRecord& r)
{
    // Odd record 5 in series 2 has two dividers above it: row 5 + 2 + 1 = 8.
    if (parity != 0)
        return record + r.series + 1;
    // With 10 odd records in 3 series, even record 0 of series 0 lands on row 14. Rows 1 to 12
    // hold the odd block and its dividers, and row 13 is the divider between the blocks.
    return odd.count + odd.series_count + record + r.series + 1;
}

RmsError assignment_rms(const KendrickList& odd, const KendrickList& even)
{
    RmsError e;
    double sum = 0;
    for (const KendrickList* list : {&odd, &even})
        for (int i = 0; i < list->count; ++i) {
            const KendrickRecord& r = at(*list, i);
            if (r.assigned == 0)
                continue;
            sum += r.ppm_error * r.ppm_error;
            // The first assigned record seeds the largest error. Later ones replace it only with a
            // strictly larger magnitude, so on a tie the earlier record's signed value is kept.
            if (e.assigned == 0 || std::fabs(r.ppm_error) > std::fabs(e.largest))
                e.largest = r.ppm_error;
            ++e.assigned;
        }
    // With no assigned records, rms keeps the struct's default.
    if (e.assigned > 0)
        e.rms = std::sqrt(sum / e.assigned);
    return e;
}

PercentAssigned assignment_percent(const KendrickList& odd, const KendrickList& even)
{
    double total = 0, assigned = 0, series_total = 0, series_assigned = 0;
    for (const KendrickList* list : {&odd, &even})
        for (int i = 0; i < list->count; ++i) {
            const KendrickRecord& r = at(*list, i);
            const double h = r.height;
            total += h;
            const bool is_assigned = r.assigned != 0;
            if (is_assigned)
                assigned += h;
            // A record belongs to a series when a neighbour in the same list shares its series
            // number. For series numbers [1,1,2,3,3], every record except the middle one counts.
            const bool in_series = (i > 0 && at(*list, i - 1).series == r.series) ||
                                   (i + 1 < list->count && at(*list, i + 1).series == r.series);
            if (in_series) {
                series_total += h;
                if (is_assigned)
                    series_assigned += h;
            }
        }
    PercentAssigned p;
    p.all = total != 0 ? 100.0 * assigned / total : kNaN;
    p.series = series_total != 0 ? 100.0 * series_assigned / series_total : kNaN;
    return p;
}

int count_blank_lines(const std::vector<std::string>& labels, int count)
{
    int blanks = 0;
    // A negative count gives 0, and a count past the labels is cut to their size.
    const size_t n = std::min(labels.size(), static_cast<size_t>(std::max(count, 0)));
    for (size_t i = 0; i < n; ++i)
        if (labels[i].empty())
            ++blanks;
    return blanks;
}

double Calculate_Percent_Assigned(double* series_percentage)
{
    const PercentAssigned p = assignment_percent(odd_kendrick, even_kendrick);
    // A null pointer skips the series figure; the overall percentage is always returned.
    if (series_percentage)
        *series_percentage = p.series;
    return p.all;
}

double CheckBFilter(const KendrickRecord& record) { return static_cast<double>(record.sn); }
