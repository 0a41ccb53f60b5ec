/*
 * Turns the two Kendrick record lists into the escape-coded lines of the Kendrick list, the rows
 * and columns of the Kendrick table and the captions on the spectrum, and reads those lines back
 * for the list commands. kendrick_list_label writes each record's fields behind column escapes
 * such as p80c, and kendrick_label_field finds them again, so the field names in the label format
 * and in line_fields must stay the same. Breaks (empty labels) and the separator bound the runs
 * that kendrick_series_run, kendrick_window_members and find_max_kendrick_series walk. No function
 * keeps state between calls.
 */
#include "formula/kendrick_display.h"

#include "platform/base/colours.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string kendrick_list_label(const KendrickRecord& record, int index, bool odd, int decimals)
{
    // Odd records divide by kOddLineKendrickFactor and even ones by kKendrickFactor; the nominal
    // field below is this Kendrick mass rounded to the nearest integer by lround.
    const double kendrick_mass = record.mz / (odd ? kOddLineKendrickFactor : kKendrickFactor);
    // Precision outside 0..15 is clamped, so a negative decimals count prints whole numbers.
    const int places = std::clamp(decimals, 0, 15);
    char buf[320];
    // Each field follows its own escape, which kendrick_label_field looks up by name; p465c holds
    // the series, p145c the relative abundance and p80c the m/z that line_fields reads back.
    std::snprintf(buf, sizeof buf,
                  "\033p18c%d\033p80c%.*f\033p145c%.4f\033p220c%.4f\033p280c%d\033p325c%d"
                  "\033p370c%d\033p422c%d\033p465c%d",
                  index, places, record.mz, record.rel_abundance, kendrick_mass,
                  static_cast<int>(std::lround(kendrick_mass)), odd ? 1 : 0, record.z_star,
                  record.kmd, record.series);
    return buf;
}

std::vector<KendrickListLine> kendrick_list_lines(const KendrickList& odd, const KendrickList& even,
                                                  int decimals)
{
    // The order in which the lines would be inserted one by one at the top; reversed at the end.
    std::vector<KendrickListLine> inserted;
    // At most one break per record plus the separator, hence twice the records and one more.
    inserted.reserve(static_cast<size_t>(odd.count + even.count) * 2 + 1);
    // running starts at the series of the first record pushed, so no break is pushed before it;
    // when even has records, its last record is pushed first.
    int running = 0;
    if (even.count > 0)
        running = even.array[static_cast<size_t>(even.count - 1)].series;
    else if (odd.count > 0)
        running = odd.array[static_cast<size_t>(odd.count - 1)].series;
    // Walks a list from its last record upwards; a series change pushes a break carrying the
    // record just reached, which sits directly above the break after the reversal. Example: even
    // series 1, 1, 2 push rec2, break(rec1), rec1, rec0, and read rec0, rec1, break, rec2 once
    // reversed.
    auto add_block = [&](const KendrickList& list, bool is_odd) {
        for (int i = list.count - 1; i >= 0; --i) {
            const KendrickRecord& r = list.array[static_cast<size_t>(i)];
            if (r.series != running) {
                inserted.push_back({std::string(), r.peak_index, -1, -1});
                running = r.series;
            }
            // The shown index is 1-based within the parity array; record keeps the 0-based index.
            inserted.push_back(
                {kendrick_list_label(r, i + 1, is_odd, decimals), r.peak_index, is_odd ? 1 : 0, i});
        }
    };
    add_block(even, false);
    // The separator appears only when the odd list has records; running is not reset, so a series
    // change between the first even record and the last odd record also leaves a break just above
    // the separator.
    if (odd.count > 0)
        inserted.push_back({kKendrickSeparator, 0, -1, -1});
    add_block(odd, true);
    // The reversal turns the bottom-up build into top-down order: odd block, separator, even
    // block.
    std::reverse(inserted.begin(), inserted.end());
    return inserted;
}

// Example: 3 odd and 2 even records give 6 rows with the divider at row 4, and the even records
// sit at rows 5 and 6, hence divider_row + j + 1 below.
KendrickTableLayout kendrick_table_layout(const KendrickList& odd, const KendrickList& even)
{
    KendrickTableLayout t;
    t.rows = odd.count + even.count + 1;
    t.divider_row = odd.count + 1;
    // Row i + 1 holds odd record i; record 0 never counts as starting a series.
    for (int i = 1; i < odd.count; ++i)
        if (odd.array[static_cast<size_t>(i)].series !=
            odd.array[static_cast<size_t>(i - 1)].series)
            t.series_rows.push_back(i + 1);
    for (int j = 1; j < even.count; ++j)
        if (even.array[static_cast<size_t>(j)].series !=
            even.array[static_cast<size_t>(j - 1)].series)
            t.series_rows.push_back(t.divider_row + j + 1);
    return t;
}

