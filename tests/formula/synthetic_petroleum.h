// A synthetic petroleum peak list, the fixture of the formula tests and benchmarks: protonated
// ([M+H]+) ions of the classes HC, N1, O1, O2, S1, S2, N1 O1, N1 S1 and O1 S1 over DBE 0 to 20 and
// C15 to C60 (H at least C/2), with smooth abundance envelopes over class, DBE and carbon number;
// their 13C, 2x13C and 34S peaks from IsoSpec++; m/z errors of at most 0.3 ppm; S/N values; one
// peak in ten noise (S/N below 10). The rows are peak-value rows in ascending m/z whose positions
// give the measured m/z back under the spectrum's calibration. Deterministic for a seed.
#pragma once

#include "datafiles/scan_params.h"
#include "peaks/peak_list_rows.h"

#include <string>
#include <vector>

enum PetroleumPeakKind { peak_mono = 0, peak_13c, peak_13c2, peak_34s, peak_noise };

// What a generated peak is. `series` numbers the (class, DBE) CH2 series, -1 for noise.
struct PetroleumPeak {
    PetroleumPeakKind kind = peak_noise;
    int series = -1;
    std::string class_name;  // "HC", "N1 O1", ...
    int dbe = 0;             // of the neutral molecule
    int carbons = 0;
    double exact_mz = 0;     // the ion's m/z
    double measured_mz = 0;  // with its error
    double height = 0;
    double sn = 0;
};

struct SyntheticPetroleum {
    ScanParams spectrum;                 // the calibration, and one PeakRecord per row
    std::vector<HiddenPeakValues> rows;  // ascending m/z
    std::vector<PetroleumPeak> peaks;    // what each row is, in the same order
    double noise = 1.0;                  // the noise level the S/N values divide by
};

// `peak_count` peaks (2,000 for tests, 20,000 for benchmarks), one in ten of them noise.
SyntheticPetroleum make_synthetic_petroleum(int peak_count, unsigned seed = 1);
