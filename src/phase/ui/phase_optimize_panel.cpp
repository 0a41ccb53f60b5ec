/*
 * Runs the peak phase optimisation panel PHASEOPT, its manual-excite panel MEXCITE and the TALK
 * picture panel. A scan tries a range of angles either at one frequency, at each peak from the
 * peak-list hook, or over an m/z window, where the best angle added to a first-order delay phase
 * fills the phased entry's per-point phase array. Apply then applies that array, optionally
 * re-processes the transient as the PHASE panel says, corrects the baseline roll and redraws. The
 * code shares the global phased_data and the panel handles, and GRAPH2HAN keeps the handle of the
 * plot that the CSV export reads. The angle fields must be converted by UpdateSinglePhase_Callback
 * before a scan, and Apply is enabled only after a batch.
 */
#include "phase/ui/phase_optimize_panel.h"

#include "datafiles/array_utils.h"
#include "datafiles/conversions.h"
#include "datafiles/datafiles_state.h"
#include "panels/phase_optimize.h"
#include "phase/manual_phase.h"
#include "phase/peak_phase.h"
#include "phase/phase_arrays.h"
#include "phase/phase_search.h"
#include "phase/phased_transform.h"
#include "phase/roll_correction.h"
#include "phase/ui/phase_panel.h"
#include "phase/ui/phase_seek_panel.h"
#include "platform/base/colours.h"
#include "platform/base/console.h"
#include "platform/base/files.h"
#include "platform/base/popups.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/graph.h"
#include "platform/ui/graph_popup.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/stdio_window.h"
#include "platform/ui/ui.h"
#include "process/apodization.h"
#include "process/process_chain.h"
#include "shell/graph_windows.h"
#include "shell/spectrum_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

// Set by the *_panel_handle functions each time they are called; 0 means not loaded.
int phaseopt_panel = 0;
int mexcite_panel = 0;
int talk_panel = 0;

