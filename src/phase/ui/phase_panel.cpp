/*
 * Drives the PHASE panel's commands on the phasing pair named by phased_data and partner_data. A
 * Go press reads the panel into PhasingRunSettings and checks that each entry the run needs still
 * holds, or has kept, its transient. It then passes run_automatic_phasing a set of hooks that
 * restore those transients and repaint the windows at its steps, and afterwards shows the pair's
 * views and result texts according to the returned status. File-scope state records the detached
 * partner and the transients kept at the last run, matched by entry index plus window handle so
 * that a reused slot is not taken for the old entry; closing the panel clears all of it. Other
 * callbacks load or drop a background, zero a span between cursors, and negate both spectra.
 */
#include "phase/ui/phase_panel.h"

#include "datafiles/array_utils.h"
#include "datafiles/conversions.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/tavix_reader.h"
#include "panels/phase.h"
#include "panels/plotting.h"
#include "phase/excite_script.h"
#include "platform/base/console.h"
#include "platform/base/text.h"
#include "platform/ui/graph.h"
#include "platform/ui/ui.h"
#include "shell/graph_windows.h"
#include "shell/spectrum_table.h"
#include "shell/startup.h"
#include "shell/zoom_float_menu.h"
#include "shell/zoom_panel.h"

#include <algorithm>
#include <chrono>
#include <vector>

// Assigned by phase_panel_handle, clamped to at least 0, so a failed load leaves 0.
int phase_panel = 0;
// Multiplies each wait_seconds duration; at 0 the end time is already reached, so the wait loop
// returns without processing any events.
double phasing_wait_scale = 1.0;

namespace {

// Nesting count of live UnattendedPhasing objects. phasing_unattended is true while it is above
// zero, so nested guards keep the mode until the outermost one is destroyed.
int unattended_depth = 0;

// The partner entry detached from the current pair, and its window when it was detached.
struct DetachedPartner {
    int entry = -1;
    int graph_panel = 0;
};
// attach_phasing_partner resets it to {-1, 0}. phasing_partner ignores partner_data only while
// both the index and the window handle still match these.
DetachedPartner detached_partner;

// The transient an entry of the pair held when it was last phased. A run replaces the data with
// the spectrum, so a second run starts from the kept transient: transforming the first run's
// spectrum instead would halve the points and leave noise.
struct KeptTransient {
    int entry = -1;
    int graph_panel = 0;  // tells the entry's window from a new spectrum in the same slot
    std::vector<float> data;
    int points = 0;
    int stored_points = 0;
};
// kept_phased serves the phased entry and kept_partner the partner. Both are emptied when the
// panel closes or the excitation proves insufficient.
KeptTransient kept_phased, kept_partner;

// True when the entry is still in the transient domain, or when this kept copy was taken from it
// and its window is the same one. A spectrum loaded into the slot later has a different
// graph_panel, so it is not mistaken for the kept entry.
bool holds_transient(int entry, const KeptTransient& kept)
{
    return panels[entry].spectrum.domain == domain_transient ||
           (kept.entry == entry && kept.graph_panel == panels[entry].graph_panel);
}

// Keeps the entry's transient, or gives the entry the one kept when it was phased before.
void start_from_transient(int entry, KeptTransient& kept)
{
    ScanParams& sp = panels[entry].spectrum;
    // A transient entry refreshes the copy, so each run keeps the latest transient, including one
    // that has been reloaded.
    if (sp.domain == domain_transient) {
        kept = {entry, panels[entry].graph_panel, sp.data, sp.points, sp.stored_points};
        return;
    }
    // Otherwise run_phasing has already checked holds_transient, so kept belongs to this entry.
    // Its data and both counts go back, and the domain is reset so that the run transforms from
    // the time domain again.
    sp.data = kept.data;
    sp.points = kept.points;
    sp.stored_points = kept.stored_points;
    sp.domain = domain_transient;
}

// With both copies emptied, holds_transient passes only entries that are still in the transient
// domain.
void forget_kept_transients()
{
    kept_phased = {};
    kept_partner = {};
}

// Shown by OpenSubtractFile when Get_New_Panel finds no free entry.
constexpr const char* kTooManyTitle = "Warning";
constexpr const char* kTooManyText = "Too many files open, close some files and reload.";

// Repaints only entries still in use, so callers can pass the partner without first checking
// whether it exists.
void redraw(int entry)
{
    if (record_in_use(entry))
        Update_Display(&panels[entry]);
}

// Closes an entry with the Close command, made current for it.
void close_entry(int entry)
{
    // Like the other helpers here, it makes the entry active before calling a command, because
    // these commands act on the active entry.
    if (!record_in_use(entry))
        return;
    set_active_entry(entry);
    Close_Active_Spectrum();
}

// A float-menu item on the entry's own window, the entry made current for it.
void window_item(int entry, int item)
{
    if (!record_in_use(entry))
        return;
    set_active_entry(entry);
    // The menu bar of the entry's own graph panel is passed, so the item acts on that window and
    // not on whichever one has focus.
    FloatMenuCallback(get_panel_menu_bar(panels[entry].graph_panel), item, nullptr,
                      panels[entry].graph_panel);
}

// Takes the high m/z first and the low m/z second; callers order the two values with max and min.
void zoom_entry(int entry, double high_mz, double low_mz)
{
    if (!record_in_use(entry))
        return;
    set_active_entry(entry);
    Zoomexact(high_mz, low_mz, &panels[entry], entry);
}

// Waits on the UI thread, keeping the windows painted.
void wait_seconds(double seconds)
{
    // The end time is fixed once and scaled, e.g. 10 s at scale 0.5 waits 5 s.
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration<double>(seconds * phasing_wait_scale);
    while (std::chrono::steady_clock::now() < end) {
        // Events are processed between short delays, so windows repaint and input is handled while
        // the wait lasts.
        ProcessSystemEvents();
        Delay(0.02);
    }
}

}  // namespace

