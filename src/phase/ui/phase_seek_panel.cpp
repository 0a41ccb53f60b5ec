/*
 * Runs the Phase Seeker panel, a grid search over sweep rate and delay that scores how well a
 * chirp phase model fits a window of the phased spectrum's real and imaginary halves. Opening it
 * through a hand-over switch seeds the ranges from the phased entry's excitation. Go records the
 * searched entry and file, keeps a WindowSearchRun alive for the search, and supplies hooks that
 * update progress, current values and live plots. Display and Save act only on that recorded entry
 * while it is still open with the same path, and read the optimum back from the panel's controls.
 * The refuse_* functions let other commands check for a busy window search or batch search.
 */
#include "phase/ui/phase_seek_panel.h"

#include "datafiles/datafiles_state.h"
#include "panels/phase_optimize.h"
#include "panels/phaseseek.h"
#include "phase/excite_script.h"
#include "phase/phase_coeff_file.h"
#include "phase/phase_search.h"
#include "phase/phase_state.h"
#include "phase/phasing_run.h"
#include "phase/ui/phase_optimize_panel.h"
#include "phase/ui/phase_panel.h"
#include "platform/base/colours.h"
#include "platform/base/console.h"
#include "platform/base/workers.h"
#include "platform/ui/beep.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/graph.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/ui.h"
#include "shell/spectrum_table.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

int phaseseek_panel = 0;