KendrickTableColumns kendrick_table_columns(const KendrickList& list, bool odd)
{
    KendrickTableColumns c;
    // A negative count reserves nothing, and the loop below then runs zero times.
    const size_t n = static_cast<size_t>(std::max(list.count, 0));
    for (auto* v : {&c.number, &c.mz, &c.rel_abundance, &c.resolving_power, &c.kendrick_mass,
                    &c.nominal, &c.parity, &c.z_star, &c.kmd, &c.series, &c.peaklist_number, &c.sn})
        v->reserve(n);
    for (int i = 0; i < list.count; ++i) {
        const KendrickRecord& r = list.array[static_cast<size_t>(i)];
        // Both blocks divide by kKendrickFactor here, and nominal rounds the result with lround;
        // peaklist_number turns the 0-based peak_index into a 1-based number.
        const double k = r.mz / kKendrickFactor;
        c.number.push_back(i + 1);
        c.mz.push_back(r.mz);
        c.rel_abundance.push_back(r.rel_abundance);
        c.resolving_power.push_back(r.resolving_power);
        c.kendrick_mass.push_back(k);
        c.nominal.push_back(static_cast<double>(std::lround(k)));
        c.parity.push_back(odd ? 1 : 0);
        c.z_star.push_back(r.z_star);
        c.kmd.push_back(r.kmd);
        c.series.push_back(r.series);
        c.peaklist_number.push_back(r.peak_index + 1);
        c.sn.push_back(static_cast<double>(r.sn));
    }
    return c;
}

KendrickTableColumns kendrick_table_columns(const KendrickList& odd, const KendrickList& even)
{
    // Even rows are appended after the odd ones, each block numbered from 1; the member-pointer
    // list has to name every column of KendrickTableColumns, or that column holds only odd rows.
    KendrickTableColumns c = kendrick_table_columns(odd, true);
    const KendrickTableColumns e = kendrick_table_columns(even, false);
    using Column = std::vector<double> KendrickTableColumns::*;
    for (Column column :
         {&KendrickTableColumns::number, &KendrickTableColumns::mz,
          &KendrickTableColumns::rel_abundance, &KendrickTableColumns::resolving_power,
          &KendrickTableColumns::kendrick_mass, &KendrickTableColumns::nominal,
          &KendrickTableColumns::parity, &KendrickTableColumns::z_star, &KendrickTableColumns::kmd,
          &KendrickTableColumns::series, &KendrickTableColumns::peaklist_number,
          &KendrickTableColumns::sn})
        (c.*column).insert((c.*column).end(), (e.*column).begin(), (e.*column).end());
    return c;
}

bool kendrick_label_field(const std::string& label, const char* field, double& value)
{
    // The key includes the escape byte, and only its first occurrence counts.
    const std::string key = std::string("\033") + field;
    const size_t at = label.find(key);
    if (at == std::string::npos)
        return false;
    const char* begin = label.c_str() + at + key.size();
    char* end = nullptr;
    // strtod reads the number right after the key and stops at the next escape; no digits at all
    // counts as an absent field.
    const double v = std::strtod(begin, &end);
    if (end == begin)
        return false;
    value = v;
    return true;
}

bool is_kendrick_record_line(const std::string& label) { return !ends_kendrick_run(label); }

bool ends_kendrick_run(const std::string& label)
{
    return label.empty() || label == kKendrickSeparator;
}

std::vector<int> kendrick_series_run(const std::vector<std::string>& labels, int index)
{
    std::vector<int> run;
    const int n = static_cast<int>(labels.size());
    // An index outside the labels, or on a break or the separator, yields no run.
    if (index < 0 || index >= n || ends_kendrick_run(labels[static_cast<size_t>(index)]))
        return run;
    // Extends up and down to the nearest break, separator or end of the labels; the run is
    // inclusive and contains index.
    int first = index;
    while (first > 0 && !ends_kendrick_run(labels[static_cast<size_t>(first) - 1]))
        --first;
    int last = index;
    while (last + 1 < n && !ends_kendrick_run(labels[static_cast<size_t>(last) + 1]))
        ++last;
    for (int i = first; i <= last; ++i)
        run.push_back(i);
    return run;
}

namespace {

// The fields the commands read, as single-precision numbers like the list shows them.
struct LineFields {
    int series = 0;
    double abundance = 0;
    double mz = 0;
};

LineFields line_fields(const std::string& label)
{
    LineFields f;
    double v = 0;
    // An absent field leaves its member at 0; the float casts round abundance and m/z to single
    // precision before any comparison.
    if (kendrick_label_field(label, "p465c", v))
        f.series = static_cast<int>(v);
    if (kendrick_label_field(label, "p145c", v))
        f.abundance = static_cast<double>(static_cast<float>(v));
    if (kendrick_label_field(label, "p80c", v))
        f.mz = static_cast<double>(static_cast<float>(v));
    return f;
}

}  // namespace

