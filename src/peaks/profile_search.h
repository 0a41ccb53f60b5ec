// The peak search of a spectrum that carries its own m/z axis (data domain 5, a Thermo scan or a
// periodogram): absolute or relative thresholds, no noise model, centroid and width on the
// stored axis.
#pragma once

#include "peaks/peak_search.h"

// Searches the points whose axis value lies from trunc(low) up to below trunc(high) of the
// ordered bounds. Relative thresholds are percentages of context.y_ref, the record's largest
// intensity. The peaks come in increasing m/z with frequency and S/N 0; the status is their
// number (the search has no error).
PeakSearchResult search_peaks_profile(const ScanParams& spectrum,
                                      const PeakSearchSettings& settings,
                                      const PeakSearchContext& context);

// The Find Peaks command's search of such a spectrum with the program's settings (whose bounds it
// puts in order): replaces spectrum->peaks (and peak_count) by the result and returns the number
// of peaks; `result` receives it when not null.
int FindPeaksProfile(ScanParams* spectrum, const PeakSearchContext& context,
                     PeakSearchResult* result = nullptr);
