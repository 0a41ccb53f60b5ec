// The formula subsystem's state, in one place: the two Kendrick lists that the analysis builds
// and every later formula step works on, and the settings the analysis leaves for its displays.
#pragma once

#include "formula/kendrick.h"
#include "formula/kendrick_assignment.h"
#include "formula/petro_tables.h"

#include <memory>
#include <string>
#include <vector>

// Peaks whose nominal Kendrick mass is odd, and the others. Empty at start.
extern KendrickList odd_kendrick;
extern KendrickList even_kendrick;
// The lists' fields under the names the formula code uses.
inline int& Odd_count = odd_kendrick.count;
inline std::vector<int>& Odd_series = odd_kendrick.series_starts;
inline std::vector<KendrickRecord>& Odd_array = odd_kendrick.array;
inline int& Odd_series_count = odd_kendrick.series_count;
inline int& Even_count = even_kendrick.count;
inline std::vector<int>& Even_series = even_kendrick.series_starts;
inline std::vector<KendrickRecord>& Even_array = even_kendrick.array;
inline int& Even_series_count = even_kendrick.series_count;

// DBE limit of the assignment passes (they write it; the peak list's Kendrick command sets 0).
extern int dbe_limit;
// The ranked series of the last full assignment pass, which the No-Hit pass works on; cleared
// with the lists they index (a new analysis, or the Close that frees them).
extern std::vector<KendrickGroup> kendrick_groups;
// The ppm tolerance of the last assignment pass.
extern double mass_error_ppm;
// The isotope visibility tests print what they compute; nothing sets it.
extern int isotope_check_debug;
// Decimals of displayed m/z values, read from the peak-search panel by each analysis.
extern int kendrick_mz_decimals;

// The texts of the last formula written into a record and of the last class formatted.
extern std::string last_formula_text;
extern std::string last_class_text;

// The two formula calculators (Formula Calculator.uir and Formula Calculator2.uir, panel 1
// each); -1 when not loaded. Their settings drive the searches while they are loaded.
extern int molecal_panel;
extern int molecaluno_panel;
// Where the single-peak calculator opens: where the user last moved it.
extern int molecaluno_top;
extern int molecaluno_left;
// Set when the single-peak calculator is closed by the user: a waiting No-Hit walk ends.
extern int calc_single_done;
extern int nohit_walk_stop;
// Whether the single-peak calculator's result list was sorted when it was filled (its items'
// values then name the candidates).
extern int single_list_sorted;

// The Kendrick list panel (KENDRICK), the petroleum panel (PETRO) and the pages of its tab
// control: carbon numbers, classes, DBE, processed peaks and the Kendrick table. -1 when not
// loaded; every analysis loads them afresh.
extern int kendrick_list_panel;
extern int petro_panel;
extern int carbon_page;
extern int class_page;
extern int dbe_page;
extern int petro_page3;
extern int petro_table_page;
// The spectrum the lists were built from (compared, never read: it may be gone).
extern const void* kendrick_source;
// The isotope-pattern calculator's own panel; no command loads it, so it stays -1.
extern int isotope_calculator_panel;

// The last error-plot windows opened (mass and S/N plot) and the last eye chart; -1 when none
// was opened. Each press opens another window; older ones stay until closed.
extern int mass_error_plot_panel;
extern int sn_error_plot_panel;
extern int eye_chart_panel;
// Set while the manual No-Hit walk runs: only one may run, and each calculator it opens
// carries its HIDE.
extern int nohit_walk_active;

// The sorted records of the last petroleum processing, which its tables are written from.
extern std::vector<ProcessedRecord> petro_records;

// Back to the start-up values: both lists empty, no texts, no calculator or panel.
void reset_formula_state();

// All of the state above as one value, kept while an unattended run works on a state of its own:
// taken out (the state is left at its start-up values), and put back.
struct FormulaStateRecord;
struct FormulaStateRecordDeleter {
    void operator()(FormulaStateRecord* r) const;
};
using FormulaStateCopy = std::unique_ptr<FormulaStateRecord, FormulaStateRecordDeleter>;
FormulaStateCopy take_formula_state();
void put_back_formula_state(FormulaStateRecord& kept);
