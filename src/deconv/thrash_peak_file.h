// THRASH peak lists ("*.pk") as the Load Peaklist command reads them: the cluster count, then
// per cluster a line of the charge, five numbers and an integer, a line of two texts (the first
// up to a tab, the second one word), and 100 lines of m/z and intensity of the fitted envelope.
#pragma once

#include "deconv/deconv_state.h"

#include <array>
#include <string>
#include <vector>

struct ThrashPeakRow {
    int charge = 0;
    double values[5] = {0, 0, 0, 0, 0};  // the table's columns 3, 4, 5, 6 and 9
    int isotope_count = 0;
    std::string text1;  // at most 23 characters
    std::string text2;  // at most 31 characters
    std::array<EnvelopePoint, kEnvelopePoints> envelope{};
};

// Reads a whole ".pk" file. 0 on success; otherwise -1 with `error` saying why: the file cannot
// be read, the count is not a number, is negative or larger than `max_rows`, or a cluster is
// missing or malformed. `rows` is written only on success. Blank lines between records are
// skipped; lines may end in CR LF or LF.
int read_thrash_peak_list(const std::string& path, int max_rows, std::vector<ThrashPeakRow>& rows,
                          std::string& error);