namespace {

constexpr const char* kTitle = "Peak Phase Optimization";

void dim(int panel, int control, bool dimmed)
{
    // The bools become the 1 or 0 values of the attribute.
    set_ctrl_attr(panel, control, ATTR_DIMMED, dimmed ? 1 : 0);
}
void show(int panel, int control, bool visible)
{
    set_ctrl_attr(panel, control, ATTR_VISIBLE, visible ? 1 : 0);
}

ScanParams* phased_record()
{
    // Returns null once the phased entry has been closed, so every caller checks for it.
    return record_in_use(phased_data) ? &panels[phased_data].spectrum : nullptr;
}

AngleScan read_scan(int panel)
{
    // The scan in radians: start, step, number of steps, all read from the fields that
    // UpdateSinglePhase_Callback keeps in step.
    return {ctrl_double(panel, PHASEOPT_INITIALPHASE_R), ctrl_double(panel, PHASEOPT_DELTAPHASE),
            ctrl_int(panel, PHASEOPT_NUMSTEPS)};
}

void tell(const std::string& text) { phasing_report(phasing_unattended(), kTitle, text); }

// The phased entry's halves, or false after a message.
bool has_halves(const ScanParams* phased)
{
    // Needs transform halves and a positive bandwidth; otherwise the user is told, and a null
    // pointer is handled the same way.
    if (phased && halves_points(*phased) > 0 && phased->bandwidth > 0)
        return true;
    tell("The phased spectrum holds no real and imaginary halves: phase it first.");
    return false;
}

std::vector<double> point_axis(int start, int count)
{
    // Point indices start, start+1, … as doubles; a negative count gives an empty axis.
    std::vector<double> x(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        x[static_cast<std::size_t>(i)] = start + i;
    return x;
}

// The m/z-window run's result fields.
void set_mz_results(int panel, double best, double score, double slope)
{
    // The results of an m/z-window run are undimmed and filled here; the slope field is only
    // written by this run.
    for (int c : {PHASEOPT_REFINE, PHASEOPT_BESTPHASE, PHASEOPT_MAXABUN, PHASEOPT_SLOPE})
        dim(panel, c, false);
    set_ctrl_val(panel, PHASEOPT_BESTPHASE, best);
    set_ctrl_val(panel, PHASEOPT_MAXABUN, score);
    set_ctrl_val(panel, PHASEOPT_SLOPE, slope);
}

// PHASE panel's reprocessing of the applied phase (its Apodize First off): the transient back
// from the halves, windowed, zero-filled and transformed as PHASE says. False after a message.
bool reprocess(ScanParams& phased, ScanParams* partner)
{
    const PhasingRunSettings s = read_phase_panel(phase_panel_handle(), 1);
    // Process mode 3 is refused before anything is changed, so the phased entry is left as it was.
    if (s.process_mode == 3) {
        // The division's work buffers exist only inside an automatic run.
        tell("The applied phase cannot be reprocessed by complex division: run the phasing "
             "again from the phasing panel instead.");
        return false;
    }
    {
        // Shows the frequency data from index 1 on, against x = 1, 2, …, before the inverse
        // transform.
        std::vector<double> x(phased.data.size() > 1 ? phased.data.size() - 1 : 0);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<double>(i + 1);
        if (!x.empty())
            xy_graph_popup("Check Phasing", x.data(), phased.data.data() + 1,
                           static_cast<long>(x.size()));
    }
    // A failed inverse transform stops here, so no windowing, zero-filling or transform follows.
    if (InvFourier_Transform_Phased(&phased) != 0)
        return false;
    {
        std::vector<double> x(phased.data.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<double>(i);
        if (!x.empty())
            xy_graph_popup("Time 2?", x.data(), phased.data.data(), static_cast<long>(x.size()));
    }
    // The current entry's transform halves are emptied, since the transient no longer matches
    // them.
    if (DataRecord* cur = current_record()) {
        cur->spectrum.real.clear();
        cur->spectrum.imag.clear();
    }
    switch (s.apodization) {
    case 0: console_printf("No Apod\n"); break;
    // Mode 2 or 3, or zero DC, uses the half window of type 1; otherwise a full Hann window covers
    // the data, limited to the point count.
    case 1:
        if (s.process_mode == 2 || s.process_mode == 3 || s.zero_dc) {
            HalfApod(&phased, 1, 0, &phased);
            if (partner)
                HalfApod(partner, 1, 0, &phased);
        } else {
            apply_window(phased.data.data(),
                         std::min(phased.data.size(), std::size_t(std::max(phased.points, 0))),
                         apod_hann);
        }
        break;
    default:
        HalfApod(&phased, s.apodization, s.apod_after_excite, &phased);
        if (partner)
            HalfApod(partner, s.apodization, s.apod_after_excite, &phased);
        // The message names Half Hamming only for 2; any other value above 1 prints
        // Blackman-Harris.
        console_printf(s.apodization == 2 ? "Half Hamming Apod\n" : "Half Blackman-Harris\n");
        break;
    }
    // Both entries are zero-filled by the same count, so their lengths stay matched.
    if (s.zero_fills > 0) {
        Zerofill(&phased, s.zero_fills);
        if (partner)
            Zerofill(partner, s.zero_fills);
    }
    switch (s.process_mode) {
    // Mode 1 is a plain transform of both entries, and the phased window's axis is switched to
    // frequency.
    case 1:
        Fourier_Transform(&phased);
        phased.domain = domain_frequency;
        if (partner) {
            Fourier_Transform(partner);
            partner->domain = domain_frequency;
        }
        if (record_in_use(phased_data))
            panels[phased_data].axis_mode = AXIS_FREQUENCY;
        break;
    case 2: {
        console_printf("entering Fourier_transform_phased1\n");
        const int n = phased.points;
        // Mode 2 does a phased transform, then rebuilds the data as `points` values copied from
        // the real half, filling the partner from the imaginary half.
        if (Fourier_Transform_Phased(&phased, 0) != 0)
            return false;
        const std::size_t half = static_cast<std::size_t>(std::max(phased.points, 0));
        phased.data.assign(half, 0.0f);
        phased.domain = domain_frequency;
        console_printf("Numpoints23 = %i\n", n);
        for (std::size_t i = 0; i < half && i < phased.real.size(); ++i)
            phased.data[i] = phased.real[i];
        if (partner) {
            partner->domain = domain_frequency;
            if (partner->data.size() < half)
                partner->data.resize(half);
            for (std::size_t i = 0; i < half && i < phased.imag.size(); ++i)
                partner->data[i] = phased.imag[i];
        }
        break;
    }
    case 4:
        // Mode 4 runs only with a partner and a positive bandwidth, passing the sampling interval
        // 1/bandwidth.
        if (partner && phased.bandwidth > 0) {
            TryNIAA(&phased, partner, phased.points, 1.0 / phased.bandwidth);
            phased.domain = domain_frequency;
        }
        break;
    default: break;
    }
    return true;
}

void apply_phase(int panel, bool close_after)
{
    WaitCursor wait;
    console_printf("phased_data = %i\n", phased_data);
    ScanParams* phased = phased_record();
    const int partner_entry = phasing_partner();
    ScanParams* partner = partner_entry >= 0 ? &panels[partner_entry].spectrum : nullptr;
    // apply_point_phase returning false means there is no per-point phase yet, which a batch run
    // provides.
    if (!phased || !apply_point_phase(*phased, partner)) {
        tell("There is no per-point phase to apply: run a batch calculation on the phased "
             "spectrum first.");
        return;
    }
    // Bin width in Hz per point, 0 for an empty spectrum.
    const double bin_width = phased->points > 0 ? phased->bandwidth / phased->points : 0;

    // Re-processing runs only when the PHASE panel's Apodize First is off; a failure returns
    // before the roll correction and the redraw.
    if (!read_phase_panel(phase_panel_handle(), 1).apodize_first && !reprocess(*phased, partner))
        return;

    // The roll-correction limits default to the global start and end points; without Manual Excite
    // they come from the m/z fields instead.
    int g = phase_startpoint;
    int h = phase_endpoint;
    if (!ctrl_int(panel, PHASEOPT_MANEXCITE)) {
        const DataRecord* cur = current_record();
        const ScanParams& cal = cur ? cur->spectrum : *phased;
        // Higher m/z lies at a lower point, so the start m/z gives the upper limit h and the end
        // m/z the lower limit g; the calibration comes from the current entry, or else from the
        // phased one.
        h = static_cast<int>(std::floor(One_mass_topt(ctrl_int(panel, PHASEOPT_BEGINMZ), cal)));
        g = static_cast<int>(std::floor(One_mass_topt(ctrl_int(panel, PHASEOPT_ENDMZ), cal)));
    }
    // The corrected length is the smaller of the data size and the point count.
    const int count = static_cast<int>(std::min<std::size_t>(
        phased->data.size(), static_cast<std::size_t>(std::max(phased->points, 0))));
    roll_correct(phased->data.data(), count, window_roll_limits(count, g, h, bin_width));

    if (record_in_use(phased_data))
        Update_Display(&panels[phased_data]);
    if (partner_entry >= 0)
        Update_Display(&panels[partner_entry]);
    if (close_after) {
        // When closing, the standard-I/O window is hidden along with the panel.
        set_stdio_window_visible(false);
        hide_panel(panel);
    }
}

void batch(int panel)
{
    // Read before the run and again after it (so changing the switch during the run still counts);
    // either reading being on applies and closes.
    bool close_after = ctrl_int(panel, PHASEOPT_APPLYCLOSE) != 0;
    // Apply stays dimmed unless the batch finishes, so a failed run cannot apply stale values.
    dim(panel, PHASEOPT_APPLYPHASE, true);
    ScanParams* phased = phased_record();
    if (!phased) {
        tell("There is no phased spectrum: open a phasing pair and phase it first.");
        return;
    }
    // The m/z-window run needs the halves; without them the entry keeps its phase.
    if (ctrl_int(panel, PHASEOPT_ALLPOINTS) && !has_halves(phased))
        return;
    // After "Refine by Ten" the angle fields hold a narrow range: say which one is scanned.
    const double from = ctrl_double(panel, PHASEOPT_INITIALPHASE_D);
    const double to = ctrl_double(panel, PHASEOPT_FINALPHASE_D);
    const int steps = ctrl_int(panel, PHASEOPT_NUMSTEPS);
    // The progress slide's label names the scanned range; for example from 0 to 18 in 36 steps it
    // reads "phases 0 to 18 deg, 36 steps".
    char range[160];
    std::snprintf(range, sizeof range,
                  "Peaks / points completed: phases %.4g to %.4g deg, %d steps", from, to, steps);
    set_ctrl_attr(panel, PHASEOPT_PEAKS, ATTR_LABEL_TEXT, range);
    console_printf("Batch Calculate alt scans the phases %f to %f degrees in %d steps.\n", from, to,
                   steps);
    set_active_entry(phased_data);
    plot_menu_item(phased_data, 3);
    plot_menu_item(phased_data, 5);
    // The phase array is reset to `points` zeros, so points that the batch does not reach carry no
    // phase.
    phased->phase.assign(static_cast<std::size_t>(std::max(phased->points, 0)), 0.0);
    // A failed batch returns with Apply still dimmed.
    if (BatchCalculatePhaseOptimization(panel, phased->points, phased) != 0)
        return;
    console_printf("panels[phased_data].spectrum.phase = %f\n",
                   phased->phase.empty() ? 0.0 : phased->phase[0]);
    dim(panel, PHASEOPT_APPLYPHASE, false);
    close_after = close_after || ctrl_int(panel, PHASEOPT_APPLYCLOSE) != 0;
    if (close_after)
        apply_phase(panel, true);
}

}  // namespace

PhaseOptimizeHooks& phase_optimize_hooks()
{
    // A single instance for the program; each hook stays empty until set elsewhere.
    static PhaseOptimizeHooks hooks;
    return hooks;
}

int phaseopt_panel_handle()
{
    // Every call asks panel_handle again and stores the result, with failure stored as 0.
    return phaseopt_panel = std::max(0, panel_handle("phase_optimize.uir", PHASEOPT));
}
int mexcite_panel_handle()
{
    return mexcite_panel = std::max(0, panel_handle("phase_optimize.uir", MEXCITE));
}
int talk_panel_handle()
{
    return talk_panel = std::max(0, panel_handle("phase_optimize.uir", TALK));
}

double CalculatePhaseOptimizationFreq(int panel, int flag, double frequency)
{
    // CSV export is dimmed because its plot no longer matches; only a batch undims it.
    dim(panel, PHASEOPT_CSV, true);
    const AngleScan scan = read_scan(panel);
    // flag 1 takes the frequency passed in, as the peak batch does; any other value reads the FREQ
    // field.
    const double f = flag == 1 ? frequency : ctrl_double(panel, PHASEOPT_FREQ);
    const DataRecord* cur = current_record();
    const ScanParams* phased = phased_record();
    PeakPhaseResult r;
    if (cur && phased) {
        // The peak's point index comes from the current entry's bandwidth and point count, and the
        // halves from the phased entry, scanned up to the shorter half's length.
        const long long k = peak_point(f, cur->spectrum.bandwidth, cur->spectrum.points);
        const long long m =
            static_cast<long long>(std::min(phased->real.size(), phased->imag.size()));
        r = scan_peak_phase(phased->real.data(), phased->imag.data(), m, k, scan);
    } else {
        // Without both entries the scan is given no data, and its empty result is still shown.
        r = scan_peak_phase(nullptr, nullptr, 0, 0, scan);
    }
    graph_delete_all_plots(panel, PHASEOPT_GRAPH);
    // Height is plotted against angle on GRAPH in red when there are angles.
    if (!r.angles.empty())
        graph_plot_xy(panel, PHASEOPT_GRAPH, r.angles.data(), r.heights.data(),
                      static_cast<long>(r.angles.size()), kRed);
    dim(panel, PHASEOPT_REFINE, false);
    dim(panel, PHASEOPT_BESTPHASE, false);
    dim(panel, PHASEOPT_MAXABUN, false);
    set_ctrl_val(panel, PHASEOPT_BESTPHASE, r.best_angle);
    set_ctrl_val(panel, PHASEOPT_MAXABUN, r.best_height);
    // The best angle is returned so the peak batch can collect one per peak.
    return r.best_angle;
}

int RefinePhaseOptimization(int panel)
{
    dim(panel, PHASEOPT_CSV, true);
    show(panel, PHASEOPT_PEAKS, false);
    // A narrower degree range around the best angle, computed from the current radian range.
    const DegreeRange d = refined_range(ctrl_double(panel, PHASEOPT_INITIALPHASE_R),
                                        ctrl_double(panel, PHASEOPT_FINALPHASE_R),
                                        ctrl_double(panel, PHASEOPT_BESTPHASE));
    // Both degree fields are set before the update call, because the INITIALPHASE_D case converts
    // both fields to radians and recomputes the step; doing it the other way round would scan
    // stale radian values.
    set_ctrl_val(panel, PHASEOPT_FINALPHASE_D, d.final_deg);
    set_ctrl_val(panel, PHASEOPT_INITIALPHASE_D, d.initial_deg);
    UpdateSinglePhase_Callback(panel, PHASEOPT_INITIALPHASE_D, EVENT_COMMIT, nullptr, 0, 0);
    dim(panel, PHASEOPT_BESTPHASE, true);
    dim(panel, PHASEOPT_MAXABUN, true);
    // Scans again at the FREQ field over the narrowed range.
    CalculatePhaseOptimizationFreq(panel, 0, 0.0);
    return 0;
}

namespace {

// The Bruker window's centre under Manual Excite (the manual-excite panel's point), else `fc`;
// the window's largest point goes to the standard-I/O window.
double bruker_centre(const PhaseWindow& w, const DelayBuilderSettings& builder, double df,
                     double fc)
{
    // Finds the point of largest squared magnitude; it is only printed, and an empty window
    // reports index 0.
    int max_index = 0;
    double best = -1;
    for (int i = 0; i < w.size(); ++i) {
        const auto k = static_cast<std::size_t>(i);
        const double m2 = w.re[k] * w.re[k] + w.im[k] * w.im[k];
        if (m2 > best) {
            best = m2;
            max_index = i;
        }
    }
    console_printf("max_index = %i\n", max_index);
    // Under Manual Excite the centre point from MEXCITE is converted to Hz with df; otherwise the
    // midpoint frequency is kept.
    return builder.manual_excite ? builder.center * df : fc;
}

// TALK showing every trial against m/z, each saved as a picture; talk is 0 when none is kept.
struct TalkPictures {
    // The TALK panel loaded for this run, or 0 when none was opened.
    int talk = 0;
    // The chosen path; each trial's picture name is built from it.
    std::string base;
    // The m/z of each window point, used as TALK's x axis.
    std::vector<double> mz;
};

// Asks where the pictures go and opens TALK; none when cancelled.
TalkPictures open_talk_pictures(const ScanParams& phased, int start, int size, double df)
{
    TalkPictures p;
    char chosen[512] = "";
    // A cancelled dialog or an empty path leaves talk at 0, so no pictures are saved.
    if (FileSelectPopupinThread(chosen, "Store each phase iteration to file", "*.*", "*.*",
                                VAL_SAVE_BUTTON) <= 0 ||
        chosen[0] == '\0')
        return p;
    // A new TALK is loaded for each run, separate from talk_panel, and the caller discards it
    // afterwards.
    const int talk = load_panel(0, "phase_optimize.uir", TALK);
    if (talk <= 0)
        return p;
    p.talk = talk;
    p.base = chosen;
    display_panel(talk);
    p.mz.resize(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        // m/z = cal_a / f + cal_b · trap_voltage / f² at the point's frequency f = (start + i) ·
        // df.
        const double f = (start + i) * df;
        p.mz[static_cast<std::size_t>(i)] =
            phased.cal_a / f + phased.cal_b * phased.trap_voltage / (f * f);
    }
    return p;
}

// The plots of the m/z-window run: each trial on GRAPH and GRAPH2 (and TALK), the best so far
// on GRAPH3 (and TALK's first graph).
struct TrialPlots {
    // Both references point to the caller's locals, which must outlive this object; they do,
    // because the object is local to the same scan.
    int panel = 0;
    const TalkPictures& pictures;
    const std::vector<double>& x;
    // Plot handles of the shown best; -1 means none.
    int best_plot = -1;
    int talk_best = -1;

    long n() const { return static_cast<long>(x.size()); }

    // A new best replaces the shown best; a trial that did not win greens it.
    void show_best(const MzTrial& t)
    {
        const int talk = pictures.talk;
        // A new best replaces the red plot on GRAPH3 and the blue plot on TALK's first graph.
        if (t.new_best) {
            if (best_plot > 0)
                graph_delete_plot(panel, PHASEOPT_GRAPH3, best_plot);
            best_plot = graph_plot_xy(panel, PHASEOPT_GRAPH3, x.data(), t.absorption, n(), kRed);
            graph_refresh(panel, PHASEOPT_GRAPH3);
            if (talk > 0) {
                if (talk_best > 0)
                    graph_delete_plot(talk, TALK_GRAPH, talk_best);
                talk_best =
                    graph_plot_xy(talk, TALK_GRAPH, pictures.mz.data(), t.absorption, n(), kBlue);
                graph_refresh(talk, TALK_GRAPH);
            }
        } else if (t.best_score > 0) {
            if (best_plot > 0) {
                graph_set_plot_color(panel, PHASEOPT_GRAPH3, best_plot, kGreen);
                graph_refresh(panel, PHASEOPT_GRAPH3);
            }
            // talk_best is only set while a TALK panel exists, so talk is valid here.
            if (talk_best > 0) {
                graph_set_plot_color(talk, TALK_GRAPH, talk_best, kDarkGreen);
                graph_refresh(talk, TALK_GRAPH);
            }
        }
    }

    void show(const MzTrial& t)
    {
        const int talk = pictures.talk;
        int plot_a = -1;
        int plot_d = -1;
        int talk_current = -1;
        // Nothing is plotted when the trial carries no absorption, but the TALK picture is still
        // saved for it.
        if (t.absorption) {
            plot_a = graph_plot_xy(panel, PHASEOPT_GRAPH, x.data(), t.absorption, n(), kRed);
            if (talk > 0)
                talk_current =
                    graph_plot_xy(talk, TALK_GRAPH_2, pictures.mz.data(), t.absorption, n(), kBlue);
            plot_d = graph_plot_xy(panel, PHASEOPT_GRAPH2, x.data(), t.dispersion, n(), kBlue);
            // Auto-redraw is off during the scan, so each graph is refreshed by hand.
            graph_refresh(panel, PHASEOPT_GRAPH);
            graph_refresh(panel, PHASEOPT_GRAPH2);
            show_best(t);
        }
        if (talk > 0) {
            graph_refresh(talk, TALK_GRAPH_2);
            const std::string name = mz_picture_name(pictures.base, t.index);
            // Each trial's TALK image is written as a BMP named from the base and the trial index;
            // failures are logged and the scan goes on.
            if (save_panel_image(talk, name, ImageFileFormat::bmp) != 0)
                console_noticef("Could not write %s\n", name.c_str());
            // The trial's plots are removed after showing, so the graphs hold only the current
            // trial and the best.
            if (talk_current > 0)
                graph_delete_plot(talk, TALK_GRAPH_2, talk_current);
        }
        if (plot_a > 0)
            graph_delete_plot(panel, PHASEOPT_GRAPH, plot_a);
        if (plot_d > 0)
            graph_delete_plot(panel, PHASEOPT_GRAPH2, plot_d);
    }

    // The best plots go once the scan is over.
    void clear_best() const
    {
        // The best plots go once the scan is over; the winning window is redrawn later only under
        // Visualize2.
        if (best_plot > 0)
            graph_delete_plot(panel, PHASEOPT_GRAPH3, best_plot);
        if (pictures.talk > 0 && talk_best > 0)
            graph_delete_plot(pictures.talk, TALK_GRAPH, talk_best);
    }
};

// Visualize2: the winning angle's absorption, dispersion and phase over the window, in green.
void plot_best_window(int panel, const PhaseWindow& w, const std::vector<double>& base,
                      double angle, int method, double fit, const std::vector<double>& x)
{
    const long n = static_cast<long>(x.size());
    std::vector<double> a(base.size());
    std::vector<double> d(base.size());
    // Re-scores the winning angle to get its absorption and dispersion arrays.
    mz_window_score(w, base.data(), angle, method, fit, {}, a.data(), d.data());
    std::vector<double> window_phase(base.size());
    // The window's phase is its first-order delay phase plus the winning angle.
    for (std::size_t i = 0; i < base.size(); ++i)
        window_phase[i] = base[i] + angle;
    graph_plot_xy(panel, PHASEOPT_GRAPH, x.data(), a.data(), n, kGreen);
    graph_plot_xy(panel, PHASEOPT_GRAPH2, x.data(), d.data(), n, kGreen);
    graph_plot_xy(panel, PHASEOPT_GRAPH3, x.data(), window_phase.data(), n, kGreen);
}

}  // namespace

double CalculatePhaseOptimizationMZalt(int panel, double begin_mz, double end_mz,
                                       std::vector<double>& phase)
{
    // The score method comes from the hook when it is set, and otherwise defaults to the sum of
    // squares.
    const int method = phase_optimize_hooks().score_method ? phase_optimize_hooks().score_method()
                                                           : kScoreSumOfSquares;
    // Pending events are handled first, so the commit that started the run is finished.
    ProcessSystemEvents();
    dim(panel, PHASEOPT_CSV, true);
    const double a0 = ctrl_double(panel, PHASEOPT_INITIALPHASE_R);
    const double step = ctrl_double(panel, PHASEOPT_DELTAPHASE);
    const int steps = ctrl_int(panel, PHASEOPT_NUMSTEPS);
    const double fit = ctrl_double(panel, PHASEOPT_FIT);
    bool visualize2 = ctrl_int(panel, PHASEOPT_VISUALIZE2) != 0;
    const bool save_pictures = ctrl_int(panel, PHASEOPT_SAVEBMP) != 0;
    DelayBuilderSettings builder;
    builder.manual_excite = ctrl_int(panel, PHASEOPT_MANEXCITE);
    builder.adaptive = ctrl_int(panel, PHASEOPT_ADAPTIVE);
    // The centre point is read only under Manual Excite; otherwise the builder keeps its default.
    if (builder.manual_excite)
        builder.center = ctrl_int(mexcite_panel_handle(), MEXCITE_CENTER);
    console_printf("method1 = %i", method);
    console_printf("batchmode = %i\n", 1);

    ScanParams* phased = phased_record();
    const int entry = phased_data;
    // has_halves handles a null entry, so count is only used once the check below has passed.
    const int count = phased ? halves_points(*phased) : 0;
    if (!has_halves(phased))
        return 0;
    // Marks a window search as running on this entry until the function returns, so another search
    // cannot start inside it.
    WindowSearchRun running(window_search_mz, entry);
    const double df = phased->bandwidth / phased->points;
    const PointWindow window = mz_window_points(*phased, begin_mz, end_mz, count);
    // The window's midpoint frequency: for example, points 1000 to 3000 at df 2 Hz give 4000 Hz.
    double fc = (window.start + window.end) * df / 2;
    if (phased->source_kind == source_tavix) {
        console_printf("endpoint = %i, startpoint = %i, numpoints = %i\n", window.end, window.start,
                       window.end - window.start);
    }
    const PhaseWindow w = copy_phase_window(*phased, window.start, window.end);
    if (phased->source_kind == source_bruker)
        fc = bruker_centre(w, builder, df, fc);
    // The plan covers the angle range up to FINALPHASE_R, and SHORTCUT may turn it into a coarse
    // pass followed by a second pass.
    const MzScanPlan plan = mz_scan_plan(a0, step, steps, ctrl_double(panel, PHASEOPT_FINALPHASE_R),
                                         ctrl_int(panel, PHASEOPT_SHORTCUT) != 0);
    if (plan.shortcut)
        console_printf("use alternate method\n");
    // An empty window zeroes the results and leaves the phase array untouched.
    if (w.size() == 0) {
        console_notice("The m/z window holds no point of the phased spectrum.\n");
        set_mz_results(panel, 0, 0, 0);
        return 0;
    }

    std::vector<double> base(static_cast<std::size_t>(w.size()));
    // A header carrying only the bandwidth and point count, since the builder needs only the bin
    // width from it.
    ScanParams header;  // the builder needs the bin width only
    header.bandwidth = phased->bandwidth;
    header.points = phased->points;
    const DataRecord* cur = current_record();
    // Fills base with the first-order delay phase at each window point; the returned v later
    // becomes the slope, 2π·v.
    const double v = CalculateFirstOrderDelayAlt(header, fc, window.start, window.end, base.data(),
                                                 builder, cur ? cur->spectrum : *phased);
    // The progress slide covers the first pass; second_pass rescales it.
    set_ctrl_attr(panel, PHASEOPT_PEAKS, ATTR_MAX_VALUE, plan.first_count);
    console_printf("phaseorder has been calculated.\n");

    // Pictures of every trial on TALK, against m/z.
    const TalkPictures pictures =
        save_pictures ? open_talk_pictures(*phased, window.start, w.size(), df) : TalkPictures{};
    const std::vector<double> x = point_axis(window.start, w.size());
    // Redraws are held back during the scan; the trial plots refresh by hand, and PHASEOPT's
    // graphs are turned back on after it.
    for (int g : {PHASEOPT_GRAPH, PHASEOPT_GRAPH2, PHASEOPT_GRAPH3})
        graph_set_auto_redraw(panel, g, false);
    if (pictures.talk > 0)
        for (int g : {TALK_GRAPH, TALK_GRAPH_2})
            graph_set_auto_redraw(pictures.talk, g, false);

    TrialPlots plots{panel, pictures, x};
    MzScanHooks hooks;
    // Before each angle the progress moves to j and events are handled; VISUALIZE is read again
    // and returned, and VISUALIZE2 is read again, so both can be switched during the run.
    hooks.before_angle = [&](int, int j) {
        set_ctrl_val(panel, PHASEOPT_PEAKS, j);
        ProcessSystemEvents();
        const bool visualize = ctrl_int(panel, PHASEOPT_VISUALIZE) != 0;
        visualize2 = ctrl_int(panel, PHASEOPT_VISUALIZE2) != 0;
        return visualize;
    };
    hooks.after_angle = [&](const MzTrial& t) { plots.show(t); };
    // The second pass of the shortcut plan clears the trial graphs and restarts the progress slide
    // at p steps.
    hooks.second_pass = [&](double start, int p) {
        console_printf("initrads = %f\n", start);
        console_printf("begin anew\n");
        graph_delete_all_plots(panel, PHASEOPT_GRAPH);
        graph_delete_all_plots(panel, PHASEOPT_GRAPH2);
        set_ctrl_attr(panel, PHASEOPT_PEAKS, ATTR_MAX_VALUE, p);
        set_ctrl_val(panel, PHASEOPT_PEAKS, 0);
    };
    const MzScanResult r = run_mz_window_scan(w, base, plan, method, fit, hooks);
    // The progress slide is set to full for whichever plan ran.
    set_ctrl_val(panel, PHASEOPT_PEAKS, plan.shortcut ? plan.second_count : plan.first_count);
    plots.clear_best();

    // Held to the array as it is now: the entry stayed open, but its arrays may have changed.
    for (int i = 0; i < w.size(); ++i) {
        const std::size_t k = static_cast<std::size_t>(window.start) + static_cast<std::size_t>(i);
        if (k < phase.size())
            phase[k] = base[static_cast<std::size_t>(i)] + r.best_angle;
    }
    for (int g : {PHASEOPT_GRAPH, PHASEOPT_GRAPH2, PHASEOPT_GRAPH3})
        graph_set_auto_redraw(panel, g, true);
    // Uses Visualize2 as it was last read, which may have been changed during the scan.
    if (visualize2)
        plot_best_window(panel, w, base, r.best_angle, method, fit, x);
    // The run's TALK panel is discarded, whether or not pictures were written.
    if (pictures.talk > 0)
        discard_panel(pictures.talk);
    set_mz_results(panel, r.best_angle, r.best_score, 2 * std::numbers::pi * v);
    console_printf("leaving CalculatePhaseOptimizationMZ routine.\n");
    return r.best_angle;
}

int UnWrapPhase(int panel, const double* angles, const double* frequencies, int count)
{
    // Nothing is plotted for an empty list, and GRAPH2HAN keeps its old handle.
    if (count <= 0)
        return 0;
    const std::vector<double> unwrapped =
        unwrap_phase_angles(std::vector<double>(angles, angles + count));
    // The unwrapped angles are plotted against frequency, and the handle is kept in GRAPH2HAN for
    // the CSV export.
    const int plot =
        graph_plot_xy(panel, PHASEOPT_GRAPH2, frequencies, unwrapped.data(), count, kBlue);
    set_ctrl_val(panel, PHASEOPT_GRAPH2HAN, plot);
    return 0;
}

int BatchCalculatePhaseOptimization(int panel, int count, ScanParams* spectrum)
{
    dim(panel, PHASEOPT_CSV, true);
    const bool all_points = ctrl_int(panel, PHASEOPT_ALLPOINTS) != 0;
    const int begin_mz = ctrl_int(panel, PHASEOPT_BEGINMZ);
    const int end_mz = ctrl_int(panel, PHASEOPT_ENDMZ);
    const bool silent = ctrl_int(panel, PHASEOPT_SILENT) != 0;

    // ALL POINTS takes the m/z-window route, which writes the per-point phase array; otherwise
    // each peak in the list is scanned on its own.
    if (all_points) {
        if (!has_halves(spectrum))
            return -1;
        show(panel, PHASEOPT_PEAKS, true);
        console_printf("Starting Phasing by m/z\n");
        // The array is reset to `count` zeros, so only the window's points receive a phase.
        spectrum->phase.assign(static_cast<std::size_t>(std::max(count, 0)), 0.0);
        CalculatePhaseOptimizationMZalt(panel, begin_mz, end_mz, spectrum->phase);
        graph_set_auto_redraw(panel, PHASEOPT_GRAPH3, true);
        dim(panel, PHASEOPT_REFINE, false);
        dim(panel, PHASEOPT_BESTPHASE, false);
        dim(panel, PHASEOPT_MAXABUN, false);
        if (!silent) {
            // The new phase over the window, against each point's frequency.
            const double bin = spectrum->points > 0 ? spectrum->bandwidth / spectrum->points : 0;
            const DataRecord* cur = current_record();
            const ScanParams& cal = cur ? cur->spectrum : *spectrum;
            const int last = static_cast<int>(spectrum->phase.size()) - 1;
            // The end m/z gives the lower point and the begin m/z the higher, both clamped to the
            // array; for example, if they map to 1200.7 and 4800.2, points 1200 to 4800 are
            // plotted at i · bin Hz.
            const int lo = std::clamp(static_cast<int>(std::floor(One_mass_topt(end_mz, cal))), 0,
                                      std::max(last, 0));
            const int hi = std::clamp(static_cast<int>(std::floor(One_mass_topt(begin_mz, cal))), 0,
                                      std::max(last, 0));
            if (last >= 0 && hi >= lo) {
                std::vector<double> x;
                for (int i = lo; i <= hi; ++i)
                    x.push_back(i * bin);
                const int plot =
                    graph_plot_xy(panel, PHASEOPT_GRAPH2, x.data(), spectrum->phase.data() + lo,
                                  static_cast<long>(x.size()), kBlue);
                set_ctrl_val(panel, PHASEOPT_GRAPH2HAN, plot);
            }
        }
        dim(panel, PHASEOPT_CSV, false);
        dim(panel, PHASEOPT_APPLYPHASE, false);
        return 0;
    }

    // Peak frequencies come from the hook; when it is unset or the list is empty, the batch stops
    // with an error.
    const std::vector<double> frequencies = phase_optimize_hooks().peak_frequencies
                                                ? phase_optimize_hooks().peak_frequencies()
                                                : std::vector<double>{};
    const int n = static_cast<int>(frequencies.size());
    if (n < 1) {
        phasing_report(phasing_unattended(), "Peaklist Error",
                       "There must be an active peaklist inorder to do batch processing. Exiting.");
        return -1;
    }
    set_ctrl_attr(panel, PHASEOPT_PEAKS, ATTR_MAX_VALUE, n);
    show(panel, PHASEOPT_PEAKS, true);
    std::vector<double> angles(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Each peak is scanned at its own frequency with flag 1, and the progress slide advances
        // by one each time.
        angles[static_cast<std::size_t>(i)] =
            CalculatePhaseOptimizationFreq(panel, 1, frequencies[static_cast<std::size_t>(i)]);
        set_ctrl_val(panel, PHASEOPT_PEAKS, i + 1);
    }
    // The unwrapped plot is drawn even when SILENT is on; without unwrapping, SILENT suppresses
    // the plot.
    if (ctrl_int(panel, PHASEOPT_UNWRAP)) {
        UnWrapPhase(panel, angles.data(), frequencies.data(), n);
    } else if (!silent) {
        const int plot =
            graph_plot_xy(panel, PHASEOPT_GRAPH2, frequencies.data(), angles.data(), n, kBlue);
        set_ctrl_val(panel, PHASEOPT_GRAPH2HAN, plot);
    }
    // CSV export and Apply are undimmed only on a finished batch.
    dim(panel, PHASEOPT_CSV, false);
    dim(panel, PHASEOPT_APPLYPHASE, false);
    return 0;
}

int UpdateSinglePhase_Callback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    const PhaseRange r = phase_range_from_degrees(ctrl_double(panel, PHASEOPT_INITIALPHASE_D),
                                                  ctrl_double(panel, PHASEOPT_FINALPHASE_D),
                                                  ctrl_int(panel, PHASEOPT_NUMSTEPS));
    // The cases fall through: a new start converts both fields and the step, a new end converts
    // the end and the step, and a new step count only recomputes the step.
    switch (control) {
    case PHASEOPT_INITIALPHASE_D:
        set_ctrl_val(panel, PHASEOPT_INITIALPHASE_R, r.initial_r);
        [[fallthrough]];
    case PHASEOPT_FINALPHASE_D:
        set_ctrl_val(panel, PHASEOPT_FINALPHASE_R, r.final_r);
        [[fallthrough]];
    case PHASEOPT_NUMSTEPS: {
        const int steps = ctrl_int(panel, PHASEOPT_NUMSTEPS);
        // The step uses the radian fields as just written: for example, 0 to 3.14159 in 36 steps
        // gives 0.08727; zero steps give 0.
        const double step = steps > 0 ? (ctrl_double(panel, PHASEOPT_FINALPHASE_R) -
                                         ctrl_double(panel, PHASEOPT_INITIALPHASE_R)) /
                                            steps
                                      : 0.0;
        set_ctrl_val(panel, PHASEOPT_DELTAPHASE, step);
        dim(panel, PHASEOPT_CSV, true);
        // A zero step dims Calculate and Batch, since such a scan would not move the angle.
        dim(panel, PHASEOPT_CALCULATE, step == 0);
        dim(panel, PHASEOPT_BATCHCAL, step == 0);
        break;
    }
    default: break;
    }
    return 0;
}

int OptimizePhaseSingle_Callback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // A search that processes events must not be started inside another.
    if ((control == PHASEOPT_CALCULATE || control == PHASEOPT_REFINE ||
         control == PHASEOPT_BATCHCAL2) &&
        refuse_window_search_start())
        return 0;
    switch (control) {
    case PHASEOPT_CALCULATE: CalculatePhaseOptimizationFreq(panel, 0, 0.0); break;
    case PHASEOPT_REFINE:
        dim(panel, PHASEOPT_REFINE, true);
        RefinePhaseOptimization(panel);
        break;
    case PHASEOPT_BATCHCAL2: batch(panel); break;
    case PHASEOPT_APPLYPHASE: apply_phase(panel, ctrl_int(panel, PHASEOPT_APPLYCLOSE) != 0); break;
    case PHASEOPT_CANCEL:
        show(panel, PHASEOPT_PEAKS, false);
        dim(panel, PHASEOPT_REFINE, true);
        // CANCEL2 is set to 1 on Cancel; show_phase_optimize_panel clears it again.
        set_ctrl_val(panel, PHASEOPT_CANCEL2, 1);
        hide_panel(panel);
        break;
    default: break;
    }
    return 0;
}

