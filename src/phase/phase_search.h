// The numeric side of the two searches that phase a window of the phased spectrum: the
// m/z-window optimisation, which scans one zero-order angle on top of a base phase built from
// the excitation, and the phase seek, which tries a grid of sweep rates and delays of the
// closed-form chirp model (and, optionally, the zero-order angle). Both run on the UI thread;
// their panels reach the loops through the hooks below, which are called between trials.
#pragma once

#include "datafiles/scan_params.h"
#include "platform/base/no_copy.h"

#include <functional>
#include <string>
#include <vector>

// Marks a window search (WindowSearch) as running on `entry` for its lifetime, so that the panels
// can refuse what would start a second one or release the entry under it.
class WindowSearchRun : NoCopy {
public:
    WindowSearchRun(int kind, int entry);
    ~WindowSearchRun();
};

// ---------------------------------------------------------------------------------------------
// Window copies

// Points the phased halves hold: the smaller of `points`, real and imag (0 without halves).
int halves_points(const ScanParams& phased);

// A window of the phased halves as doubles, with the largest magnitude sqrt(re^2 + im^2).
struct PhaseWindow {
    int start = 0;  // the spectrum point of element 0
    std::vector<double> re;
    std::vector<double> im;
    double max_magnitude = 0;
    int size() const { return static_cast<int>(re.size()); }
};

// Copies the points start .. end - 1 that the halves hold (nothing outside them).
PhaseWindow copy_phase_window(const ScanParams& phased, int start, int end);

// ---------------------------------------------------------------------------------------------
// m/z-window optimisation

// The window of spectrum points start <= i < end; empty when end <= start.
struct PointWindow {
    int start = 0;
    int end = 0;
    bool empty() const { return end <= start; }
};

// The window of the m/z-window run by the record's source kind: TAVIX (0) the points of the two
// m/z (the higher m/z gives the lower point), Bruker (2) phase_startpoint .. phase_endpoint, any
// other kind none. Both ends are held to the `count` points the halves hold.
PointWindow mz_window_points(const ScanParams& phased, double begin_mz, double end_mz, int count);

// Score methods: 1 the sum of squared absorption values above fit * M; 0 the sum of the
// absorption values at the points whose magnitude exceeds fit * M.
constexpr int kScoreSumOfValues = 0;
constexpr int kScoreSumOfSquares = 1;

// Method 0's points, ascending: |z|^2 > fit^2 M^2.
std::vector<int> points_above_fit(const PhaseWindow& w, double fit);

// The angles of a scan: a first pass of `first_count` angles from `start` in `first_step`; with
// the shortcut, a second pass of `second_count` angles in `second_step` placed around the first
// pass's best angle.
struct MzScanPlan {
    double start = 0;
    double first_step = 0;
    int first_count = 0;
    bool shortcut = false;
    double second_step = 0;
    int second_count = 0;
};
// The panel's scan (start a0, step s, n steps, final angle) with the shortcut switch: taken only
// for more than 50 steps, as 10 angles over the whole range, then (2 n) div 10 of step s.
MzScanPlan mz_scan_plan(double a0, double step, int count, double final_angle, bool shortcut);

// One absorption-and-score pass at `angle` on top of the base phase (one value per window
// point): absorption a = re cos(phi) - im sin(phi), phi = angle + base. With `absorption` and
// `dispersion` given, the trial's values are stored there too.
double mz_window_score(const PhaseWindow& w, const double* base, double angle, int method,
                       double fit, const std::vector<int>& listed, double* absorption = nullptr,
                       double* dispersion = nullptr);

// One scored angle, as the panel sees it.
struct MzTrial {
    int pass = 0;  // 0 the first pass, 1 the shortcut's second
    int index = 0;
    double angle = 0;
    double score = 0;
    bool new_best = false;
    double best_score = 0;
    // The trial's values over the window; null unless the angle's hook asked for them.
    const double* absorption = nullptr;
    const double* dispersion = nullptr;
};

struct MzScanHooks {
    // Before angle `index` of a pass: true when the trial's values are wanted (plots).
    std::function<bool(int pass, int index)> before_angle;
    std::function<void(const MzTrial&)> after_angle;
    // The shortcut's second pass begins at `start` with `count` angles.
    std::function<void(double start, int count)> second_pass;
};

struct MzScanResult {
    double best_angle = 0;
    double best_score = 0;
    int scored = 0;  // angles scored over both passes
};