namespace {

constexpr const char* kTitle = "Phase Seeker";

// The entry and file of the last search, which Display and Save work on whatever pair is
// current by then, and whether that search found a result.
int seek_entry = -1;
std::string seek_path;
bool seek_found = false;

void dim(int panel, int control, bool dimmed)
{
    set_ctrl_attr(panel, control, ATTR_DIMMED, dimmed ? 1 : 0);
}

// Reports are quiet while an UnattendedPhasing guard is alive.
void tell(const std::string& text) { phasing_report(phasing_unattended(), kTitle, text); }

// The seeker opens on the phased entry's own chirp: its stored phase block when the file has
// one, else its script. The sweep and delay spans the panel holds are kept, centred on it, and
// the window covers the excited band of the spectrum.
void fill_from_excitation(int panel)
{
    if (!record_in_use(phased_data))
        return;
    const ScanParams& sp = panels[phased_data].spectrum;
    double final_freq = -1, initial_freq = -1, rate = 0, delay = 0, detect_bw = 0;
    // A stored phase block is preferred over the script. If the script cannot be read (a negative
    // return), the panel is left unchanged.
    if (sp.phase_params) {
        final_freq = sp.final_freq;
        initial_freq = sp.init_freq;
        rate = sp.sweep_rate;
        delay = sp.delay;
    } else if (GetExciteTime(sp, &final_freq, &initial_freq, &rate, &delay, &detect_bw, 1) < 0) {
        return;
    }
    // Both frequencies and the rate's magnitude must be positive and finite, and the delay must be
    // finite, or nothing is written.
    const auto usable = [](double v) { return std::isfinite(v) && v > 0; };
    if (!usable(final_freq) || !usable(initial_freq) || !usable(std::fabs(rate)) ||
        !std::isfinite(delay))
        return;
    // The current spans are kept and recentred. E.g. a sweep span of 90 to 110 with rate 250
    // becomes 240 to 260; a delay of 0.002 s with a 0.4 span becomes 1.8 to 2.2 ms.
    const double rate_span = std::fabs(ctrl_double(panel, PHASESEEK_UPPERSWEEP) -
                                       ctrl_double(panel, PHASESEEK_LOWERSWEEP));
    const double delay_span = std::fabs(ctrl_double(panel, PHASESEEK_UPPERDELAY) -
                                        ctrl_double(panel, PHASESEEK_LOWERDELAY));
    const double r = std::fabs(rate);
    set_ctrl_val(panel, PHASESEEK_LOWERSWEEP, r - 0.5 * rate_span);
    set_ctrl_val(panel, PHASESEEK_UPPERSWEEP, r + 0.5 * rate_span);
    set_ctrl_val(panel, PHASESEEK_LOWERDELAY, 1000.0 * delay - 0.5 * delay_span);
    set_ctrl_val(panel, PHASESEEK_UPPERDELAY, 1000.0 * delay + 0.5 * delay_span);
    set_ctrl_val(panel, PHASESEEK_INITFREQ, initial_freq);
    set_ctrl_val(panel, PHASESEEK_FINALFREQ, final_freq);
    // The window needs the spectrum's points; a transient not yet phased keeps the panel's.
    if (sp.domain == domain_transient || sp.points <= 0 || !(sp.bandwidth > 0))
        return;
    // df is bandwidth per point; the band's edges are rounded outwards to points and clamped into
    // the spectrum. E.g. bandwidth 1,000,000 over 1000 points gives df 1000, and frequencies
    // 50,500 and 200,200 give low 50, high 201, centre 125, lower spread 75 and upper spread 76.
    const double df = sp.bandwidth / sp.points;
    const double last = sp.points - 1;
    const int low = int(std::clamp(std::floor(std::min(final_freq, initial_freq) / df), 0.0, last));
    const int high = int(std::clamp(std::ceil(std::max(final_freq, initial_freq) / df), 0.0, last));
    const int centre = low + (high - low) / 2;
    set_ctrl_val(panel, PHASESEEK_CENTERPOINT, centre);
    set_ctrl_val(panel, PHASESEEK_LOWER, centre - low);
    set_ctrl_val(panel, PHASESEEK_UPPER, high - centre);
}

SeekSettings read_settings(int panel)
{
    // Delays are read in ms, as the panel shows them; the two switches become bools.
    SeekSettings s;
    s.lower_sweep = ctrl_double(panel, PHASESEEK_LOWERSWEEP);
    s.upper_sweep = ctrl_double(panel, PHASESEEK_UPPERSWEEP);
    s.sweep_points = ctrl_int(panel, PHASESEEK_SWEEPPTS);
    s.lower_delay_ms = ctrl_double(panel, PHASESEEK_LOWERDELAY);
    s.upper_delay_ms = ctrl_double(panel, PHASESEEK_UPPERDELAY);
    s.delay_points = ctrl_int(panel, PHASESEEK_DELAYPTS);
    s.center = ctrl_int(panel, PHASESEEK_CENTERPOINT);
    s.upper = ctrl_int(panel, PHASESEEK_UPPER);
    s.lower = ctrl_int(panel, PHASESEEK_LOWER);
    s.initial_freq = ctrl_double(panel, PHASESEEK_INITFREQ);
    s.final_freq = ctrl_double(panel, PHASESEEK_FINALFREQ);
    s.fit = ctrl_double(panel, PHASESEEK_FIT);
    s.initial_constant = ctrl_double(panel, PHASESEEK_INIT_C);
    s.iterate_constant = ctrl_int(panel, PHASESEEK_ITERATE_C) != 0;
    s.visualize = ctrl_int(panel, PHASESEEK_VISUALIZE) != 0;
    return s;
}

// The phased spectrum a new search works on, with halves and the window inside them; null
// after a message.
ScanParams* searchable_entry(const SeekSettings& s, PointWindow& window)
{
    if (!record_in_use(phased_data)) {
        tell("There is no phased spectrum: open a phasing pair and phase it first.");
        return nullptr;
    }
    ScanParams& sp = panels[phased_data].spectrum;
    // halves_points gives the count of the real and imaginary halves; a count of zero or a
    // non-positive bandwidth means the spectrum is not phased yet.
    const int count = halves_points(sp);
    if (count == 0 || !(sp.bandwidth > 0)) {
        tell("The phased spectrum holds no real and imaginary halves: phase it first.");
        return nullptr;
    }
    // seek_window builds the window from the centre and spreads, and an empty result is refused
    // with the point count in the message.
    window = seek_window(s, count);
    if (window.empty()) {
        tell("The window from Center Point - Lower Spread to Center Point + Upper Spread must "
             "lie inside the phased spectrum's " +
             std::to_string(count) + " points.");
        return nullptr;
    }
    return &sp;
}

// The spectrum of the last search while it is still open as it was; null after a message.
ScanParams* searched_entry()
{
    if (!seek_found) {
        tell("There is no optimum yet: run a search with Go first.");
        return nullptr;
    }
    // The path comparison tells the searched file apart from another one loaded later into the
    // same slot.
    if (!record_in_use(seek_entry) || panels[seek_entry].spectrum.path != seek_path) {
        tell("The spectrum of the last search has been closed: run the search again.");
        return nullptr;
    }
    return &panels[seek_entry].spectrum;
}

// One x value per point, running from start to start+count-1; a negative count gives an empty
// vector.
std::vector<double> point_axis(int start, int count)
{
    std::vector<double> x(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        x[static_cast<std::size_t>(i)] = start + i;
    return x;
}

void set_results(int panel, double sweep, double delay_ms, double cterm, double deg, double score)
{
    set_ctrl_val(panel, PHASESEEK_OPTSWEEP, sweep);
    set_ctrl_val(panel, PHASESEEK_OPTDELAY, delay_ms);
    set_ctrl_val(panel, PHASESEEK_OPTCTERM, cterm);
    set_ctrl_val(panel, PHASESEEK_OPTCTERM_2, deg);
    set_ctrl_val(panel, PHASESEEK_MAXSCORE, score);
}

void go(int panel)
{
    // Refused while any window search or the batch search runs, before anything on the panel
    // changes.
    if (refuse_window_search_start())
        return;
    const SeekSettings s = read_settings(panel);
    PointWindow window;
    ScanParams* sp = searchable_entry(s, window);
    if (!sp)
        return;
    const int entry = phased_data;
    WindowSearchRun running(window_search_seek, entry);

    WaitCursor wait;
    // The stop flags are cleared, Save and Display dimmed and Stop enabled; the results show zeros
    // with score -1.
    seek_stop = seek_cancel = 0;
    graph_delete_all_plots(panel, PHASESEEK_GRAPH);
    dim(panel, PHASESEEK_SAVE, true);
    dim(panel, PHASESEEK_DISPLAY, true);
    set_ctrl_val(panel, PHASESEEK_STOP, 0);
    dim(panel, PHASESEEK_STOP, false);
    set_results(panel, 0, 0, 0, 0, -1);
    // The entry and path are recorded before the run, so a halted search still names them;
    // seek_found becomes true only from the result.
    seek_found = false;
    seek_entry = entry;
    seek_path = sp->path;

    const double df = sp->bandwidth / sp->points;
    console_printf("hzppt=%f\n", df);
    const SeekGrid grid = seek_grid(s);
    // The progress maximum is the number of grid cells, e.g. 21 rates by 11 delays gives 231.
    set_ctrl_attr(panel, PHASESEEK_PROGRESS, ATTR_MAX_VALUE, grid.rates * grid.delays);
    set_ctrl_val(panel, PHASESEEK_PROGRESS, 0);
    // The window is copied out of the spectrum once, and every plot's x axis starts at its first
    // point.
    const PhaseWindow w = copy_phase_window(*sp, window.start, window.end);
    const std::vector<double> x = point_axis(w.start, w.size());
    const long n = static_cast<long>(x.size());

    // With PLOTPHASE on, no search runs: the model (red) and cumulative (blue) curves for the
    // panel's settings are plotted, and seek_found stays false.
    if (ctrl_int(panel, PHASESEEK_PLOTPHASE)) {
        const SeekComparison c = seek_comparison(*sp, s);
        graph_delete_all_plots(panel, PHASESEEK_GRAPH);
        if (!c.model.empty()) {
            graph_plot_xy(panel, PHASESEEK_GRAPH, x.data(), c.model.data(), n, kRed);
            graph_plot_xy(panel, PHASESEEK_GRAPH, x.data(), c.cumulative.data(), n, kBlue);
        }
    } else {
        int trial_plot = -1;
        int best_plot = -1;
        SeekHooks hooks;
        hooks.delay_row = [&](double t) { set_ctrl_val(panel, PHASESEEK_CURRDELAY, t * 1000.0); };
        hooks.cell_start = [&](double rate) { set_ctrl_val(panel, PHASESEEK_CURRSWEEP, rate); };
        // Each trial's absorption replaces the previous red plot. A new best updates the results;
        // when the constant is not iterated, the degree shown stays what the panel held, and only
        // an iterated constant redraws the blue best plot.
        hooks.trial = [&](const SeekTrial& t) {
            if (!s.iterate_constant)
                set_ctrl_val(panel, PHASESEEK_CURRSCORE, t.score);
            if (t.absorption) {
                if (trial_plot > 0)
                    graph_delete_plot(panel, PHASESEEK_GRAPH, trial_plot);
                trial_plot = graph_plot_xy(panel, PHASESEEK_GRAPH, x.data(), t.absorption, n, kRed);
            }
            if (!t.new_best)
                return;
            set_results(panel, t.rate, t.delay_s * 1000.0, t.angle,
                        s.iterate_constant ? t.degree : ctrl_double(panel, PHASESEEK_OPTCTERM_2),
                        t.score);
            if (s.iterate_constant && t.absorption) {
                if (best_plot > 0)
                    graph_delete_plot(panel, PHASESEEK_GRAPH, best_plot);
                best_plot = graph_plot_xy(panel, PHASESEEK_GRAPH, x.data(), t.absorption, n, kBlue);
            }
        };
        // When the stages finish, the last score is shown and the red trial plot is removed, so
        // the next trial starts a fresh one.
        hooks.stages_done = [&](double last) {
            set_ctrl_val(panel, PHASESEEK_CURRSCORE, last);
            ProcessSystemEvents();
            if (trial_plot > 0)
                graph_delete_plot(panel, PHASESEEK_GRAPH, trial_plot);
            trial_plot = -1;
        };
        // Returning true ends the search. ProcessSystemEvents here is where Halt and Cancel
        // presses get handled and set the flags.
        hooks.cell_done = [&](int cells) {
            set_ctrl_val(panel, PHASESEEK_PROGRESS, cells);
            ProcessSystemEvents();
            return seek_stop != 0 || seek_cancel != 0;
        };
        const SeekResult r = run_phase_seek(w, df, s, hooks);
        seek_found = r.found;
    }
    // Stop is dimmed and Display enabled even when nothing was found; Display then refuses through
    // searched_entry.
    set_ctrl_val(panel, PHASESEEK_STOP, 0);
    dim(panel, PHASESEEK_STOP, true);
    dim(panel, PHASESEEK_DISPLAY, false);
    Beep();
}

// The spectrum whose optimum is shown or saved: none while a search runs (after the message).
ScanParams* optimum_entry() { return refuse_window_search_start() ? nullptr : searched_entry(); }

void display_optimum(int panel)
{
    ScanParams* sp = optimum_entry();
    if (!sp)
        return;
    SeekSettings s = read_settings(panel);
    // The optimum is read from the controls, not from the search, so hand-edited values are
    // displayed too; the delay goes from ms to s.
    const double rate = ctrl_double(panel, PHASESEEK_OPTSWEEP);
    const double delay = ctrl_double(panel, PHASESEEK_OPTDELAY) / 1000.0;
    const double cterm = ctrl_double(panel, PHASESEEK_OPTCTERM);
    set_ctrl_val(panel, PHASESEEK_PROGRESS, 0);
    const int count = halves_points(*sp);
    // The window is rebuilt from the current settings, which may differ from those the search
    // used.
    const PointWindow window = seek_window(s, count);
    if (window.empty() || !(sp->bandwidth > 0)) {
        tell("The window from Center Point - Lower Spread to Center Point + Upper Spread must "
             "lie inside the phased spectrum's " +
             std::to_string(count) + " points.");
        return;
    }
    const double df = sp->bandwidth / sp->points;
    console_printf("hzppt=%f\n", df);
    const PhaseWindow w = copy_phase_window(*sp, window.start, window.end);
    std::vector<double> model(static_cast<std::size_t>(w.size()));
    seek_model_phase(df, w.start, w.size(), rate, delay, s, model.data());
    console_printf("opt_sweep=%f\n", rate);
    console_printf("opt_delay=%f\n", delay);
    console_printf("1.finalfreq=%f\n", s.final_freq);
    console_printf("1.initfreq=%f\n", s.initial_freq);
    console_printf("testfr=%f\n", s.center * df);
    console_printf("startpoint=%i\n", window.start);
    std::vector<double> a(model.size());
    // The limit passed is fit times the window's largest magnitude, e.g. fit 0.1 with a maximum of
    // 5000 gives 500.
    seek_score(w, model.data(), cterm, s.fit * w.max_magnitude, a.data());
    graph_delete_all_plots(panel, PHASESEEK_GRAPH);
    const std::vector<double> x = point_axis(w.start, w.size());
    graph_plot_xy(panel, PHASESEEK_GRAPH, x.data(), a.data(), static_cast<long>(x.size()), kRed);
    // Save is enabled only after an optimum has been displayed.
    dim(panel, PHASESEEK_SAVE, false);
}

void save(int panel)
{
    ScanParams* sp = optimum_entry();
    if (!sp)
        return;
    WaitCursor wait;
    dim(panel, PHASESEEK_SAVE, true);
    PhaseCoefficients c;
    c.sweep_rate = ctrl_double(panel, PHASESEEK_OPTSWEEP);
    c.delay = ctrl_double(panel, PHASESEEK_OPTDELAY) / 1000.0;
    c.opt_constant = ctrl_double(panel, PHASESEEK_OPTCTERM);
    // Every coefficient comes from the panel's controls, so the saved values are the ones the
    // panel shows.
    c.final_freq = ctrl_double(panel, PHASESEEK_FINALFREQ);
    c.initial_freq = ctrl_double(panel, PHASESEEK_INITFREQ);
    // The model added only the whole part of the constant; a later read adds the stored value
    // as it is.
    c.initial_constant = seek_constant_term(ctrl_double(panel, PHASESEEK_INIT_C));
    c.use_delay_f = 0;
    const DataRecord* cur = current_record();
    // The detection bandwidth comes from the current record when there is one, else from the
    // searched spectrum.
    c.detection_bw = cur ? cur->spectrum.bandwidth : sp->bandwidth;
    // Written beside the data file with .phd appended, e.g. run.dat gives run.dat.phd.
    std::string destination = sp->path + ".phd";
    Save_TAVIX_Phase_Coeff(sp->path, destination, c, 0);
    Beep();
}

void halt(int panel)
{
    // Sets both flags, which the cell_done hook reads at the next cell. Save is enabled only for a
    // TAVIX entry: the searched one if still in use, else the phased one.
    seek_stop = seek_cancel = 1;
    dim(panel, PHASESEEK_DISPLAY, false);
    const int entry = record_in_use(seek_entry) ? seek_entry : phased_data;
    if (record_in_use(entry) && panels[entry].spectrum.source_kind == source_tavix)
        dim(panel, PHASESEEK_SAVE, false);
}

}  // namespace

int phaseseek_panel_handle()
{
    return phaseseek_panel = std::max(0, panel_handle("phaseseek.uir", PHASESEEK));
}

bool refuse_window_search_start()
{
    // Two kinds of busy are refused: a window search in a panel (the seeker or the m/z
    // optimisation), or the batch queue, also recognised by the name of the thread slots' holder.
    if (window_search_running != window_search_none) {
        tell(window_search_running == window_search_seek
                 ? "The phase seeker is searching: wait for it to end, or Halt it, first."
                 : "The m/z-window phase optimisation is running: wait for it to end first.");
        return true;
    }
    if (batch_queue_running || thread_slots_holder() == "batch phase search") {
        tell("The batch phase seeker is searching: wait for it to end, or Break it, first.");
        return true;
    }
    return false;
}

bool refuse_close_of_searched_entry(int entry)
{
    // Only the entry under search is protected; other entries can be closed.
    if (window_search_running == window_search_none || entry != window_search_entry)
        return false;
    tell("A phase search is working on this spectrum: wait for it to end (or Halt the phase "
         "seeker) before closing it.");
    return true;
}

bool refuse_phasing_load()
{
    // Any running window search blocks a load, whichever entry it works on.
    if (window_search_running == window_search_none)
        return false;
    tell("A phase search is working on the phased spectrum: wait for it to end (or Halt the "
         "phase seeker) before loading another pair.");
    return true;
}

int PhaseSeek_callback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case PHASESEEK_GO: go(panel); break;
    case PHASESEEK_STOP: halt(panel); break;
    case PHASESEEK_DISPLAY: display_optimum(panel); break;
    case PHASESEEK_SAVE: save(panel); break;
    // Cancel hides the panel and stops any search, leaving Display enabled and Save dimmed.
    case PHASESEEK_CANCEL:
        hide_panel(panel);
        dim(panel, PHASESEEK_SAVE, true);
        seek_stop = seek_cancel = 1;
        dim(panel, PHASESEEK_DISPLAY, false);
        break;
    default: break;
    }
    return 0;
}

int PhaseSeekGo_callback(int panel, int control, int event, void*, int, int)
{
    if (!hand_over_switch(panel, control, event))
        return 0;
    const int seek = phaseseek_panel_handle();
    // A search in progress keeps its results and ranges; otherwise the panel is reset and seeded
    // from the excitation before it is shown.
    if (window_search_running != window_search_seek) {
        set_ctrl_val(seek, PHASESEEK_PROGRESS, 0);
        set_results(seek, 0, 0, 0, 0, 0);
        seek_found = false;
        fill_from_excitation(seek);
    }
    display_panel(seek);
    return 0;
}

void register_phase_seek_callbacks()
{
    register_ctrl_callback("PhaseSeek_callback", PhaseSeek_callback);
    register_ctrl_callback("PhaseSeekGo_callback", PhaseSeekGo_callback);
}