void show_whole_spectrum(int entry)
{
    if (!record_in_use(entry))
        return;
    // The window still shows the transient's time axis: a spectrum drawn against it would be
    // labelled in milliseconds, with readouts computed from them.
    const bool bruker = panels[entry].spectrum.source_kind == source_bruker;
    // Bruker entries get the point axis and all others get m/z; the full zoom reset then widens
    // the range to the whole spectrum.
    window_item(entry, bruker ? FLOATMENU_XAXIS_POINT : FLOATMENU_XAXIS_MZ);
    plot_menu_item(entry, PLOTMENU_ZOOM_FULL_RESET);
    // Cursors left where they stood in the old units would read as values of the new ones.
    place_cursors_in_view(&panels[entry], true);
}

namespace {

// Step 19: the outcome in the text controls of the current entry's window.
void show_result_texts(const PhasingRunResult& r)
{
    show_phase_result_texts(r.score, r.degrees, r.constant_shift, r.drop, r.sweep_rate, r.delay);
}

// Step 25: the views of the pair after the run.
void show_pair(const PhasingRunSettings& s, const PhasingRunResult& r, int phased, int partner)
{
    // The partner's view changes only when the run wrote to it (dispersion). Otherwise pair is -1,
    // and the loops below pass it to helpers that return early when record_in_use rejects it.
    const int pair = s.dispersion ? partner : -1;
    const ScanParams& sp = panels[phased].spectrum;
    // A test run that did the absorption zooms only the phased entry to the excitation band. Both
    // frequencies are converted to m/z and then ordered with max and min before zooming.
    if (s.test && r.absorption_run) {
        double f[2] = {r.initial_freq, r.final_freq}, mz[2] = {0, 0};
        Freq_tomass(f, mz, 2, sp);
        window_item(phased, FLOATMENU_XAXIS_MZ);
        zoom_entry(phased, std::max(mz[0], mz[1]), std::min(mz[0], mz[1]));
    } else if (s.zoom_to_excite) {
        // For a TAVIX entry, the script gives the m/z limits of the excitation for the run's
        // initial and final frequencies. Both entries of the pair are zoomed to those limits.
        if (sp.source_kind == source_tavix) {
            double high = 0, low = 0;
            GetExciteMaxMinfromScript(&high, &low, sp, r.stored_source ? 1 : 0, r.initial_freq,
                                      r.final_freq);
            for (const int e : {phased, pair}) {
                window_item(e, FLOATMENU_XAXIS_MZ);
                zoom_entry(e, high, low);
            }
        } else if (sp.source_kind == source_bruker) {
            for (const int e : {phased, pair}) {
                window_item(e, FLOATMENU_XAXIS_POINT);
                zoom_entry(e, 1500000, 900000);
            }
        }
    } else {
        for (const int e : {phased, pair})
            show_whole_spectrum(e);
    }
    // Stamps the current point count as phased_count on the phased entry and, when the partner was
    // shown, on the partner too.
    panels[phased].spectrum.phased_count = panels[phased].spectrum.points;
    if (record_in_use(pair)) {
        panels[pair].spectrum.phased_count = panels[pair].spectrum.points;
        // The partner is drawn first and the phased entry made active last. This way the phased
        // window ends up current and receives a synthetic focus event through Plot_Panel_Callback.
        set_active_entry(pair);
        redraw(pair);
    }
    set_active_entry(phased);
    redraw(phased);
    Plot_Panel_Callback(panels[phased].graph_panel, EVENT_GOT_FOCUS, nullptr, 0, 0);
}

// Hands the manual branch to the registered hook. Without a hook, an attended run is told it is
// unavailable and an unattended run does nothing.
void show_manual_panels(bool unattended)
{
    if (phase_panel_hooks().show_manual_panels)
        phase_panel_hooks().show_manual_panels();
    else if (!unattended)
        NotAvailableYetPopup("Manual phasing");
}

// The run of GO and GO2.
int run_phasing(int panel, int extra_point)
{
    PhasingRunSettings s = read_phase_panel(panel, extra_point);
    // A live UnattendedPhasing forces unattended mode even when BATCH is off.
    s.unattended = s.unattended || phasing_unattended();
    // quiet is passed to phasing_report. It also stops the panel from being shown again and stops
    // the popup about manual phasing being unavailable.
    const bool quiet = s.unattended || s.batch;
    const int phased = phased_data;
    if (!record_in_use(phased)) {
        phasing_report(quiet, "Phasing",
                       "There is no spectrum to phase: load a phasing pair from Phase first.");
        return phasing_refused;
    }
    const int partner = phasing_partner();
    // A background that is the phased entry itself is dropped, so a spectrum is never subtracted
    // from itself.
    const int background =
        record_in_use(background_data) && background_data != phased ? background_data : -1;
    // The partner is written (dispersion) or read as the stimulus (transfer function).
    const bool partner_used = partner >= 0 && (s.dispersion || s.process_mode == 4);
    // The run is refused before anything changes unless the phased entry, and any partner the run
    // will use, is a transient or has a transient kept for its current window.
    if (!holds_transient(phased, kept_phased) ||
        (partner_used && !holds_transient(partner, kept_partner))) {
        phasing_report(quiet, "Phasing",
                       "The pair holds spectra and not the transients they came from: open the "
                       "file again with Phase Halvoran Data to phase it.");
        return phasing_refused;
    }

    // Visibility is read before the panel is hidden, so a refused run shows the panel again only
    // if it was shown before.
    const bool was_visible = [&] {
        int v = 0;
        get_panel_attr(panel, ATTR_VISIBLE, v);
        return v != 0;
    }();
    hide_panel(panel);
    WaitCursor wait;

    PhasingRunHooks hooks;
    // Restores the transients for the run. The partner is restored only when the run will use it,
    // so an unused partner keeps its spectrum as it is.
    hooks.take_transients = [phased, partner, partner_used] {
        start_from_transient(phased, kept_phased);
        if (partner_used)
            start_from_transient(partner, kept_partner);
    };
    hooks.make_phased_current = [phased] { set_active_entry(phased); };
    // The inverse branch shows the absorption on the m/z axis and the transient on the time axis.
    // ProcessDrawEvents repaints before the run carries on.
    hooks.show_inverse_absorption = [phased] {
        window_item(phased, FLOATMENU_XAXIS_MZ);
        redraw(phased);
        ProcessDrawEvents();
    };
    hooks.zoom_inverse_absorption = [phased] {
        zoom_entry(phased, 858, 855);
        ProcessDrawEvents();
    };
    hooks.show_inverse_transient = [phased] {
        window_item(phased, FLOATMENU_XAXIS_TIME);
        redraw(phased);
    };
    // Waits go through wait_seconds so that phasing_wait_scale can shorten them.
    hooks.wait = wait_seconds;

    PhasingRunResult r;
    const int status = run_automatic_phasing(
        &panels[phased].spectrum, partner >= 0 ? &panels[partner].spectrum : nullptr,
        background >= 0 ? &panels[background].spectrum : nullptr, s, hooks, &r);
    // A background status of 1 turns the switch off and forgets the background, as SubtractFile
    // does. This happens before the overall status is looked at.
    if (r.background_status == 1) {
        set_ctrl_val(panel, PHASE_BASEFILE, 0);
        background_data = -1;
    }
    switch (status) {
    // Nothing changed, so only the panel's earlier visibility is restored.
    case phasing_refused:
        if (was_visible && !quiet)
            display_panel(panel);
        return status;
    case phasing_insufficient:
        // The pair cannot be phased: both windows go, and nothing else.
        phasing_mode = 0;
        close_entry(phased);
        close_entry(partner);
        forget_kept_transients();
        return status;
    // A BATCH stop returns with the panel still hidden and the pair as the run left it.
    case phasing_batch_stop: return status;
    default: break;
    }
    // An inverse run clears the INVERSE switch and returns with the panel hidden and no pair views
    // redrawn.
    if (r.inverse_done) {
        set_ctrl_val(panel, PHASE_INVERSE, 0);
        return phasing_done;
    }
    if (r.straight_to_manual) {
        show_manual_panels(quiet);
        return phasing_done;
    }
    if (r.absorption_run)
        show_result_texts(r);
    // In process mode 1, the phased entry (and the partner when dispersion was written) is set to
    // the frequency axis before show_pair draws it.
    if (s.process_mode == 1)
        for (const int e : {phased, s.dispersion ? partner : -1})
            if (record_in_use(e))
                panels[e].axis_mode = AXIS_FREQUENCY;
    show_pair(s, r, phased, partner);
    // The panel comes back unless CLOSE is set or the run is quiet. FLIPDATA is undimmed either
    // way, once a run has completed.
    if (!s.close_panel && !quiet)
        display_panel(panel);
    set_ctrl_attr(panel, PHASE_FLIPDATA, ATTR_DIMMED, 0);
    if (record_in_use(phased))
        set_active_panel(panels[phased].graph_panel);
    // Manual phasing opens last, after the pair's views and the panel are in place.
    if (s.manual)
        show_manual_panels(quiet);
    return phasing_done;
}

// The background switch.
void switch_background(int panel)
{
    // When switched on, a new background is opened. Only a failed read (-1) or no free entry (-2)
    // clears background_data; a cancelled dialog returns 1 and keeps the current one.
    if (ctrl_int(panel, PHASE_BASEFILE)) {
        if (OpenSubtractFile() <= 0)
            background_data = -1;
        return;
    }
    // When switched off, the background entry is closed. Closing makes it active, so the entry
    // active before is restored afterwards if it is still in use.
    if (record_in_use(background_data)) {
        const int current = active_panel;
        close_entry(background_data);
        if (record_in_use(current))
            set_active_entry(current);
    }
    background_data = -1;
}

// Graph cursors 1 and 2 of the entry's window as point indices, and the samples between them
// zeroed.
void zero_between_cursors(int entry)
{
    // Cursor x values are in the window's axis units, so each is converted through axis_mode to a
    // point index. The two points are then ordered, so cursors placed either way round zero the
    // same span.
    if (!record_in_use(entry))
        return;
    DataRecord& rec = panels[entry];
    double x1 = 0, x2 = 0, y = 0;
    graph_get_cursor(rec.graph_panel, PLOTPANEL_GRAPH, 1, x1, y);
    graph_get_cursor(rec.graph_panel, PLOTPANEL_GRAPH, 2, x2, y);
    const double p1 = axis_value_to_point(x1, rec.axis_mode, rec.spectrum, x1);
    const double p2 = axis_value_to_point(x2, rec.axis_mode, rec.spectrum, x2);
    Zeroout(&rec.spectrum, std::min(p1, p2), std::max(p1, p2));
    redraw(entry);
}

}  // namespace