int PhaseOptCallback(int panel, int event, void*, int, int)
{
    // The close box hides the panel instead of discarding it, and returns 1 to mark the event as
    // handled.
    if (event == EVENT_CLOSE) {
        hide_panel(panel);
        return 1;
    }
    return 0;
}

int SavePhaseSingle_Callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    std::vector<double> x, y;
    // Exports whichever plot GRAPH2HAN names; with no handle, or no data in that plot, the user is
    // told to run a batch.
    const int plot = ctrl_int(panel, PHASEOPT_GRAPH2HAN);
    if (plot <= 0 || graph_get_plot_data(panel, PHASEOPT_GRAPH2, plot, x, y) != 0) {
        tell("There are no batch results to save: run a batch calculation first.");
        return 0;
    }
    char path[512] = "";
    if (FileSelectPopupinThread(path, "Save data as Comma Separated Values (.csv)", "*.csv",
                                "*.csv", 1) <= 0)
        return 0;
    std::string text;
    char line[128];
    // One "x, y" line per point, ending in CR LF, for as many points as both arrays hold.
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        std::snprintf(line, sizeof line, "%f, %f \r\n", x[i], y[i]);
        text += line;
    }
    // The file is written in one atomic step; a failure is reported in a popup.
    if (write_text_file_atomic(path, text) != 0)
        MessagePopup("File Error", std::string("Could not write ") + path);
    return 0;
}

