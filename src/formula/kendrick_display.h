// What the Kendrick list and the Kendrick table show of the two record lists, and the list
// commands' reading of it, without any panel: the panels in formula/ui apply these.
#pragma once

#include "formula/kendrick.h"

#include <string>
#include <vector>

// The line between the odd and the even block of the list.
inline const std::string kKendrickSeparator(107, '*');
// Odd lines show the Kendrick mass with this factor (their parity still comes from the other).
inline constexpr double kOddLineKendrickFactor = 1.0011178;

// The label of one record line: fields behind the column escapes, m/z with `decimals` places.
std::string kendrick_list_label(const KendrickRecord& record, int index, bool odd, int decimals);

struct KendrickListLine {
    std::string label;  // empty: a series break
    int value = 0;      // the record's peak_index (the record above it on a break; 0 separator)
    int parity = -1;    // 1 odd, 0 even, -1 break or separator
    int record = -1;    // index in its parity array, -1 for a break or the separator
};

// Every line of the list from the top: the odd records, the separator, the even records, with a
// break between records of different series (built as the list's one-at-a-time insertion at the
// top would leave it).
std::vector<KendrickListLine> kendrick_list_lines(const KendrickList& odd, const KendrickList& even,
                                                  int decimals);

// The Kendrick table: record rows (odd then even) plus one divider row.
struct KendrickTableLayout {
    int rows = 0;         // all rows, the divider included
    int divider_row = 0;  // 1-based
    // 1-based rows (after the divider was inserted) that start a new series within a block.
    std::vector<int> series_rows;
};
KendrickTableLayout kendrick_table_layout(const KendrickList& odd, const KendrickList& even);

// The columns the fill writes, rows in record order (odd then even, no divider).
struct KendrickTableColumns {
    std::vector<double> number, mz, rel_abundance, resolving_power, kendrick_mass, nominal, parity,
        z_star, kmd, series, peaklist_number, sn;
};
KendrickTableColumns kendrick_table_columns(const KendrickList& odd, const KendrickList& even);
// The same for one block (the rows above or below the divider).
KendrickTableColumns kendrick_table_columns(const KendrickList& list, bool odd);

// ---- reading the list back

// The number behind an escape field ("p18c", "p80c", ...) of a label; false when it is absent.
bool kendrick_label_field(const std::string& label, const char* field, double& value);
// A record line (not a break, not the separator).
bool is_kendrick_record_line(const std::string& label);
// Lines that end a series run: breaks and the separator (a formula appended to a line does not).
bool ends_kendrick_run(const std::string& label);

// The lines a double-click on `index` checks (or a right double-click unchecks): the run of
// record lines around it. Empty when `index` is a break or the separator.
std::vector<int> kendrick_series_run(const std::vector<std::string>& labels, int index);

// The members of the series at `start` inside [low, high], scanned downwards from `start`.
std::vector<int> kendrick_window_members(const std::vector<std::string>& labels, int start,
                                         double low, double high);

// The most abundant series (`limit` > 0: the most abundant below `limit`).
struct KendrickMaxSearch {
    int min_series = 0;
    double low = -1, high = -1;  // a window applies when low > 1 and high > low
    double limit = -1;           // < 0: none (the next search passes the last sum)
};
struct KendrickMaxResult {
    int start = 0;  // line the selection starts at
    int series = 0;
    double sum = 0;
    bool window = false;
};
KendrickMaxResult find_max_kendrick_series(const std::vector<std::string>& labels,
                                           const KendrickMaxSearch& search);

// The first line after `after` whose label holds `pattern` in any letter case, or -1.
int kendrick_search(const std::vector<std::string>& labels, const std::string& pattern, int after);

// The list panel's layout for a requested height: the height it takes and the lines shown.
struct KendrickPanelFit {
    int height = 0;
    int lines = 0;
};
KendrickPanelFit kendrick_panel_fit(int requested_height);

// What a label on the spectrum says of a record, in which colour (0xRRGGBB), at which offset.
struct KendrickAnnotation {
    std::string caption;
    int color = 0;
    int dx = 10, dy = 0;
};
KendrickAnnotation kendrick_annotation(const KendrickRecord& record, bool odd);