// Tooltips are set only when the handle changes to a new positive value. Repeated calls leave them
// alone, but a newly loaded panel gets them.
int phase_panel_handle()
{
    const int was = phase_panel;
    phase_panel = std::max(0, panel_handle("phase.uir", PHASE));
    if (phase_panel > 0 && phase_panel != was) {
        // The two buttons carry the same label: what tells them apart is the extra point.
        set_ctrl_attr(phase_panel, PHASE_GO, ATTR_TOOLTIP_TEXT,
                      "Phase with the extra point: detection taken to start one sample "
                      "(1 / bandwidth) late, as ordinary data need.");
        set_ctrl_attr(phase_panel, PHASE_GO2, ATTR_TOOLTIP_TEXT,
                      "Phase without the extra point: detection taken to start at the delay "
                      "itself. Ordinary data come out dispersive this way; use the other Go.");
    }
    return phase_panel;
}

// A single set of hooks, created on first use, so a hook registered anywhere is seen by
// run_phasing.
PhasePanelHooks& phase_panel_hooks()
{
    static PhasePanelHooks hooks;
    return hooks;
}

int phasing_partner()
{
    if (partner_data == phased_data || !record_in_use(partner_data))
        return -1;
    // The window's handle tells the detached entry from a new spectrum in the same slot.
    if (partner_data == detached_partner.entry &&
        panels[partner_data].graph_panel == detached_partner.graph_panel)
        return -1;
    return partner_data;
}

