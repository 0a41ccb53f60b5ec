// Program-wide state of the phase-correction code, and the hooks through which it reads the
// phasing panels. The hooks report nothing until the user-interface layer installs them, so the
// phasing computation runs unchanged in tests and batch code.
#pragma once

#include <functional>
#include <utility>
#include <vector>

// The manual-excite panel's values (MEXCITE), used in place of the data file's script while
// the "Manual Excite" switch of the phasing options is on.
struct ManualExcite {
    double low_freq = 0;    // LOF, Hz (labelled "Final Frequency")
    double high_freq = 0;   // HIF, Hz (labelled "Initial Frequency")
    double sweep_rate = 0;  // SWEEP, Hz/us
    double delay_ms = 0;    // DELAY, milliseconds as the panel shows them
    double detect_bw = 0;   // BW
    int center = 0;         // CENTER, a spectrum point
};

struct PhaseHooks {
    // True, with `values` filled, while the manual-excite switch is on. Unset means off.
    std::function<bool(ManualExcite& values)> manual_excite;
};
PhaseHooks& phase_hooks();

// The manual-excite values when the switch is on; false (and `values` untouched) otherwise.
bool manual_excite_on(ManualExcite& values);

// One scoring argument block per worker slot, owned by its slot for the length of a
// zero-order search. The range's points come rotated by their model phase (the absorption and
// dispersion values at C = 0), computed once by the search's set-up and shared read-only by
// every block: a trial constant C then turns point k into cos C absorption[k] - sin C
// dispersion[k], which is re cos(phase + C) - im sin(phase + C) without a sine and cosine per
// point and trial.
struct phase_score_block {
    const float* absorption = nullptr;
    const float* dispersion = nullptr;
    int count = 0;         // points in the range
    double threshold = 0;  // in the units of the spectrum
    double constant = 0;   // the trial constant C, radians
    int index = 0;         // the trial's entry in the result tables
    int slot = 0;          // the worker slot, 0 .. 7 (its flag in thread_busy)
    double A = 0;          // the run's sweep rate and delay, shown by the diagnostic line only
    double B = 0;
    int diagnostic = 0;  // print the result line
};

constexpr int kPhaseSlots = 8;
constexpr int kPhaseTrials = 17;
extern phase_score_block phase_score_blocks[kPhaseSlots];
// Score, "Drop" sum and constant (radians) of trial i of the current stage.
extern double phase_scores[kPhaseTrials];
extern double phase_drops[kPhaseTrials];
extern double phase_angles[kPhaseTrials];

// Stop requests of the batch and interactive phase seeks (set by their Break buttons, read on
// the UI thread).
extern int seek_stop;
extern int seek_cancel;
// The window search running on the UI thread (PHASEOPT's m/z-window run or the phase seek),
// window_search_none when none, and the entry it works on (-1 when none).
enum WindowSearch : int { window_search_none = 0, window_search_mz = 1, window_search_seek = 2 };
extern int window_search_running;
extern int window_search_entry;
// True while a batch phase seeker's file queue runs (from its Go to its end): no other queue
// starts, and neither do the window searches.
extern bool batch_queue_running;
// The m/z scoring ranges the batch phase seekers may be restricted to: centres (of fixed-width
// ranges) and pairs (smaller m/z first), and the number of entries the last Done stored. Each
// list keeps its own length and a run reads the whole list it uses: after alternate use of the
// regions panels the count describes only the list stored last.
extern std::vector<float> mz_values;
extern std::vector<std::pair<float, float>> mz_pairs;
extern int mz_range_count;
// The batch panels (handles) whose switches last showed PSREG2 and PSREG3: their Done sets that
// panel's switches. 0 until a switch did: the second batch panel.
extern int fixed_regions_owner;
extern int pair_regions_owner;
// Seconds the batch seeker keeps its final solution on screen (0 in tests).
extern double batch_final_wait;

// Back to the start-up state (tests).
void reset_phase_state();
