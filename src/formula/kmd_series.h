// A second grouping of the Kendrick lists into series, by equal mass defect and z* and CH2
// spacing, with a pass that joins series split by a gap. The analysis does not use it.
#pragma once

#include "formula/kendrick.h"

#include <functional>
#include <vector>

// kmd ascending, values 1 apart counting as equal; then z_star descending; then m/z ascending.
// -1, 0 or 1. Not transitive (10 = 11 = 12, yet 10 < 12), so it is sorted by merge_sort_records.
int compar(const KendrickRecord& a, const KendrickRecord& b);

// A stable merge sort defined for any three-way comparator, transitive or not: the records end
// in some order, each exactly once.
void merge_sort_records(
    std::vector<KendrickRecord>& records,
    const std::function<int(const KendrickRecord&, const KendrickRecord&)>& cmp);

// Sorts each list that holds two or more records with `compar`.
void SortKendrick(KendrickList& odd, KendrickList& even);

// Numbers the series of each (sorted) list: record i continues the series of i - 1 when both
// have the same kmd and z_star, lie n > 0 CH2 apart within `ppm` of record i's m/z (a ppm outside
// 0 .. 2 is taken as 0.5), and n is 1 when i - 1 started its series. Then Check_KMD_flags.
// Returns the number of series of both lists.
int KMD_Series_Sorting(KendrickList& odd, KendrickList& even, double ppm);

// Gives series j the number of an earlier series i when their first records' kmd are at most 1
// apart, their z_star agree, their CH2-corrected m/z difference is within `ppm` of the larger m/z
// and the two series share no integer m/z. The number of series joined.
int Check_KMD_flags(KendrickList& list, double ppm);

// 1 when series `first` and `second` of the list hold records with the same m/z truncated to an
// integer, else 0.
int Check_series_for_same_nominal_mass(const KendrickList& list, int first, int second);