// An entry not in use cannot be detached, so the call clears any existing detachment instead.
void detach_phasing_partner(int entry)
{
    if (!record_in_use(entry)) {
        attach_phasing_partner();
        return;
    }
    detached_partner = {entry, panels[entry].graph_panel};
}

void attach_phasing_partner() { detached_partner = {}; }

UnattendedPhasing::UnattendedPhasing() { ++unattended_depth; }
UnattendedPhasing::~UnattendedPhasing() { --unattended_depth; }
bool phasing_unattended() { return unattended_depth > 0; }

// previous_ takes the backend in force while an empty one is installed. The quiet copy starts from
// the previous backend, so any handler not replaced below stays as it was.
PopupsToConsole::PopupsToConsole() : previous_(set_popup_backend({}))
{
    // What would have been asked or shown is meant for the user: it shows the window.
    PopupBackend quiet = previous_;
    quiet.message = [](const std::string& title, const std::string& text) {
        console_notice(title + ": " + text + "\n");
    };
    // Confirm answers 0 and prompt answers -1 without filling the reply string; generic answers 0.
    // Each still writes the message to the console.
    quiet.confirm = [](const std::string& title, const std::string& text) {
        console_notice(title + ": " + text + " (not asked: the queue runs unattended)\n");
        return 0;
    };
    quiet.prompt = [](const std::string& title, const std::string& text, std::string&, int) {
        console_notice(title + ": " + text + " (not asked: the queue runs unattended)\n");
        return -1;
    };
    quiet.generic = [](const std::string& title, const std::string& text,
                       const std::vector<std::string>&) {
        console_notice(title + ": " + text + "\n");
        return 0;
    };
    set_popup_backend(std::move(quiet));
}