std::vector<int> kendrick_window_members(const std::vector<std::string>& labels, int start,
                                         double low, double high)
{
    std::vector<int> members;
    const int n = static_cast<int>(labels.size());
    if (start < 0 || start >= n)
        return members;
    // Members must share the series of the start line.
    const int series = line_fields(labels[static_cast<size_t>(start)]).series;
    for (int i = start; i < n; ++i) {
        const std::string& label = labels[static_cast<size_t>(i)];
        // Breaks are passed over rather than ending the scan, while the separator ends it, so the
        // scan stays within one parity block.
        if (label.empty())
            continue;
        if (label == kKendrickSeparator)
            break;
        const LineFields f = line_fields(label);
        // Lines below low are passed over whatever their series; the first line that is neither a
        // member nor below low ends the scan. Example: start in series 5 with window 250..400
        // keeps the series 5 lines from 250 to 400, and the first line above 400, or a line of
        // another series at or above 250, stops it.
        if (f.series == series && f.mz >= low && f.mz <= high)
            members.push_back(i);
        else if (f.mz < low)
            continue;
        else
            break;
    }
    return members;
}

KendrickMaxResult find_max_kendrick_series(const std::vector<std::string>& labels,
                                           const KendrickMaxSearch& search)
{
    KendrickMaxResult best;
    // Both bounds must be set for the window; otherwise every line of a run counts.
    best.window = search.low > 1.0 && search.high > search.low;
    struct Run {
        int series = 0, members = 0, start = -1;
        double sum = 0;
        bool open = false;
    } run;
    // A run wins only with at least min_series lines, a sum strictly above the best so far (an
    // earlier run keeps a tie, and a sum of 0 never wins) and, when limit is set, a sum strictly
    // below it.
    auto close_run = [&]() {
        if (!run.open)
            return;
        const bool below = search.limit < 0 || run.sum < search.limit;
        if (run.members >= search.min_series && run.sum > best.sum && below) {
            best.sum = run.sum;
            best.series = run.series;
            best.start = run.start;
        }
        run = Run{};
    };
    for (size_t i = 0; i < labels.size(); ++i) {
        const std::string& label = labels[i];
        // Breaks do not end a run; only a change of series or the separator does.
        if (label.empty())
            continue;
        if (label == kKendrickSeparator) {
            close_run();
            continue;
        }
        const LineFields f = line_fields(label);
        if (run.open && f.series != run.series)
            close_run();
        if (!run.open) {
            run.open = true;
            run.series = f.series;
        }
        // members counts every line of the run, inside the window or not, while sum and start take
        // only lines inside it; start is the first such line.
        ++run.members;
        const bool inside = !best.window || (f.mz >= search.low && f.mz <= search.high);
        if (inside) {
            run.sum += f.abundance;
            if (run.start < 0)
                run.start = static_cast<int>(i);
        }
    }
    // The last run has no separator after it, so it is closed here.
    close_run();
    return best;
}

int kendrick_search(const std::vector<std::string>& labels, const std::string& pattern, int after)
{
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    const std::string p = lower(pattern);
    // An after of -1 searches from the first line; labels are searched with their escape fields,
    // so the pattern can also match field text.
    for (int i = std::max(after + 1, 0); i < static_cast<int>(labels.size()); ++i)
        if (lower(labels[static_cast<size_t>(i)]).find(p) != std::string::npos)
            return i;
    return -1;
}

KendrickPanelFit kendrick_panel_fit(int requested_height)
{
    // Heights up to 497 all get 497 and 27 lines; above that, lines = floor((height - 123) /
    // 13.5), e.g. 600 gives 477 / 13.5 = 35.3, so 35 lines; at 497 the formula also yields 27.
    if (requested_height <= 497)
        return {497, 27};
    return {requested_height, static_cast<int>(std::floor((requested_height - 123) / 13.5))};
}

KendrickAnnotation kendrick_annotation(const KendrickRecord& record, bool odd)
{
    KendrickAnnotation a;
    a.dx = 10;
    // Odd-record captions sit 10 units off in dy from even ones.
    a.dy = odd ? -10 : 0;
    // 0 reads No Hit in black for either parity; the other cases show the class text on odd
    // records and a fixed word on even ones, in blue when negative (isotopologue series), red for
    // one hit and magenta for more.
    if (record.assigned == 0) {
        a.caption = "No Hit";
        a.color = kBlack;
    } else if (record.assigned < 0) {
        a.caption = odd ? record.class_text : "Isotope";
        a.color = kBlue;
    } else if (record.assigned == 1) {
        a.caption = odd ? record.class_text : "Single";
        a.color = kRed;
    } else {
        a.caption = odd ? record.class_text : "Multiple";
        a.color = kMagenta;
    }
    return a;
}
