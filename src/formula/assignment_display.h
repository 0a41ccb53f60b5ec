// What the Kendrick list and the Kendrick table show of the assigned formulas, and the two
// summary figures of an assignment: the RMS of the ppm errors and the share of the abundance
// assigned. No panels here: formula/ui/assignment_panels.h writes these into them.
#pragma once

#include "formula/kendrick.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// The column code behind which a list line carries its series' formula.
inline constexpr const char* kFormulaTab = "\033p500l";

// Colours of the marked cells (0xRRGGBB), in bold: an error beyond the tolerance, a formula
// after a gap in its series.
inline constexpr int kErrorMarkColor = 0x800000;
inline constexpr int kGapMarkColor = 0xFF0000;

// Table columns written here.
inline constexpr int kDbeColumn = 11;
inline constexpr int kClassColumn = 12;
inline constexpr int kFormulaColumn = 13;
inline constexpr int kPpmColumn = 16;

// The label cut at its formula code (unchanged when it has none).
std::string strip_formula_label(const std::string& label);
// The label with `formula` as its only formula: whatever an earlier pass appended is replaced.
std::string formula_label(const std::string& label, const std::string& formula);

// The first line of each series: (parity 1 odd / 0 even, record index) of its first record and
// the list line it stands on, from the record -> line map of the list fill. A series whose
// record has no line (a parity without records) is left out.
struct SeriesFirstLine {
    int parity = 0;
    int record = 0;
    int line = 0;
};
std::vector<SeriesFirstLine> series_first_lines(const KendrickList& odd, const KendrickList& even,
                                                const std::map<std::pair<int, int>, int>& lines);

// The table columns of display_formula, rows in record order (odd, then even; no divider).
struct FormulaColumns {
    std::vector<double> dbe;
    std::vector<std::string> class_text;
    std::vector<std::string> formula;
};
FormulaColumns formula_columns(const KendrickList& odd, const KendrickList& even);

// The columns of display_error: assigned records (assigned != 0) show their DBE, formula and
// ppm error, the others not-a-number, "" and not-a-number. The marked rows are 1-based table
// rows without dividers.
struct ErrorColumns {
    std::vector<double> dbe;
    std::vector<std::string> formula;
    std::vector<double> ppm;
    std::vector<int> error_rows;  // |ppm| beyond the tolerance
    std::vector<int> gap_rows;    // a member after a gap of more than one CH2 in its series
};
ErrorColumns error_columns(const KendrickList& odd, const KendrickList& even, double tolerance);

// The rows of a table that still holds a divider before each series but the first and one
// between the blocks: odd record i at i + series + 1, even record j after the odd block at
// (odd count + odd series count) + j + series + 1.
int divided_table_row(const KendrickList& odd, int parity, int record, const KendrickRecord& r);

// RMS of the ppm errors of the assigned records of both lists, the error of largest magnitude
// (with its sign) and how many there were. With none: rms -10000, largest 0.
struct RmsError {
    double rms = -10000;
    double largest = 0;
    int assigned = 0;
};
RmsError assignment_rms(const KendrickList& odd, const KendrickList& even);

// Percentages of the total height assigned, over all records and over the records that belong
// to a series of more than one member. A zero total gives not-a-number.
struct PercentAssigned {
    double all = 0;
    double series = 0;
};
PercentAssigned assignment_percent(const KendrickList& odd, const KendrickList& even);

// The empty labels among the first `count` labels.
int count_blank_lines(const std::vector<std::string>& labels, int count);

// The program's lists (formula_state.h) under the names the passes use.
double Calculate_Percent_Assigned(double* series_percentage);
// The S/N a record is filtered by.
double CheckBFilter(const KendrickRecord& record);