// Restores the backend taken at construction, so nested guards unwind in reverse order.
PopupsToConsole::~PopupsToConsole() { set_popup_backend(std::move(previous_)); }

// Reads the controls only. unattended starts from BATCH, and run_phasing then adds the
// UnattendedPhasing guard on top.
PhasingRunSettings read_phase_panel(int panel, int extra_point)
{
    PhasingRunSettings s;
    s.subtract_background = ctrl_int(panel, PHASE_BASEFILE);
    s.zero_dc = ctrl_int(panel, PHASE_BASELINE);
    s.apodization = ctrl_int(panel, PHASE_APOD);
    s.process_mode = ctrl_int(panel, PHASE_PROCESS);
    s.truncations = ctrl_int(panel, PHASE_TRUNC);
    s.zero_fills = ctrl_int(panel, PHASE_FILLS);
    s.apod_after_excite = ctrl_int(panel, PHASE_ESWITCH);
    s.autozero_data = ctrl_int(panel, PHASE_AUTOZERO_DET);
    s.autozero_excite = ctrl_int(panel, PHASE_AUTOZERO_EX);
    s.analytical = ctrl_int(panel, PHASE_ANALYTICAL);
    s.roll_correct = ctrl_int(panel, PHASE_ROLLCORRECT);
    s.zoom_to_excite = ctrl_int(panel, PHASE_PROCESSEXCITE);
    s.close_panel = ctrl_int(panel, PHASE_CLOSE);
    s.dispersion = ctrl_int(panel, PHASE_DISPERSION);
    s.apodize_first = ctrl_int(panel, PHASE_APODFIRST);
    s.extra_data = ctrl_double(panel, PHASE_XTRA_DATA);
    s.extra_excite = ctrl_double(panel, PHASE_XTRA_EXCITE);
    s.batch = ctrl_int(panel, PHASE_BATCH);
    s.manual = ctrl_int(panel, PHASE_MANUAL);
    s.alternate_polarity = ctrl_int(panel, PHASE_ALTERNATECTERM);
    s.alternate_form = ctrl_int(panel, PHASE_ALTERNATEWAY);
    s.inverse = ctrl_int(panel, PHASE_INVERSE);
    s.special = ctrl_int(panel, PHASE_SPECIAL);
    s.debug = ctrl_int(panel, PHASE_DEBUG);
    s.always_prompt = ctrl_int(panel, PHASE_TEST_2);
    s.test = ctrl_int(panel, PHASE_TEST);
    // Read and not used: FIXDATA, PHASED, PLUSTEN, PLUSONE, NSPEEDY.
    s.extra_point = extra_point;
    s.unattended = s.batch != 0;
    return s;
}

