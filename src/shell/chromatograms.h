// Chromatograms of LC-MS series in the spectrum table: the series openers, the total- and
// selected-ion chromatograms recomputed from the scans' peak lists, and one scan of a series
// opened as a stick spectrum or reloaded as its transient.
#pragma once

#include <string>
#include <vector>

// Recomputes chromatogram entry `chromatogram` from its scans' peak lists: each point's time
// (its index when the list has none) and the summed abundance of the scan's peaks. A list that
// cannot be read gives 0 at its index and is named in one message. 0; -1 when the entry is not
// a chromatogram in use.
int Calculate_TIC(int chromatogram);
// The same, summing only the peaks with min(x1, x2) <= m/z <= max(x1, x2).
int Calculate_SIC(int chromatogram, double x1, double x2);

// Loads one scan (its data-file path, or its peak list's) into the current record: in the
// point and time views the scan's transient by the record's source kind (new data replaces the
// old only when the read succeeded); in any other view its peak list as a stick spectrum in a
// new window, shown as Peak List. 0; -1 after a message, the record as it was.
int Open_LCMS_Data_file(const std::string& path);

// Opens the peak lists `lists` of one LC-MS series as a chromatogram of source kind
// `source_kind` (0 TAVIX, 1 Odyssey) under `parent`. The entry's index, or -1 when
// nothing was opened (the user has been told why).
int open_lcms_series(const std::vector<std::string>& lists, int source_kind, int parent);
// Asks for the peak lists of a series ("Open TAVIX LCMS Data Files") and opens them.
int open_lcms_series_dialog(int source_kind, int parent);
