// THRASH: walks an m/z range of a spectrum one m/z unit at a time, finds the isotope clusters that
// stand above the local noise, determines each one's charge, fits an averagine envelope to it,
// reports the reliable ones (monoisotopic and most abundant m/z and neutral mass) and subtracts
// each reported cluster from a working copy of the spectrum, so that overlapping clusters can be
// found afterwards.
//
// The run is plain code: it takes the spectrum, its options (read once, at the start) and the
// averagine table, files its rows into `thrash_results` (deconv_state.h) and tells a ThrashSink
// what the panels show. Its stop flag is `thrash_stop`.
#pragma once

#include "datafiles/scan_params.h"
#include "deconv/averagine.h"
#include "deconv/cluster_texts.h"
#include "deconv/envelope_fit.h"

#include <functional>
#include <string>
#include <vector>

// Clusters a run reports at most.
inline constexpr int kThrashHitLimit = 1000;

// The options of a run, taken from the THRASH and spectrum-properties panels at its start.
struct ThrashOptions {
    double begin_mz = 600.0;  // first window start
    double end_mz = 1800.0;   // last window start
    int begin_charge = 1;     // the charge scan's range
    int end_charge = 20;
    double max_mass = 20000.0;        // caps the charge scan; 0 or less: no cap
    double peak_level = 10.0;         // S/N threshold, in units of twice the noise width
    double min_fit = 0.95;            // RL a cluster must exceed; 0.5 or less acts as 0.5
    double profile = 1.0;             // working-copy values below baseline x this become 0
    int max_charge = 20;              // charge points of the charge scoring
    EnvelopeOptions envelope;         // analyte and mixture; OFFSET is taken as 0
    int polarity = 1;                 // +1 (trap voltage 0 or more) or -1
    int silent = 0;                   // 1: only the hit counter is shown while it runs
    int hit_limit = kThrashHitLimit;  // clusters a run reports at most
    // Clip the whole working copy at every step, instead of only the points a step reads before
    // it reads them, and evaluate every window afresh, instead of taking the evaluation of a
    // window looked at before when nothing it read has changed. The results are the same; this
    // slower form is kept for comparison.
    bool literal_clip = false;
    // Worker slots the charge scan of a window spreads its fits over (the calling thread takes a
    // share too); 0: the program's worker count. The rows are the same for every count.
    int threads = 0;
};

// One assignment of a cluster, texts with their labels ("Assignment: ", "Mass error: ").
struct ThrashAssignment {
    std::string assignment = "Assignment: N/A";
    std::string theor_mass_line;
    double theor_mass = 0;  // 0 without an assignment
    std::string mass_error = "Mass error: N/A";
    bool dimmed = false;  // a sequence without a match: the panel dims the three texts
};

// The mass-panel texts of a reported cluster (one assignment).
struct ThrashHitTexts : MassTexts {
    ThrashAssignment assignment;
};

// One row of the THRASH peak table. The numeric cells of a cluster's further assignments are
// dimmed and empty (first_of_cluster false).
struct ThrashRow {
    int peak_number = 0;  // column 1: one number per cluster
    bool first_of_cluster = true;
    int charge = 0;               // 2
    double mono_mass = 0;         // 3
    double abundant_mass = 0;     // 4
    double mono_mz = 0;           // 5
    double abundant_mz = 0;       // 6
    std::string assignment;       // 7, without "Assignment: "
    std::string mass_difference;  // 8, without "Mass error: "
    double theor_mass = 0;        // 9, 0 without an assignment
    double rl = 0;                // 10
};

// What a run shows while it works. Every member does nothing by default.
class ThrashSink {
public:
    virtual ~ThrashSink() = default;
    // Once per step, before the stop flag is read: pending interface events.
    virtual void process_events() {}
    // A step looks at the window that starts at m/z `cur`.
    virtual void step(double /*cur*/) {}
    // The charge step's charge ("Charge: z" of the charge panel).
    virtual void charge_text(int /*charge*/) {}
    // The charge scan's window, by its high point index (OFFSET of the spectrum properties).
    virtual void scan_window(int /*high_point*/) {}
    // A reported cluster's envelope as the fit left it in `fitted_envelope`.
    virtual void envelope(const EnvelopeDisplay& /*shown*/, const ScanParams& /*spectrum*/) {}
    // A reported cluster's texts for one of its assignments, with its peak number.
    virtual void hit(const ThrashHitTexts& /*texts*/, int /*peak_number*/) {}
    // A row appended to the peak table.
    virtual void row(const ThrashRow& /*row*/) {}
    // A message box.
    virtual void message(const std::string& /*title*/, const std::string& /*text*/) {}
    // The run has ended (every way out), after its messages: hits of this run. The working copy
    // still exists, every value clipped as the last step left it.
    virtual void wrap_up(int /*hits*/, const ScanParams& /*spectrum*/) {}
};

