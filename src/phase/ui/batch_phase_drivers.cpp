/*
 * Panel drivers for the batch phase search and for drawing its solution. Each run reads its
 * panel's controls into BatchPhaseSettings, passes them to run_batch_phase_search with hooks that
 * move the progress bar and show every new best, and finally writes the best result back into the
 * panel's result controls. Drawing reads those same result controls back as an OptimalSolution, so
 * a result must be set before it is drawn. The first panel has its own ids, takes frequencies in
 * Hz and sweep rates directly; the second and third share one set of ids, take kHz and derive
 * sweep rates from sweep times. Without an open phased entry a run is skipped.
 */
#include "phase/ui/batch_phase_drivers.h"

#include "datafiles/datafiles_state.h"
#include "panels/batchphaseseek.h"
#include "phase/batch_helpers.h"
#include "phase/batch_phase_engine.h"
#include "phase/phase_state.h"
#include "platform/base/console.h"
#include "platform/base/timing.h"
#include "platform/base/workers.h"
#include "platform/ui/beep.h"
#include "platform/ui/graph.h"
#include "platform/ui/ui.h"
#include "shell/spectrum_table.h"

#include <algorithm>
#include <numeric>
#include <vector>

// The third panel is read by the second panel's ids.
static_assert(BATCH_PS3_GRAPH == BATCH_PS2_GRAPH && BATCH_PS3_MODE == BATCH_PS2_MODE &&
              BATCH_PS3_VISUALIZE == BATCH_PS2_VISUALIZE && BATCH_PS3_SWAP == BATCH_PS2_SWAP &&
              BATCH_PS3_USEDELAYF == BATCH_PS2_USEDELAYF &&
              BATCH_PS3_BASELINE == BATCH_PS2_BASELINE && BATCH_PS3_THREADS == BATCH_PS2_THREADS &&
              BATCH_PS3_PROGRESS == BATCH_PS2_PROGRESS && BATCH_PS3_DISPLAY == BATCH_PS2_DISPLAY &&
              BATCH_PS3_MAXSCORE == BATCH_PS2_MAXSCORE);