// The scan over the window: the first of equal scores is kept, and an angle must score above 0
// to count (so a scan that never scores above 0 gives angle 0).
MzScanResult run_mz_window_scan(const PhaseWindow& w, const std::vector<double>& base,
                                const MzScanPlan& plan, int method, double fit,
                                const MzScanHooks& hooks = {});

// The numbered picture of angle `index` under `base`: base_000i.bmp up to 9, base_00i.bmp up to
// 99, base_0i.bmp up to 999, base_i.bmp beyond.
std::string mz_picture_name(const std::string& base, int index);

// ---------------------------------------------------------------------------------------------
// Phase seek

struct SeekSettings {
    double lower_sweep = 52.242;  // Hz/us
    double upper_sweep = 52.244;
    int sweep_points = 10;
    double lower_delay_ms = 4.997;
    double upper_delay_ms = 5.001;
    int delay_points = 20;
    int center = 1000000;
    int upper = 1000000;
    int lower = 1000000;
    double initial_freq = 0;  // Hz
    double final_freq = 0;
    double fit = 0.05;
    double initial_constant = 0;  // degrees; its whole part is added to the model as radians
    bool iterate_constant = false;
    bool visualize = false;
};

// The grid: rates rate0 + q rate_step for q < rates, delays (s) delay0 + p delay_step for
// p < delays. An axis of 0 points keeps its smaller value only.
struct SeekGrid {
    double rate0 = 0;
    double rate_step = 0;
    int rates = 1;
    double delay0 = 0;
    double delay_step = 0;
    int delays = 1;
};
SeekGrid seek_grid(const SeekSettings& s);

// The window c - L <= i < c + U, or an empty one when it reaches outside `count` points.
PointWindow seek_window(const SeekSettings& s, int count);

// The sweep rate with the sign of the sweep's direction: negative from a higher initial to a
// lower final frequency, positive the other way; equal frequencies keep the sign.
double signed_sweep_rate(double rate, double initial_freq, double final_freq);
// The whole part of the initial constant (toward zero), the term the model adds in radians.
int seek_constant_term(double initial_constant);

// The model phase of window points start .. start + count - 1 at f = i * hz_per_point:
// pi (f - final)^2 / (R 10^6) - 2 pi f delay + k, R signed by the sweep's direction and k the
// whole part of the initial constant.
void seek_model_phase(double hz_per_point, int start, int count, double rate, double delay_s,
                      const SeekSettings& s, double* out);

// Sum of A^2 over the points with A > threshold, A = cos(phi + a) re - sin(phi + a) im; with
// `absorption` given the trial is stored there.
double seek_score(const PhaseWindow& w, const double* model, double angle, double threshold,
                  double* absorption = nullptr);

// One trial of the seek.
struct SeekTrial {
    double rate = 0;  // as tried (signed)
    double delay_s = 0;
    int degree = 0;  // the constant angle in whole degrees (iterated runs)
    double angle = 0;
    double score = 0;
    bool new_best = false;
    const double* absorption = nullptr;  // with `visualize` only
};

struct SeekHooks {
    std::function<void(double delay_s)> delay_row;
    std::function<void(double rate)> cell_start;
    std::function<void(const SeekTrial&)> trial;
    // After the constant stages of an iterated cell, with the cell's last score.
    std::function<void(double last_score)> stages_done;
    // After each cell: true asks the search to stop.
    std::function<bool(int cells)> cell_done;
};

struct SeekResult {
    bool found = false;
    double opt_sweep = 0;  // the signed rate of the best cell
    double opt_delay_s = 0;
    double opt_cterm = 0;  // radians
    int opt_degree = 0;
    double max_score = -1;
    int cells = 0;
    bool stopped = false;
};

// Walks the grid, delays outside, rates inside; with `iterate_constant` each cell scores the
// constant angle in three stages around the best degree found so far (-180 .. 144 by 36; from
// D - 30 by 5 while the last degree is at most D + 25; from D - 5 by 1 while below D + 5).
SeekResult run_phase_seek(const PhaseWindow& w, double hz_per_point, const SeekSettings& s,
                          const SeekHooks& hooks = {});

// The comparison of the closed-form model with the cumulative local-delay phase over the seek
// window: the model at the smaller rate and delay, and the cumulative phase (split point c, rate
// as entered) moved so that it starts 1 radian above the model.
struct SeekComparison {
    std::vector<double> model;
    std::vector<double> cumulative;
};
SeekComparison seek_comparison(const ScanParams& phased, const SeekSettings& s);