// GO passes extra point 1 and GO2 passes 0. The run's status becomes the callback's return value.
int PhasingCallback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case PHASE_GO: return run_phasing(panel, 1);
    case PHASE_GO2: return run_phasing(panel, 0);
    case PHASE_BASEFILE: switch_background(panel); return 0;
    default: return 0;
    }
}

// Returns 1 after clearing the pair indices, the background, the detachment and the kept
// transients, so the next pair starts with none of them.
int PhaseCallback(int panel, int event, void*, int, int)
{
    if (event != EVENT_CLOSE)
        return 0;
    hide_panel(panel);
    phasing_mode = 0;
    partner_data = -1;
    phased_data = -1;
    background_data = -1;
    attach_phasing_partner();
    forget_kept_transients();
    return 1;
}

// Zeroes the span between the cursors on the phased entry's window.
int ZeroSpectrum_callback(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        zero_between_cursors(phased_data);
    return 0;
}

// Works on the partner only while phasing_partner names one; a detached or missing partner gives
// -1, which zero_between_cursors skips.
int ZeroExcite_callback(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        zero_between_cursors(phasing_partner());
    return 0;
}

// n is capped by both points and the data's size, and the partner is also capped by n. E.g. a
// phased entry with 4096 points and a partner with 2048 points negates 4096 and 2048 values.
int FlipData_callback(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || !record_in_use(phased_data))
        return 0;
    ScanParams& sp = panels[phased_data].spectrum;
    const std::size_t n = std::min(std::size_t(std::max(sp.points, 0)), sp.data.size());
    for (std::size_t i = 0; i < n; ++i)
        sp.data[i] = -sp.data[i];
    const int partner = phasing_partner();
    if (partner >= 0) {
        ScanParams& p = panels[partner].spectrum;
        const std::size_t m = std::min({n, std::size_t(std::max(p.points, 0)), p.data.size()});
        for (std::size_t i = 0; i < m; ++i)
            p.data[i] = -p.data[i];
    }
    redraw(phased_data);
    redraw(partner);
    return 0;
}