namespace {

// The controls a display routine and a run use, by panel kind.
struct DisplayIds {
    // Control ids of one panel kind, so one routine serves all three panels.
    int graph, sweep, delay, center, upper, lower, init_freq, final_freq, cterm, init_c, use_delayf,
        baseline, swap, progress;
    double freq_scale;  // kHz panels: 1000
    // printf formats for the final and initial frequency, numbered by panel.
    const char* final_line;
    const char* init_line;
    int cterm_deg, score, display, threads, curr_delay, curr_sweep;
};

// First panel: frequencies read in Hz, so the scale is 1.
constexpr DisplayIds first_ids{BATCH_PS_GRAPH,       BATCH_PS_OPTSWEEP,  BATCH_PS_OPTDELAY,
                               BATCH_PS_CENTERPOINT, BATCH_PS_UPPER,     BATCH_PS_LOWER,
                               BATCH_PS_INITFREQ,    BATCH_PS_FINALFREQ, BATCH_PS_OPTCTERM,
                               BATCH_PS_INIT_C,      BATCH_PS_USEDELAYF, BATCH_PS_BASELINE,
                               BATCH_PS_SWAP,        BATCH_PS_PROGRESS,  1.0,
                               "2.finalfreq=%f\n",   "2.initfreq=%f\n",  BATCH_PS_OPTCTERM_2,
                               BATCH_PS_BESTSCORE,   BATCH_PS_DISPLAY,   BATCH_PS_THREADS,
                               BATCH_PS_CURRDELAY,   BATCH_PS_CURRSWEEP};
// Second panel, also used for the third: frequencies read in kHz and scaled by 1000; the score
// goes to its maximum-score control.
constexpr DisplayIds second_ids{BATCH_PS2_GRAPH,       BATCH_PS2_OPTSWEEP,  BATCH_PS2_OPTDELAY,
                                BATCH_PS2_CENTERPOINT, BATCH_PS2_UPPER,     BATCH_PS2_LOWER,
                                BATCH_PS2_INITFREQ,    BATCH_PS2_FINALFREQ, BATCH_PS2_OPTCTERM,
                                BATCH_PS2_INIT_C,      BATCH_PS2_USEDELAYF, BATCH_PS2_BASELINE,
                                BATCH_PS2_SWAP,        BATCH_PS2_PROGRESS,  1000.0,
                                "3.finalfreq=%f\n",    "3.initfreq=%f\n",   BATCH_PS2_OPTCTERM_2,
                                BATCH_PS2_MAXSCORE,    BATCH_PS2_DISPLAY,   BATCH_PS2_THREADS,
                                BATCH_PS2_CURRDELAY,   BATCH_PS2_CURRSWEEP};

// The phased entry's record, or null when no phasing pair is open.
const ScanParams* phased_entry()
{
    // The index is checked against the slot range before panels is indexed, and a slot not in use
    // counts as no entry.
    if (phased_data < 0 || phased_data >= kSpectrumSlots || !panels[phased_data].in_use)
        return nullptr;
    return &panels[phased_data].spectrum;
}

// Returns the plot's result, or UI_ERR_BAD_VALUE when there is no entry or the window yields no
// trace.
int display_solution(int panel, const DisplayIds& id, int colour, int file_result, int debug)
{
    OptimalSolution s;
    s.sweep_rate = ctrl_double(panel, id.sweep);
    // The delay control holds ms: 2.5 gives 0.0025 s.
    s.delay = ctrl_double(panel, id.delay) * 0.001;
    s.center = ctrl_int(panel, id.center);
    s.upper = ctrl_int(panel, id.upper);
    s.lower = ctrl_int(panel, id.lower);
    s.initial_freq = ctrl_double(panel, id.init_freq) * id.freq_scale;
    s.final_freq = ctrl_double(panel, id.final_freq) * id.freq_scale;
    s.constant = ctrl_double(panel, id.cterm);
    s.init_constant = ctrl_int(panel, id.init_c);
    s.use_delayf = ctrl_int(panel, id.use_delayf);
    s.swap = ctrl_int(panel, id.swap);
    const int correct_roll = ctrl_int(panel, id.baseline);
    // A file result first resets the progress bar.
    if (file_result)
        set_ctrl_val(panel, id.progress, 0);
    const ScanParams* phased = phased_entry();
    if (!phased) {
        console_notice("No phased spectrum is open: the solution cannot be drawn.\n");
        return UI_ERR_BAD_VALUE;
    }
    // Hz per point of the phased spectrum, used to print the centre's frequency.
    const double hz = phased->bandwidth / phased->points;
    if (debug)
        console_printf("hzppt=%f\n", hz);
    double final_freq = 0, initial_freq = 0;
    solution_frequencies(s, &final_freq, &initial_freq);
    // The window runs from center - lower to center + upper - 1: center 1000, lower 50 and upper
    // 60 give points 950 .. 1059.
    const int startpoint = s.center - s.lower;
    console_printf("opt_sweep=%f\n", s.sweep_rate);
    console_printf("opt_delay=%f\n", s.delay);
    console_printf(id.final_line, final_freq);
    console_printf(id.init_line, initial_freq);
    console_printf("testfr=%f\n", s.center * hz);
    console_printf("startpoint=%i\n", startpoint);
    // The roll is corrected only for a file result with the panel's baseline option set.
    const std::vector<double> trace =
        optimal_solution_trace(*phased, s, file_result != 0 && correct_roll != 0);
    // An empty trace means the window falls outside the phased spectrum.
    if (trace.empty()) {
        console_noticef("The window %d .. %d lies outside the phased spectrum: the solution "
                        "cannot be drawn.\n",
                        startpoint, s.center + s.upper - 1);
        return UI_ERR_BAD_VALUE;
    }
    std::vector<double> x(trace.size());
    // x is 0, 1, 2, ..., so the trace is drawn against its index in the window, not against
    // frequency.
    std::iota(x.begin(), x.end(), 0.0);
    // Earlier plots are deleted, so only this solution stays on the graph.
    graph_delete_all_plots(panel, id.graph);
    return graph_plot_xy(panel, id.graph, x.data(), trace.data(), long(trace.size()), colour,
                         PLOT_THIN_LINE);
}

// Waits `seconds` while the interface stays alive (the final plot is painted and stays).
void wait_processing_events(double seconds)
{
    // Events are processed every 10 ms until the time is up, so the panel keeps repainting while
    // the final plot stays up.
    const double until = Timer() + seconds;
    while (Timer() < until) {
        ProcessSystemEvents();
        Delay(0.01);
    }
}

int refuse_no_entry()
{
    console_notice("Batch phase search: no phased spectrum is open; this file is skipped.\n");
    // The file is skipped with a status, not an error popup, so a batch can go on.
    return batch_phase_no_halves;
}

void set_results(int panel, const DisplayIds& id, double sweep, double delay_ms, double cterm,
                 int cterm_deg, double score)
{
    set_ctrl_val(panel, id.sweep, sweep);
    set_ctrl_val(panel, id.delay, delay_ms);
    set_ctrl_val(panel, id.cterm, cterm);
    set_ctrl_val(panel, id.cterm_deg, cterm_deg);
    set_ctrl_val(panel, id.score, score);
}

// The panel made ready for a run: stop requests cleared, the graph emptied, Display dimmed
// while the run lasts and the results zeroed.
void prepare_run(int panel, const DisplayIds& id)
{
    // Stop and cancel requests left by an earlier run are cleared so they cannot end this one.
    seek_stop = seek_cancel = 0;
    graph_delete_all_plots(panel, id.graph);
    set_ctrl_attr(panel, id.display, ATTR_DIMMED, 1);
    set_ctrl_val(panel, id.threads, thread_count);
    // All results are zeroed and the score set to -1 until a best arrives.
    set_results(panel, id, 0, 0, 0, 0, -1);
}

// The progress bar follows the rows, and the current delay and sweep start at the grid's
// lower corner.
void progress_hooks(BatchPhaseHooks& hooks, int panel, const DisplayIds& id, double lower_delay_ms,
                    double lower_sweep)
{
    hooks.process_events = [] { ProcessSystemEvents(); };
    // The bar's maximum is the grid's row count, so it fills as rows finish.
    hooks.started = [panel, id, lower_delay_ms, lower_sweep](int rows) {
        set_ctrl_val(panel, id.progress, 0);
        set_ctrl_attr(panel, id.progress, ATTR_MAX_VALUE, rows);
        set_ctrl_val(panel, id.curr_delay, lower_delay_ms);
        set_ctrl_val(panel, id.curr_sweep, lower_sweep);
    };
    // finished is the number of rows done so far.
    hooks.progress = [panel, id](int finished) { set_ctrl_val(panel, id.progress, finished); };
}

// What a run takes from the program's state rather than from its panel, and the hooks that
// show its progress. The phased entry to search, or null when no pair is open.
const ScanParams* begin_run(BatchPhaseSettings& s, BatchPhaseHooks& hooks, int panel,
                            const DisplayIds& id, double start_time, float mz_width, int debug,
                            double lower_sweep)
{
    // The m/z values, the thread count and the timing come from the program's globals, not from
    // the panel.
    s.mz_values = mz_values;
    s.mz_width = mz_width;
    s.debug = debug;
    s.slots = thread_count;
    s.start_time = start_time;
    s.panel_handle = panel;
    s.graph = id.graph;
    // The lower delay is the smaller of the two, so reversed limits still start at the grid's
    // lower corner.
    progress_hooks(hooks, panel, id, std::min(s.lower_delay_ms, s.upper_delay_ms), lower_sweep);
    // The settings are filled even when this returns null.
    return phased_entry();
}

// The second and third panels, which read the same ids.
int second_panel_search(int panel, double start_time, int use_fixed_ranges, int use_pairs,
                        float mz_width, int debug)
{
    // The wait cursor lasts until the function returns.
    WaitCursor wait;
    prepare_run(panel, second_ids);

    BatchPhaseSettings s;
    s.panel = BatchPanel::second;
    // The panel shows kHz; the settings take Hz.
    s.final_freq = ctrl_double(panel, BATCH_PS2_FINALFREQ) * 1000.0;
    s.initial_freq = ctrl_double(panel, BATCH_PS2_INITFREQ) * 1000.0;
    // The lower and upper sweep rates are derived from the two sweep times and the frequency span.
    sweep_rates_from_times(ctrl_double(panel, BATCH_PS2_LOSWEEPTIME),
                           ctrl_double(panel, BATCH_PS2_HISWEEPTIME), s.final_freq, s.initial_freq,
                           &s.lower_sweep, &s.upper_sweep);
    s.upper_delay_ms = ctrl_double(panel, BATCH_PS2_UPPERDELAY);
    s.lower_delay_ms = ctrl_double(panel, BATCH_PS2_LOWERDELAY);
    s.delay_points = ctrl_int(panel, BATCH_PS2_DELAYPTS);
    s.sweep_points = ctrl_int(panel, BATCH_PS2_SWEEPPTS);
    s.center = ctrl_int(panel, BATCH_PS2_CENTERPOINT);
    s.upper = ctrl_int(panel, BATCH_PS2_UPPER);
    s.lower = ctrl_int(panel, BATCH_PS2_LOWER);
    s.fit = ctrl_double(panel, BATCH_PS2_FIT);
    s.swap = ctrl_int(panel, BATCH_PS2_SWAP);
    s.init_constant = ctrl_int(panel, BATCH_PS2_INIT_C);
    s.visualize = ctrl_int(panel, BATCH_PS2_VISUALIZE);
    s.major_mode = ctrl_int(panel, BATCH_PS2_MODE);
    s.use_delayf = ctrl_int(panel, BATCH_PS2_USEDELAYF);
    // These panels have no score-mode control, so abundance scoring is fixed.
    s.score_mode = score_abundance;
    // Fixed-width ranges take precedence when both options are set.
    s.ranges = use_fixed_ranges ? BatchRanges::fixed_width
               : use_pairs      ? BatchRanges::pairs
                                : BatchRanges::none;
    s.mz_pairs = mz_pairs;
    BatchPhaseHooks hooks;
    const ScanParams* phased =
        begin_run(s, hooks, panel, second_ids, start_time, mz_width, debug, s.lower_sweep);
    if (!phased)
        return refuse_no_entry();
    // Each new best is written to the controls first, because the blue plot that follows reads its
    // solution back from them.
    hooks.new_best = [panel, debug](const PhaseScore& best) {
        set_results(panel, second_ids, best.opt_sweep, best.opt_delay * 1000.0, best.cterm,
                    best.cterm_deg, best.pos_sum);
        DisplayOptimalSolution2(panel, kSolutionBlue, 0, debug);
    };
    BatchPhaseResult r;
    const int status = run_batch_phase_search(*phased, s, hooks, &r);
    if (status != batch_phase_done)
        return status;
    if (s.visualize)
        DisplayOptimalSolution2(panel, kSolutionMagenta, 0, debug);
    // Without a solution the controls get marker values: delay -1 ms, constant -360 and score -1.
    if (r.found)
        set_results(panel, second_ids, r.best.opt_sweep, r.best.opt_delay * 1000.0, r.best.cterm,
                    r.best.cterm_deg, r.best.pos_sum);
    else
        set_results(panel, second_ids, 0, -1, -360, 0, -1);
    // The beep ends only a run that completed.
    Beep();
    return batch_phase_done;
}

}  // namespace

