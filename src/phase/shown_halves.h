// The halves that a processed SED file keeps for a pair phased in memory. A file holds only the
// zero- and first-order terms beside its halves, so a phase with a chirp's second-order term
// cannot be stored as terms: the halves are written already phased instead, the shown
// absorption as the real half and the dispersion under the same phase as the imaginary half,
// and the file reopens showing the same spectrum with no phase left to apply.
#pragma once

#include "datafiles/scan_params.h"

#include <vector>

// Fills `re` and `im` (points values each) from the phased record: `re` the shown data as it
// stands (baseline roll and flip included), `im` the dispersion of its transform halves under
// the record's phase in force (`phase`), its sign following a flipped absorption. False, with
// both left empty, when the record holds no such phase, halves or data for its points.
bool shown_phased_halves(const ScanParams& phased, std::vector<double>& re,
                         std::vector<double>& im);
