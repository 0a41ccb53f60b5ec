// The No-Hit walk's reading of the Kendrick table and the Assign No Hit command's change to the
// Kendrick lists, without panels.
#pragma once

#include "formula/kendrick.h"

#include <vector>

// The row (1-based) of the next unassigned series member the walk offers, 0 when none is left.
// `series` and `dbe` hold the table's series and DBE columns from row 1; the walk starts at
// `start_row` and skips `divider_row`, after which the runs count afresh. A run of equal series
// numbers is tested once, at the member where its length reaches `minimum` (the second member
// for a minimum of 1 or 2): it is the result when its DBE is NaN. A walk that starts on a
// returned row begins a new run there, so each result lies below the start.
int find_nohit_row(const std::vector<double>& series, const std::vector<double>& dbe,
                   int divider_row, int start_row, int minimum);

// Makes every record of the series of record `record` a No Hit, from the series' first record
// (walking back while the series number stays the same) to its last: not assigned, DBE and ppm
// error NaN, no theoretical mass, class ",", formula "No Hit", all element counts 0 (a record
// without counts gets zeroed ones). False when `record` is not in the list.
bool clear_nohit_series(KendrickList& list, int record);