int DisplayOptimalSolution(int panel, int colour, int file_result, int debug)
{
    return display_solution(panel, first_ids, colour, file_result, debug);
}

int DisplayOptimalSolution2(int panel, int colour, int file_result, int debug)
{
    return display_solution(panel, second_ids, colour, file_result, debug);
}

// The third panel reads the second panel's ids, which the static_assert above holds equal.
int DisplayOptimalSolution3(int panel, int colour, int file_result, int debug)
{
    return display_solution(panel, second_ids, colour, file_result, debug);
}

// The first panel's search: sweep limits are read directly and the score mode comes from its own
// control.
int BatchOptimizeThreeParallel2(int panel, double start_time, int use_ranges, float mz_width,
                                int debug)
{
    WaitCursor wait;
    prepare_run(panel, first_ids);

    BatchPhaseSettings s;
    s.panel = BatchPanel::first;
    s.upper_sweep = ctrl_double(panel, BATCH_PS_UPPERSWEEP);
    s.lower_sweep = ctrl_double(panel, BATCH_PS_LOWERSWEEP);
    s.upper_delay_ms = ctrl_double(panel, BATCH_PS_UPPERDELAY);
    s.lower_delay_ms = ctrl_double(panel, BATCH_PS_LOWERDELAY);
    s.delay_points = ctrl_int(panel, BATCH_PS_DELAYPTS);
    s.sweep_points = ctrl_int(panel, BATCH_PS_SWEEPPTS);
    s.center = ctrl_int(panel, BATCH_PS_CENTERPOINT);
    s.upper = ctrl_int(panel, BATCH_PS_UPPER);
    s.lower = ctrl_int(panel, BATCH_PS_LOWER);
    s.fit = ctrl_double(panel, BATCH_PS_FIT);
    s.swap = ctrl_int(panel, BATCH_PS_SWAP);
    s.final_freq = ctrl_double(panel, BATCH_PS_FINALFREQ);
    s.initial_freq = ctrl_double(panel, BATCH_PS_INITFREQ);
    s.init_constant = ctrl_int(panel, BATCH_PS_INIT_C);
    s.visualize = ctrl_int(panel, BATCH_PS_VISUALIZE);
    s.major_mode = ctrl_int(panel, BATCH_PS_MODE);
    s.score_mode = ctrl_int(panel, BATCH_PS_SCOREMODE);
    s.use_delayf = ctrl_int(panel, BATCH_PS_USEDELAYF);
    s.ranges = use_ranges ? BatchRanges::fixed_width : BatchRanges::none;
    BatchPhaseHooks hooks;
    // The current sweep starts at the smaller of the two limits.
    const ScanParams* phased = begin_run(s, hooks, panel, first_ids, start_time, mz_width, debug,
                                         std::min(s.lower_sweep, s.upper_sweep));
    if (!phased)
        return refuse_no_entry();
    // Records whether the most recent in-progress plot was drawn (a positive plot result).
    bool in_progress_plot = false;
    // Captured by reference, which holds because the hook is used only inside
    // run_batch_phase_search below.
    hooks.new_best = [&](const PhaseScore& best) {
        set_results(panel, first_ids, best.opt_sweep, best.opt_delay * 1000.0, best.cterm,
                    best.cterm_deg, best.bestscore);
        in_progress_plot = DisplayOptimalSolution(panel, kSolutionRed, 0, debug) > 0;
    };
    BatchPhaseResult r;
    const int status = run_batch_phase_search(*phased, s, hooks, &r);
    if (status != batch_phase_done)
        return status;
    // Unlike the second panel, the result is written back without checking whether one was found.
    set_results(panel, first_ids, r.best.opt_sweep, r.best.opt_delay * 1000.0, r.best.cterm,
                r.best.cterm_deg, r.best.bestscore);
    if (s.visualize) {
        // The in-progress plot is cleared before the final magenta one.
        if (in_progress_plot)
            graph_delete_all_plots(panel, BATCH_PS_GRAPH);
        DisplayOptimalSolution(panel, kSolutionMagenta, 0, debug);
        // The final plot stays up for batch_final_wait seconds while events are still processed.
        wait_processing_events(batch_final_wait);
    }
    Beep();
    return batch_phase_done;
}

int BatchOptimize2ThreeParallel2(int panel, double start_time, int use_fixed_ranges, int use_pairs,
                                 float mz_width, int debug)
{
    return second_panel_search(panel, start_time, use_fixed_ranges, use_pairs, mz_width, debug);
}

// The third panel runs through the same code as the second.
int BatchOptimize3ThreeParallel2(int panel, double start_time, int use_fixed_ranges, int use_pairs,
                                 float mz_width, int debug)
{
    return second_panel_search(panel, start_time, use_fixed_ranges, use_pairs, mz_width, debug);
}
