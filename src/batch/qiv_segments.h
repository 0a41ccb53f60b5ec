// Segmented processing of one long transient ("Qiv Special"): the arithmetic of cutting a
// transient into equal, overlapping windows and of measuring them, apart from the panel.
#pragma once

#include <string>
#include <vector>

// The window lengths and shifts offered for a transient of n points: 1024, 2048, ... while
// below n.
std::vector<int> qiv_point_choices(int n);
// "%i Sample" below 1024, "%i KSample" (value / 1024), "%i MSample" (value / 1048576) from
// 1048576 on.
std::string qiv_point_label(int value);
// The segment counts first offered for n points: 2 ... 2 * (n / 1024).
std::vector<int> qiv_first_counts(int n);
// The counts offered once P and S are chosen: 2 ... (available - P) / S + 1 (empty when fewer
// than two segments fit).
std::vector<int> qiv_counts(int available, int P, int S);

// The fit of n segments of P points shifted by S after a skip K in a transient of N points.
struct QivFit {
    int available = 0;  // N - K
    int required = 0;   // (n - 1) * S + P
    int count = 0;      // n (as many as fit when asked for the most)
    bool fits = false;
};
QivFit qiv_fit(int N, int K, int P, int S, int n, bool most);

// Segment j: out[k] = source[K + j*S + k] for k < P. False (out untouched) when it does not lie
// within the source.
bool qiv_copy_segment(const std::vector<float>& source, int K, int S, int j, int P,
                      std::vector<float>& out);

// The intensity-weighted mean frequency of the points at or above `threshold`:
// sum(k * bandwidth / N * v_k) / sum(v_k); 0 when no point reaches it.
double qiv_centre_of_frequency(const float* v, int N, double bandwidth, double threshold);

// The sweep rate between consecutive centres of frequency, in Hz/s. Segment i + 1 starts S
// points (S / (2 * bandwidth) seconds) after segment i: rate[i] = (cof[i+1] - cof[i]) * 2 *
// bandwidth / S.
std::vector<double> qiv_sweep_rates(const std::vector<double>& cof, int S, double bandwidth);

// The file name of segment j: `base` less a three-letter extension, then j with at least four
// digits (zeros in front) and ".csv" (type 0) or ".dat" (type 1).
std::string qiv_segment_name(const std::string& base, int j, int type);

// The largest value of v[first .. last-1] (the first of equal values) refined by the parabola
// through it and its neighbours: its fractional index, or the index itself when the parabola
// does not open downwards or a neighbour is missing. -1 for an empty range.
double qiv_refined_maximum(const float* v, int n, int first, int last);
