// The batch phase-parameter search: a grid over sweep rate and delay, searched for the absorption
// spectrum that scores best. One axis (the major one) is cut into rows; each row runs on a worker
// slot, which walks the other (minor) axis and tries 32 constant phases at every grid point. The
// run on the UI thread hands out rows, keeps the interface alive through its hooks and tallies
// the rows into one optimum.
//
// Everything here is plain computation on a settings struct and the phased record's halves; the
// batch panels' drivers copy their controls into the settings and write the optimum back.
#pragma once

#include "datafiles/scan_params.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// Low and high point index of one scoring range, both included.
struct PointRange {
    int low = 0;
    int high = 0;
};

// The scores a run may use (the first batch panel's SCOREMODE ring).
enum ScoreMode : int {
    score_abundance = 0,      // "Abundance": pos_sum
    score_difference = 1,     // "Difference": pos_sum + neg_sum
    score_ratio = 2,          // "Ratio ( as absolute)": |pos_sum / neg_sum|
    score_negative = 3,       // "Negative": neg_sum
    score_abundance_sq = 4,   // "Abundance^2": pos_sq
    score_difference_sq = 5,  // "Difference^2": pos_sq - neg_sq
    score_ratio_sq = 6,       // "Ratio^2": pos_sq / neg_sq
    score_negative_sq = 7,    // "Negative^2": neg_sq
    score_dispersion = 20,    // "Dispersion": disp_pos + disp_neg
    score_all = 98,           // "All of above": modes 0 .. 7 in slots 0 .. 7
    score_whole = 99,         // "The Whole Enchilada": modes 0 .. 7 and the dispersion in slot 8
};

// Slots per row of a mode: 9, 8 or 1.
int score_slots(int score_mode);
// The mode scored in `slot` of a run of `score_mode`.
int slot_score_mode(int score_mode, int slot);

// The best candidate of one row and slot.
struct PhaseScore {
    double opt_sweep = 0;  // Hz/us
    int cterm_deg = 0;     // constant phase, whole degrees
    double opt_delay = 0;  // s
    double opt_delay2 = 0;
    double cterm = 0;  // radians
    double pos_sum = 0;
    double neg_sum = 0;
    double pos_sq = 0;
    double neg_sq = 0;
    double disp_pos = 0;
    double disp_neg = 0;
    int score_mode = 0;
    double bestscore = 0;
    int done = 0;  // slot 0 only: the row's worker has finished
};

// One row's records. Its worker writes them while the run reads them, so both go through the
// row's lock; `done` is published with release order once the records are final.
class PhaseScoreRow {
public:
    explicit PhaseScoreRow(int slots) : slots_(std::size_t(slots)) {}
    std::vector<PhaseScore> snapshot() const;
    PhaseScore slot(int s) const;
    void store(int s, const PhaseScore& record);
    // Sets `done` in slot 0.
    void mark_done();
    bool done() const { return done_.load(std::memory_order_acquire); }

private:
    mutable std::mutex lock_;
    std::vector<PhaseScore> slots_;
    std::atomic<bool> done_{false};
};

// The score table of a run: one row per grid row, all records zeroed at the start.
class PhaseScoreArray {
public:
    PhaseScoreArray(int rows, int slots);
    int rows() const { return int(rows_.size()); }
    PhaseScoreRow& operator[](int r) { return *rows_[std::size_t(r)]; }
    const PhaseScoreRow& operator[](int r) const { return *rows_[std::size_t(r)]; }

private:
    std::vector<std::unique_ptr<PhaseScoreRow>> rows_;
};

// The parameter block of one worker slot. The window's halves are the run's own copy, taken
// once and read by every slot (never the phased record itself, which the interface may change
// while the run processes events).
struct ThreadPData {
    const float* real = nullptr;
    const float* imag = nullptr;
    int npoints = 0;
    double testfit = 0;  // scoring threshold, absolute
    int scoreindex = 0;  // the grid row to search
    int threadnum = 0;
    double sweep_step = 0;  // Hz/us
    int sweep_points = 0;
    double sweep_rate = 0;  // the row's (sweep-major) or the smallest sweep rate
    double sweep_rate_row = 0;
    double hzpppt = 0;
    int startpoint = 0;
    int endpoint = 0;
    double finalfreq = 0;  // Hz, the pair the search uses (exchanged under Swap)
    double initfreq = 0;
    double total_delay = 0;  // s, the row's (delay-major) or the smallest delay
    double total_delay_row = 0;
    double delay_step = 0;
    int delay_points = 0;
    int panel = 0;
    int graph = 0;
    float mz_width = 0;
    int use_ranges = 0;
    int range_count = 0;
    std::vector<PointRange> ranges;  // relative to startpoint, clipped to the window
    int debug = 0;
    int use_delayf = 0;
    double bandwidth = 0;
    int major_mode = 0;  // 0 sweep-major rows, 1 delay-major rows
    int score_mode = 0;
    int init_constant = 0;              // the panel's initial constant, added to the model phase
    PhaseScoreArray* scores = nullptr;  // the run's table
};