// Returns 1 on cancel as well as on success, so switch_background keeps the current background
// when the dialog is cancelled.
int OpenSubtractFile()
{
    char chosen[512] = {0};
    if (FileSelectPopupinThread(chosen, "Open TAVIX Background File", "*.dat",
                                "*.dat;*.swf;*.Z;*.dat.new", VAL_LOAD_BUTTON) != 1)
        return 1;
    const std::string path = chosen;
    // The new entry is made active before reading. On each failure, the previously active entry is
    // put back, or none if it is gone.
    const int index = Get_New_Panel(panels);
    if (index < 0) {
        MessagePopup(kTooManyTitle, kTooManyText);
        return -2;
    }
    WaitCursor wait;
    const int previous = active_panel;
    set_active_entry(index);
    DataRecord& rec = panels[index];
    reset_entry_for_reading(rec, source_tavix);
    if (Get_Tavix_Data(path, &rec.spectrum) != 0 || refuse_too_short(rec.spectrum, path)) {
        set_active_entry(record_in_use(previous) ? previous : -1);
        return -1;
    }
    // Whole: the experiment script is read again through the path.
    rec.spectrum.path = path;
    if (Initialize_Display(&rec, parent_panel) != 0) {
        // The arrays are released when no display can be set up, because the entry is abandoned at
        // that point.
        release_spectrum_arrays(rec.spectrum);
        set_active_entry(record_in_use(previous) ? previous : -1);
        return -1;
    }
    Update_Display(&rec);
    if (spectrum_table_hooks().set_graph_attribute)
        spectrum_table_hooks().set_graph_attribute(1);
    if (spectrum_table_hooks().thrash_two_decimals)
        spectrum_table_hooks().thrash_two_decimals();
    // The index is recorded only after the window shows, so a failed load never sets
    // background_data.
    background_data = index;
    return 1;
}

int SubtractFile()
{
    const bool quiet = phasing_unattended();
    // Without a phased entry, -1 is returned before anything is reported.
    if (!record_in_use(phased_data))
        return -1;
    const int background =
        record_in_use(background_data) && background_data != phased_data ? background_data : -1;
    // A background equal to the phased entry is passed as null, just like a missing one.
    ScanParams* bg = background >= 0 ? &panels[background].spectrum : nullptr;
    const int status = subtract_background(&panels[phased_data].spectrum, bg);
    if (status == 1) {
        set_ctrl_val(phase_panel_handle(), PHASE_BASEFILE, 0);
        background_data = -1;
    } else {
        phasing_report(quiet, "Background Not Subtracted",
                       describe_background_refusal(status, panels[phased_data].spectrum, bg));
    }
    return status;
}

bool hand_over_switch(int panel, int control, int event)
{
    // Does nothing unless a commit turned the switch on. Resetting it to off lets the next press
    // hand over again.
    if (event != EVENT_COMMIT || !ctrl_int(panel, control))
        return false;
    hide_panel(panel);
    set_ctrl_val(panel, control, 0);
    return true;
}

void register_phase_callbacks()
{
    register_ctrl_callback("PhasingCallback", PhasingCallback);
    register_panel_callback("PhaseCallback", PhaseCallback);
    register_ctrl_callback("ZeroSpectrum_callback", ZeroSpectrum_callback);
    register_ctrl_callback("ZeroExcite_callback", ZeroExcite_callback);
    register_ctrl_callback("FlipData_callback", FlipData_callback);
}

void show_phase_result_texts(double score, int degrees, bool constant_shift, double drop,
                             double sweep_rate, double delay)
{
    const DataRecord* rec = current_record();
    // Nothing is shown when there is no current entry or its window handle is not positive.
    if (!rec || rec->graph_panel <= 0)
        return;
    const int gp = rec->graph_panel;
    // Each text is written and its control made visible; the window is then laid out again to fit
    // them.
    auto put = [gp](int control, const std::string& text) {
        set_ctrl_val(gp, control, text);
        set_ctrl_attr(gp, control, ATTR_VISIBLE, 1);
    };
    put(PLOTPANEL_SCORE, c_sprintf("PhaseScore %f", score));
    put(PLOTPANEL_CTERM, c_sprintf(constant_shift ? "C Shift %i" : "C Term %i", degrees));
    // A score of 0 (nothing above the threshold) has no ratio to show.
    put(PLOTPANEL_DROP, c_sprintf("Drop %f", score != 0 ? drop / score : 0.0));
    put(PLOTPANEL_CHIRP_A, c_sprintf("A %f", sweep_rate));
    put(PLOTPANEL_CHIRP_B, c_sprintf("B %f", delay));
    relayout_graph_window(gp);
}
