// The Kendrick list panel (KENDRICK) and the petroleum panel (PETRO) with its Kendrick table:
// loading and filling them from the program's Kendrick lists, and the list's commands.
#pragma once

#include "platform/ui/ui_types.h"

#include <map>
#include <utility>

// Loads both panels afresh (tab pages 0 to 3 hidden) and shows the petroleum-mode buttons when
// the main window's PETRO box is on.
void prepare_kendrick_displays();
// Fills the table and the list from the Kendrick lists; shows both panels when `show` is 1.
void fill_kendrick_displays(int show);

// The list line of each record, by (parity 1 odd / 0 even, index in its array), as last filled.
const std::map<std::pair<int, int>, int>& kendrick_record_lines();
// Puts back lines kept while a run filled panels of its own.
void set_kendrick_record_lines(std::map<std::pair<int, int>, int> lines);

// Discards the calculators and both panels; frees the lists when the batch calculator was open.
void close_kendrick_panels();
// The analysed spectrum is closing: its panels go, its lists and the tables built on them are
// emptied and no spectrum counts as analysed. Any other spectrum leaves everything as it is.
void forget_kendrick_analysis(const void* spectrum);

CtrlCallbackFn KendrickCallback;
CtrlCallbackFn VarovOrodrickCallback;
PanelCallbackFn Kendrick_Callback;
CtrlCallbackFn KendrickMassRange_callback;
CtrlCallbackFn k_search_callback;
CtrlCallbackFn k_string_callback;

// Check or uncheck the series run around `index` (nothing but unchecking it on a break).
int SelectKendrickSeries(int panel, int control, int index);
int DeSelectKendrickSeries(int panel, int control, int index);
// Checks the members of the series at `start` whose m/z lies in [low, high].
int CheckSelectKendrickPeaks(int panel, int control, int start, double low, double high);
// 1 when item `index` has an empty label, else 0.
int IsListRowLabelBlank(int panel, int control, int index);
// Unchecks the peak-list row named by the value of each of the first `count` Kendrick lines.
int UncheckAllPL(int count);

// Binds the callbacks of both panels by name.
void register_kendrick_panel_callbacks();
