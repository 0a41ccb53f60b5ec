// The assigned formulas in the Kendrick list and the Kendrick table, and the assignment figures
// on the Kendrick list and petroleum panels. The table must be without its divider rows while
// display_formula and display_error write it (their callers take the dividers out and put them
// back).
#pragma once

#include "platform/ui/ui_types.h"

// Each series' first list line gets its first record's formula behind the formula column (an
// earlier formula replaced); the table gets every record's DBE, class and formula, written
// while the table is hidden. With `verbose_timing`, the timing lines (seconds since `start`).
void display_formula(int verbose_timing, double start);

// The table's DBE, formula and ppm columns again, for assigned records only; the ppm cells
// beyond the calculator's tolerance in dark red bold, the formula cells after a gap in their
// series in red bold (marks of an earlier call cleared first).
void display_error();

// The formulas cut off the series' first list lines. 0.
int remove_formulas_frompanel();

// RMS of the assigned records' ppm errors (-10000 with none), the error of largest magnitude
// into *largest (0 with none); their number goes into the petroleum panel's ASSIGNED.
double Calculate_RMS_Error(double* largest);

// The RMS, largest error and both percentages into RMS, RMS_OUTLIER, PERCENT and PERCENT2 of the
// Kendrick list and the petroleum panel, as every assignment step ends.
void show_assignment_figures();

// The same three columns as display_error, cell by cell, in a table that still holds a divider
// before each series; rows past the table are skipped.
void display_error2();

// The empty lines among the first `count` lines of the Kendrick list.
int GetBlankLines(int count);

// The isotope calculator's close box: discards its panel and ends the user interface.
PanelCallbackFn QuitCallback;

// Binds QuitCallback by name.
void register_assignment_callbacks();