int ManExcite_callback(int panel, int control, int event, void*, int, int)
{
    // hand_over_switch decides whether this event should open MEXCITE; if not, nothing happens.
    if (!hand_over_switch(panel, control, event))
        return 0;
    display_panel(mexcite_panel_handle());
    return 0;
}

int MEDone_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // Done hides MEXCITE, turns Manual Excite on so its values are used, and shows PHASEOPT again.
    hide_panel(panel);
    const int opt = phaseopt_panel_handle();
    set_ctrl_val(opt, PHASEOPT_MANEXCITE, 1);
    display_panel(opt);
    return 0;
}

int MECancel_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // Cancel returns to PHASEOPT and leaves the Manual Excite switch as it was.
    hide_panel(panel);
    display_panel(phaseopt_panel_handle());
    return 0;
}

void show_phase_optimize_panel(bool manual_excite_off)
{
    const int panel = phaseopt_panel_handle();
    // The automatic run's manual branch passes true, turning Manual Excite off.
    if (manual_excite_off)
        set_ctrl_val(panel, PHASEOPT_MANEXCITE, 0);
    dim(panel, PHASEOPT_APPLYPHASE, true);
    set_ctrl_val(panel, PHASEOPT_CANCEL2, 0);
    // Recomputes the radian fields and the step from the degree fields before the panel appears.
    UpdateSinglePhase_Callback(panel, PHASEOPT_INITIALPHASE_D, EVENT_COMMIT, nullptr, 0, 0);
    display_panel(panel);
}

