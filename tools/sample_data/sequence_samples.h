// The samples of the acquisition side: an MS/MS experiment sequence, alone in an ".exp" file and
// in the header of the transient it recorded (sequence/), and an H/D-exchange run as a two-level
// folder tree of scans with a workbook of its targets (hd/). The generator and the test that
// reads the files back share these values.
#pragma once

#include <string>
#include <vector>

// ---- sequence/ ----

// One event of the sequence, in table order.
struct SampleSequenceEvent {
    std::string label;
    std::string kind;  // "", "excite" or "detect"
};
std::vector<SampleSequenceEvent> sample_sequence_events();
inline constexpr int sample_sequence_experiments = 4;   // expcount
inline constexpr int sample_sequence_points = 1 << 16;  // the detection's data count
// The two excitations: the fragmentation at one frequency and the chirp before detection.
inline constexpr double sample_sori_frequency = 275000.0;  // Hz
inline constexpr double sample_sori_length = 0.002;        // s
inline constexpr int sample_sori_loops = 10;
inline constexpr double sample_sori_clock = 10000000.0;  // Hz
inline constexpr double sample_excite_low = 100000.0;    // Hz
inline constexpr double sample_excite_high = 900000.0;   // Hz
inline constexpr double sample_excite_rate = 400.0;      // Hz per microsecond
inline constexpr double sample_excite_clock = 25000000.0;

// ---- hd/ ----

// One scan of the H/D tree: its path below hd/tree and the deuterons it took up on average.
struct SampleHdScan {
    std::string path;  // "Day_0001/Exch_0000/angiotensin_scan7.Z"
    double deuterons;
};
std::vector<SampleHdScan> sample_hd_scans();
inline constexpr int sample_hd_points = 1 << 16;
// The peptide: angiotensin I, C62H89N17O14, and its exchangeable hydrogens.
inline constexpr double sample_hd_monoisotopic = 1295.67751;
inline constexpr int sample_hd_exchangeable = 17;
double sample_hd_mz(int charge);

// One row of the workbook of targets (row 3 on).
struct SampleHdTarget {
    std::string label;
    double min_mz, max_mz, tolerance;
    int charge;
};
std::vector<SampleHdTarget> sample_hd_targets();

// Writes sequence/ and hd/ under `root` (made when missing); false when a file could not be
// written.
bool write_sequence_samples(const std::string& root);
// Their lines of README.txt.
std::string sequence_samples_readme();