constexpr int kBatchPhaseSlots = 8;
extern ThreadPData thread_pdata[kBatchPhaseSlots];

// The worker: searches the row named in the block, fills that row's records, marks it done,
// prints its line, clears its slot's busy flag and returns 1.
int BatchOptimizeTwoSequential(ThreadPData* block);

// Point ranges of m/z values: low = floor(point of m + w), high = ceil(point of m - w), by the
// record's calibration. Writes `count` ranges to `out`.
void GetIndexArray(const ScanParams& record, int count, const float* mz, PointRange* out, float w);
// Point ranges of m/z pairs (m1 < m2): low = floor(point of m2), high = ceil(point of m1).
void GetIndexArray2(const ScanParams& record, int count, const std::pair<float, float>* pairs,
                    PointRange* out);

// The phase of the quadratic model at window points k0 .. k1-1 of a block's window, for one
// sweep rate and delay: what the worker scores a grid point with.
void batch_model_phase(const ThreadPData& block, double sweep_rate, double delay, int k0, int k1,
                       double* out);

// Which batch panel a run serves: the second and third run the same steps.
enum class BatchPanel { first, second };

enum class BatchRanges { none, fixed_width, pairs };

struct BatchPhaseSettings {
    BatchPanel panel = BatchPanel::first;
    double lower_sweep = 0;  // Hz/us
    double upper_sweep = 0;
    double lower_delay_ms = 0;
    double upper_delay_ms = 0;
    int sweep_points = 0;
    int delay_points = 0;
    int center = 0;  // window: center - lower .. center + upper - 1
    int upper = 0;
    int lower = 0;
    double fit = 0;
    int swap = 0;           // exchange the two frequencies for the search
    double final_freq = 0;  // Hz, as entered
    double initial_freq = 0;
    int init_constant = 0;  // whole degrees as the panel holds them
    int visualize = 0;
    int major_mode = 0;                // 0 "Sweep Major Search", 1 "Delay Major Search"
    int score_mode = score_abundance;  // the second panel always scores abundance
    int use_delayf = 0;
    BatchRanges ranges = BatchRanges::none;
    std::vector<float> mz_values;                   // fixed-width ranges: centres
    std::vector<std::pair<float, float>> mz_pairs;  // pairs: (smaller, larger)
    float mz_width = 1.0f;                          // half width of the fixed-width ranges
    int debug = 0;
    int slots = 1;          // thread_count
    double start_time = 0;  // Timer() when the queue started this file
    int panel_handle = 0;
    int graph = 0;
};

// The second panel's sweep range from two excitation durations (ms) over the band: each rate is
// |initial - final| (Hz) / duration (s) / 1e6 Hz/us; *lower gets the smaller.
void sweep_rates_from_times(double short_ms, double long_ms, double final_freq, double initial_freq,
                            double* lower, double* upper);

// What the run asks of its caller on the UI thread. Every hook may be empty.
struct BatchPhaseHooks {
    std::function<void()> process_events;
    std::function<void(int rows)> started;       // PROGRESS's maximum
    std::function<void(int finished)> progress;  // PROGRESS
    // The in-progress tally found a better row (Visualize on): its slot-0 record.
    std::function<void(const PhaseScore& best)> new_best;
};

enum BatchPhaseStatus : int {
    batch_phase_done = 0,
    batch_phase_busy = -1,       // another run holds the worker slots
    batch_phase_no_halves = -2,  // the phased record holds no transform halves of its points
    batch_phase_no_window = -3,  // the window holds no point or reaches outside the spectrum
    // The threshold keeps fewer than kMinScoredPoints points: one point alone takes its best
    // score at whatever angle aligns it, so any "solution" is arbitrary and nothing is searched.
    batch_phase_too_few_points = -4,
};

// The fewest points above the threshold that a search of the whole window scores a candidate on
// (with m/z ranges, one).
constexpr int kMinScoredPoints = 2;

struct BatchPhaseResult {
    int status = batch_phase_done;
    bool stopped = false;  // a stop request ended the hand-out of rows
    int rows = 0;
    bool found = false;  // a winner exists (second panel: a finished row qualified)
    PhaseScore best;     // the winner's slot-0 record
    std::vector<std::vector<PhaseScore>> scores;  // the table as the run left it
    double testfit = 0;
    double maxvalue = 0;
    int kept_points = 0;  // window (or range) points whose magnitude exceeds the threshold
};

// Searches `phased` with `settings` on the worker slots, holding them from set-up to release.
// Messages go to the standard-I/O window; a refusal is returned in the status, the record and
// the slots untouched.
int run_batch_phase_search(const ScanParams& phased, const BatchPhaseSettings& settings,
                           const BatchPhaseHooks& hooks, BatchPhaseResult* result);

// The first panel's tally rule: true when score `a` beats `b` in `score_mode`.
bool tally_beats(int score_mode, double a, double b);