bool read_manual_excite(ManualExcite& values)
{
    // False when PHASEOPT has never loaded or Manual Excite is off, in which case `values` is left
    // unchanged.
    if (phaseopt_panel <= 0 || !ctrl_int(phaseopt_panel, PHASEOPT_MANEXCITE))
        return false;
    const int me = mexcite_panel_handle();
    values.low_freq = ctrl_double(me, MEXCITE_LOF);
    values.high_freq = ctrl_double(me, MEXCITE_HIF);
    values.sweep_rate = ctrl_double(me, MEXCITE_SWEEP);
    values.delay_ms = ctrl_double(me, MEXCITE_DELAY);
    values.detect_bw = ctrl_double(me, MEXCITE_BW);
    values.center = ctrl_int(me, MEXCITE_CENTER);
    return true;
}

void register_phase_optimize_callbacks()
{
    // The names must match those given in the resource file for the controls and the panel.
    register_ctrl_callback("UpdateSinglePhase_Callback", UpdateSinglePhase_Callback);
    register_ctrl_callback("OptimizePhaseSingle_Callback", OptimizePhaseSingle_Callback);
    register_ctrl_callback("SavePhaseSingle_Callback", SavePhaseSingle_Callback);
    register_ctrl_callback("ManExcite_callback", ManExcite_callback);
    register_ctrl_callback("MEDone_callback", MEDone_callback);
    register_ctrl_callback("MECancel_callback", MECancel_callback);
    register_panel_callback("PhaseOptCallback", PhaseOptCallback);
}