// Steps of a run that belong to features built elsewhere. Each is skipped while empty.
struct ThrashHooks {
    // The sequence assignments of a cluster (mono m/z, charge, the run's polarity). Empty, or
    // unset: one row without an assignment.
    std::function<std::vector<ThrashAssignment>(double mono_mz, int z, int polarity)> assignments;
};
ThrashHooks& thrash_hooks();

// How a run ended.
struct ThrashOutcome {
    int hits = 0;             // clusters reported
    int steps = 0;            // windows looked at
    bool stopped = false;     // by the stop flag
    bool store_full = false;  // every record of `thrash_results` was in use
    int recalled = 0;         // windows whose evaluation was taken from an earlier, identical one
    int scans = 0;            // charge scans run
};

// Prepares the store for a run: a table without rows, or one the user chose to clear, starts a
// fresh store; a kept table makes `thrash_count` its row count, so new rows are appended
// (creating the store when there is none).
void prepare_thrash_store(int table_rows, bool clear);

// The run over `spectrum` (its working copy `data2` exists only while it runs). Files its rows
// into `thrash_results` from `thrash_count` on; ends at the end m/z, after kThrashHitLimit
// clusters, when the store is full, or at the first step after `thrash_stop` became 1 (which it
// resets).
ThrashOutcome run_thrash(ScanParams& spectrum, const ThrashOptions& options,
                         const AveragineTable& table, ThrashSink& sink);

// The m/z range of THRASH's noise estimate at m/z `mz`: mz - kThrashNoiseBelow ..
// mz + kThrashNoiseAbove.
inline constexpr double kThrashNoiseBelow = 10.0;
inline constexpr double kThrashNoiseAbove = 40.0;

// The noise at m/z `mz` from the points of the m/z range mz - 10 .. mz + 40: unless mz is below
// *next_mz (then previous_baseline is returned unchanged), the median and deviation of those
// points of the working copy (from_working_copy 1) or the data set 100 levels, the cumulative
// counts of the data below them are smoothed and differentiated, and the steepest level is the
// baseline; *noise_width is half the width of the levels where the slope exceeds half its peak.
// Sets *next_mz to mz + 20 and *noise_known to 1. A range without points keeps the previous
// estimate.
double CalculateThrashNoise(double mz, double* next_mz, double* noise_width,
                            double previous_baseline, int from_working_copy, int* noise_known,
                            const ScanParams& spectrum);

// The monoisotopic m/z of a fitted most abundant m/z m whose envelope has its most abundant
// isotope at index a, at charge z: m - a x 1.00235/z (the isotope spacing of the fit).
double thrash_mono_mz(double m, int a, int z);

// The share a fit's position has in the reliability shown, against the best position one isotope
// step off (FOMs fom and neighbour_fom): fom^2 / (fom^2 + neighbour^2), from 1 when the neighbour
// does not fit down to one half when it fits as well; 1 without a FOM above 0.
double thrash_offset_share(double fom, double neighbour_fom);

// The charge scan's choice, between its fits at the charges begin, begin + 1, ... (their FOMs in
// `foms`) and the first fit (charge z, FOM first_fom): the first charge with the largest FOM above
// 0, or the begin charge when none is; a charge-1 win (begin charge 1) gives way to the largest
// FOM of the other charges when its reliability at its charge exceeds min_fit (0.5 at least); the
// first fit wins when z lies outside the scan and its FOM is larger than the chosen one. Returns
// the chosen charge, z for the first fit.
int thrash_scan_choice(const std::vector<double>& foms, int begin, int z, double first_fom,
                       double min_fit);

// The text of the message a run that has found the maximum shows, and its title.
inline constexpr const char* kThrashLimitTitle =
    "THRASH Unable to finish the assigned window due to a memory limitations";
std::string thrash_limit_text(int limit);
