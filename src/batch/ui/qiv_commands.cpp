/*
 * Splits the current time-domain transient into equal segments, each opened as a new spectrum
 * entry with its own graph window, and optionally processes, zooms, measures and saves each one.
 * The QIV panel is the only entry point: open_qiv_special loads it, and SetupQivPanel records the
 * source entry and its point count in the shared qiv_source and qiv_source_points and fills the
 * choice rings. CheckQivSpecial and RedoNumberQiv keep the segment count consistent with the skip,
 * length and step as the user edits them. OK runs ProcessQivSpecial under a long-run guard, one
 * segment per loop pass, with qiv_stop as the stop flag. After a run the panel is always
 * discarded.
 */
#include "batch/ui/qiv_commands.h"

#include <algorithm>
#include <vector>

#include "batch/batch_state.h"
#include "batch/qiv_segments.h"
#include "batch/ui/run_panels.h"
#include "datafiles/conversions.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/trace_exports.h"
#include "datafiles/ui/export_commands.h"
#include "datafiles/ui/save_commands.h"
#include "panels/batch.h"
#include "panels/dadereri.h"
#include "panels/plotting.h"
#include "platform/base/console.h"
#include "platform/base/file_choice.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"
#include "platform/base/workers.h"
#include "platform/ui/graph_popup.h"
#include "platform/ui/ui.h"
#include "shell/graph_windows.h"
#include "shell/process_menu.h"
#include "shell/spectrum_table.h"
#include "shell/zoom_panel.h"

namespace {

// Shown whenever the fit check fails, whether on OK or while the count, step, length or skip is
// being edited.
constexpr const char* kTooFewTitle = "Not Enough Datapoints in Spectrum to Perform Operation.";
constexpr const char* kTooFewText = "Aborting.";

// Set only for the length of ProcessQivSpecial. The loop calls ProcessSystemEvents, so OK, Cancel
// and the close box can arrive mid-run; they consult this flag so a second run never starts and
// the panel is not discarded under the running loop.
bool running = false;

// v starts at 0, so a control whose value is not read in reports 0.
int ring_value(int control)
{
    int v = 0;
    get_ctrl_val(qiv_panel, control, v);
    return v;
}

// Replaces the ring's items, with the integers as the item values. Labels come from
// qiv_point_label for point counts and plain decimals for segment counts. With no values the ring
// is left empty.
void fill_ring(int control, const std::vector<int>& values, bool point_labels)
{
    clear_list(qiv_panel, control);
    std::vector<std::string> labels;
    std::vector<double> numbers;
    for (int v : values) {
        labels.push_back(point_labels ? qiv_point_label(v) : c_sprintf("%i", v));
        numbers.push_back(v);
    }
    if (!labels.empty())
        insert_list_items(qiv_panel, control, -1, labels, numbers);
}

void dim(int control, bool dimmed) { set_ctrl_attr(qiv_panel, control, ATTR_DIMMED, dimmed); }

// Checks that the entry recorded at setup still holds the same spectrum shape: in use, a
// transient, the same point count, and at least that many samples stored. This catches the entry
// being closed or reused for another spectrum while the panel stayed open.
bool source_open()
{
    return record_in_use(qiv_source) && panels[qiv_source].spectrum.domain == domain_transient &&
           panels[qiv_source].spectrum.points == qiv_source_points &&
           panels[qiv_source].spectrum.data.size() >= static_cast<std::size_t>(qiv_source_points);
}

// Resets the shared source state as well, so a later open starts fresh from the current record.
void discard_qiv_panel()
{
    if (loaded(qiv_panel)) {
        hide_panel(qiv_panel);
        discard_panel(qiv_panel);
    }
    qiv_panel = 0;
    qiv_source = -1;
    qiv_source_points = 0;
}

// The run's settings, read from the panel at its start.
struct QivRun {
    // Options that are off keep these defaults. W is read only when keep is set, and threshold
    // only when processing is on.
    bool process = false, zoom = false, save = false, keep = false, plot = false, cof = false,
         plot_cof = false;
    int P = 0, S = 0, n = 0, K = 0, W = 1, type = 0, domain = 0, window = 0, truncations = 0,
        zero_fills = 0, baseline = 0;
    double threshold = 1e8, zoom_max = 0, zoom_min = 0;
    std::string base;
};

// Reads the settings only for the sections whose switch is on, so an unused section's controls do
// not affect the run.
QivRun read_run()
{
    QivRun r;
    r.process = ctrl_int(qiv_panel, QIV_PROCESS) != 0;
    r.zoom = ctrl_int(qiv_panel, QIV_ZOOM) != 0;
    r.save = ctrl_int(qiv_panel, QIV_SAVE) != 0;
    r.P = ring_value(QIV_PROCESSPTS);
    r.S = ring_value(QIV_STEP);
    r.n = ring_value(QIV_NUMBER);
    r.keep = ctrl_int(qiv_panel, QIV_TAVIX) != 0;
    r.K = ctrl_int(qiv_panel, QIV_SKIP);
    if (r.keep)
        r.W = ctrl_int(qiv_panel, QIV_PANELS);
    if (r.save) {
        r.base = ctrl_string(qiv_panel, QIV_NAME);
        r.type = ring_value(QIV_TYPE);
    }
    if (r.process) {
        r.domain = ring_value(QIV_DOMAIN);
        r.window = ring_value(QIV_APODIZE);
        r.truncations = ctrl_int(qiv_panel, QIV_TRUNCATE);
        r.zero_fills = ctrl_int(qiv_panel, QIV_ZEROFILL);
        r.baseline = ctrl_int(qiv_panel, QIV_BASELINE);
        r.cof = ctrl_int(qiv_panel, QIV_COF) != 0;
        r.plot_cof = ctrl_int(qiv_panel, QIV_PLOTCOF) != 0;
        r.threshold = ctrl_double(qiv_panel, QIV_COFTHRESH);
    }
    if (r.zoom) {
        r.zoom_max = ctrl_double(qiv_panel, QIV_MAX);
        r.zoom_min = ctrl_double(qiv_panel, QIV_MIN);
        r.plot = ctrl_int(qiv_panel, QIV_PLOT) != 0;
    }
    return r;
}

// The run's own press of the process panel's OK, with the segment's settings.
void process_segment(const QivRun& r)
{
    // Fills the process panel with the segment's settings and then triggers its OK handler
    // directly. If no process panel is available, the segment is left unprocessed.
    const int panel = process_panel();
    if (panel <= 0)
        return;
    set_ctrl_val(panel, PROCESS_ZEROFILL, r.zero_fills);
    set_ctrl_val(panel, PROCESS_BASELINE, r.baseline);
    set_ctrl_val(panel, PROCESS_TRUNCATE, r.truncations);
    // Only four apodize choices exist, so any window index outside 0..3 is clamped. Domain 0 picks
    // the first transform entry, and every other domain picks the second.
    set_ctrl_index(panel, PROCESS_APODIZE, std::clamp(r.window, 0, 3));
    set_ctrl_index(panel, PROCESS_TRANSFORM, r.domain == 0 ? 0 : 1);
    set_ctrl_val(panel, PROCESS_WINDOW, 0);
    set_ctrl_val(panel, PROCESS_AUTO_PROCESS, 1);
    // The press is made under LongRunOwnPress for as long as the handler runs, marking it as the
    // run's own action rather than a user press.
    LongRunOwnPress own;
    ProcessCallback(panel, PROCESS_OK, EVENT_COMMIT, nullptr, 0, 0);
}

void show_axis(int entry, int domain)
{
    // Indexed by the run's domain, clamped to 0..3: 0 time, 1 m/z, 2 frequency, 3 point.
    static const int items[] = {PLOTMENU_ATTRIBUTES_XAXIS_TIME, PLOTMENU_ATTRIBUTES_XAXIS_MZ,
                                PLOTMENU_ATTRIBUTES_XAXIS_FREQUENCY,
                                PLOTMENU_ATTRIBUTES_XAXIS_POINT};
    LongRunOwnPress own;
    plot_menu_item(entry, items[std::clamp(domain, 0, 3)]);
}

void zoom_segment(const QivRun& r)
{
    // The zoom panel's right cursor gets the maximum and its left cursor the minimum; then its
    // Zoom handler is triggered.
    const int panel = manual_zoom_panel();
    if (panel <= 0)
        return;
    set_ctrl_val(panel, MANUALZOOM_RIGHT_CURSOR, r.zoom_max);
    set_ctrl_val(panel, MANUALZOOM_LEFT_CURSOR, r.zoom_min);
    LongRunOwnPress own;
    ManualZoomCallback(panel, MANUALZOOM_ZOOM, EVENT_COMMIT, nullptr, 0, 0);
}

// The segment must be the active entry, because Close_Active_Spectrum closes whatever is active.
// Afterwards the source is made active again if it is still open.
void close_segment(int entry, int source)
{
    {
        LongRunOwnPress own;
        set_active_entry(entry);
        Close_Active_Spectrum();
    }
    // Marks the entry as having no graph window once it has been closed.
    panels[entry].graph_panel = -1;
    if (record_in_use(source))
        set_active_entry(source);
}

// The x values are the sample indices 0..n-1, so each plot has one point per segment.
void plot(const std::string& title, const std::vector<double>& y)
{
    std::vector<double> x(y.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<double>(i);
    xy_graph_popup(title, x.data(), y.data(), static_cast<long>(y.size()));
}

// Makes segment j as a new entry with its window; -1 when no entry is free.
int make_segment(const QivRun& r, int j, int source)
{
    // Builds the entry from defaults plus the source's parameters, then overrides the point count,
    // domain and parent. Returns -2 when the display cannot be set up; ProcessQivSpecial stops the
    // run without a message in that case.
    const int e = Get_New_Panel(panels);
    if (e < 0)
        return -1;
    set_active_entry(e);
    DataRecord& rec = panels[e];
    release_spectrum_arrays(rec.spectrum);
    const ScanParams& src = panels[source].spectrum;
    reset_entry_for_reading(rec, src.source_kind);
    Set_Default_Parameters(&rec.spectrum);
    TransferParametersfromSpectrum(&src, &rec.spectrum);
    rec.spectrum.points = r.P;
    rec.spectrum.domain = domain_transient;
    rec.spectrum.parent = source;
    rec.spectrum.source_kind = src.source_kind;
    rec.spectrum.expcount = src.expcount;
    // Copies P samples for segment j, given the skip K and step S. The used span that
    // RedoNumberQiv reports, K + P + (n-1)*S, matches segments starting S points apart after the
    // skipped ones.
    qiv_copy_segment(src.data, r.K, r.S, j, r.P, rec.spectrum.data);
    LongRunOwnPress own;
    if (Initialize_Display(&rec, parent_panel) != 0) {
        release_spectrum_arrays(rec.spectrum);
        return -2;
    }
    show_graph_window(&rec);
    // Every segment carries the source's path: its window says which segment it holds.
    if (rec.graph_panel > 0)
        set_panel_attr(rec.graph_panel, ATTR_TITLE,
                       c_sprintf("%s - segment %d of %d", rec.spectrum.path.c_str(), j + 1, r.n));
    Update_Display(&rec);
    if (spectrum_table_hooks().set_graph_attribute)
        spectrum_table_hooks().set_graph_attribute(0);
    return e;
}

}  // namespace

// A panel that is already loaded is only brought forward, keeping its settings. With no current
// record, the open dialog is offered first. Only a time-domain transient is accepted as the
// source.
void open_qiv_special()
{
    if (loaded(qiv_panel)) {
        display_panel(qiv_panel);
        return;
    }
    if (!current_record() && open_spectrum_dialog(tavix_opener(), parent_panel) < 0)
        return;
    const DataRecord* rec = current_record();
    if (!rec)
        return;
    if (rec->spectrum.domain != domain_transient) {
        MessagePopup("Qiv Special", "The current spectrum is not a time-domain transient.");
        return;
    }
    if (!load_run_panel(qiv_panel, "batch.uir", QIV, "Qiv Special",
                        "The panel could not be loaded."))
        return;
    SetupQivPanel();
    display_panel(qiv_panel);
}

void SetupQivPanel()
{
    if (!loaded(qiv_panel) || !current_record())
        return;
    // Records the active entry as the source. source_open later compares the entry against this
    // snapshot.
    qiv_source = active_panel;
    qiv_source_points = panels[active_panel].spectrum.points;
    const int N = qiv_source_points;
    set_ctrl_val(qiv_panel, QIV_AVAIL, N);
    // The length and step rings share one list of choices derived from N, and the count ring
    // starts from qiv_first_counts(N).
    const std::vector<int> points = qiv_point_choices(N);
    fill_ring(QIV_PROCESSPTS, points, true);
    fill_ring(QIV_STEP, points, true);
    fill_ring(QIV_NUMBER, qiv_first_counts(N), false);
    set_ctrl_val(qiv_panel, QIV_PANELS, CheckTAVIXCount());
    CheckQivSpecial();
    set_ctrl_val(qiv_panel, QIV_PROGRESS, 0);
    set_ctrl_attr(qiv_panel, QIV_PROGRESS, ATTR_MAX_VALUE, 1);
}

// Returns 0 when the chosen skip, length, step and count fit the source, else -1 with the WARN
// indicator set. With "max files" on, qiv_fit supplies the largest count that fits and the count
// ring is moved to it when offered.
int CheckQivSpecial()
{
    if (!loaded(qiv_panel))
        return -1;
    set_ctrl_val(qiv_panel, QIV_WARN, 0);
    const bool most = ctrl_int(qiv_panel, QIV_MAXFILES) != 0;
    const QivFit f =
        qiv_fit(qiv_source_points, ctrl_int(qiv_panel, QIV_SKIP), ring_value(QIV_PROCESSPTS),
                ring_value(QIV_STEP), ring_value(QIV_NUMBER), most);
    if (most) {
        int index = -1;
        if (get_index_from_value(qiv_panel, QIV_NUMBER, f.count, index) == 0 && index >= 0)
            set_ctrl_index(qiv_panel, QIV_NUMBER, index);
    }
    set_ctrl_val(qiv_panel, QIV_AVAIL, f.available);
    set_ctrl_val(qiv_panel, QIV_USED, f.required);
    // The most that fit may be a single segment, which the ring does not offer.
    const bool fits = f.fits && (!most || ring_value(QIV_NUMBER) == f.count);
    if (!fits) {
        set_ctrl_val(qiv_panel, QIV_WARN, 1);
        return -1;
    }
    return 0;
}

// Rebuilds the count ring for the current skip, length and step. The previous selection is kept if
// its index still exists, else the last item is selected; for example, index 7 with five counts
// becomes index 4.
void RedoNumberQiv()
{
    if (!loaded(qiv_panel))
        return;
    const int K = ctrl_int(qiv_panel, QIV_SKIP);
    const int available = qiv_source_points - K;
    const int P = ring_value(QIV_PROCESSPTS);
    const int S = ring_value(QIV_STEP);
    int index = -1;
    get_ctrl_index(qiv_panel, QIV_NUMBER, index);
    const std::vector<int> counts = qiv_counts(available, P, S);
    fill_ring(QIV_NUMBER, counts, false);
    if (!counts.empty())
        set_ctrl_index(qiv_panel, QIV_NUMBER,
                       index >= 0 && index < static_cast<int>(counts.size())
                           ? index
                           : static_cast<int>(counts.size()) - 1);
    set_ctrl_val(qiv_panel, QIV_AVAIL, available);
    // Used points are K + P + (n-1)*S; for example, K=100, P=1024, S=512 and n=4 gives 100 + 1024
    // + 1536 = 2660.
    set_ctrl_val(qiv_panel, QIV_USED, K + P + (ring_value(QIV_NUMBER) - 1) * S);
}

// Returns one less than the free spectrum entries, or -1 when the fit check fails. SetupQivPanel
// writes this result into the panels control as it stands. The warning appears only when keeping
// windows is on and more segments are requested than that limit.
int CheckTAVIXCount()
{
    if (CheckQivSpecial() != 0)
        return -1;
    const int m = free_spectrum_entries() - 1;
    const int n = ring_value(QIV_NUMBER);
    if (n > m && ctrl_int(qiv_panel, QIV_TAVIX))
        MessagePopup("Insufficient Number of Analysis Panels to Display All Results",
                     c_sprintf("Analysis will display %i of the requested %i results due to "
                               "system limits.",
                               m, n));
    return m;
}

int QivSaveFiles(int j, const std::string& base, int type)
{
    const std::string name = qiv_segment_name(base, j, type);
    // Refuses to overwrite a file that some open spectrum was loaded from, and reports it on the
    // console.
    for (const DataRecord& r : panels)
        if (r.in_use && r.spectrum.path == name) {
            console_printf("Qiv Special: segment %d was not saved: %s is the data file of an open "
                           "spectrum.\n",
                           j, name.c_str());
            return -1;
        }
    // Type 0 writes raw CSV and any other type writes a TAVIX file, saving whichever entry is
    // active at that moment.
    const int rc =
        type == 0 ? SaveRawSpectrum(1, name.c_str(), raw_export_csv) : SaveasTAVIX(1, name.c_str());
    if (rc != 0) {
        console_printf("Qiv Special: segment %d could not be saved as %s.\n", j, name.c_str());
        return -1;
    }
    return 0;
}

// Finds the refined maximum between the record's zoom limits x_min and x_max and converts that
// point to m/z. A negative result, meaning no maximum, gives 0.
double MaxPeakFromZoom(const DataRecord& record)
{
    const ScanParams& s = record.spectrum;
    const int n = std::min(s.points, static_cast<int>(s.data.size()));
    const double p = qiv_refined_maximum(s.data.data(), n, static_cast<int>(record.x_min),
                                         static_cast<int>(record.x_max));
    const double mz = p < 0 ? 0 : SPt_tomass(p, s);
    console_printf("Maxmz equals %f\n", mz);
    return mz;
}

// Runs the segments, stopping early on qiv_stop or when an entry cannot be made. Returns -1 on a
// failed start or when making a segment fails, and 0 otherwise. Stopping early still counts as
// success, and unreached segments stay 0 in the plots.
int ProcessQivSpecial()
{
    if (!loaded(qiv_panel))
        return -1;
    QivRun r = read_run();
    set_ctrl_val(qiv_panel, QIV_PROGRESS, 0);
    // The progress maximum is at least 1, so a zero count never sets a zero maximum.
    set_ctrl_attr(qiv_panel, QIV_PROGRESS, ATTR_MAX_VALUE, std::max(r.n, 1));
    if (r.save && r.base.empty()) {
        MessagePopup("Aborting - Filename is blank.",
                     "please select filename or deselect Save file option.");
        return -1;
    }
    const int source = qiv_source;
    // Claims the source for the run. If another long run holds it, the busy notice is shown and
    // the run does not start.
    LongRun guard(kQivRunName, source);
    if (!guard) {
        show_long_run_busy();
        return -1;
    }
    // It drives what the general batch drives, so what that refuses, this refuses.
    guard.refuse_as(kBatchRunName);
    running = true;
    // The arrays are sized to n only when their plot is wanted, and are indexed by j.
    std::vector<double> maxima(r.plot ? static_cast<std::size_t>(r.n) : 0, 0.0);
    std::vector<double> cof(r.cof ? static_cast<std::size_t>(r.n) : 0, 0.0);
    if (r.plot)
        console_clear();
    int status = 0;
    // Each pass makes segment j, optionally saves a TAVIX copy before processing, then processes,
    // zooms, optionally saves CSV after processing, and finally closes or keeps the window.
    for (int j = 0; j < r.n && !qiv_stop; ++j) {
        const int e = make_segment(r, j, source);
        if (e < 0) {
            // Only the no-free-entry case gets a message; a display failure (-2) stops the run
            // without one.
            if (e == -1)
                MessagePopup("Too Many Files Open.", "Aborting");
            status = -1;
            break;
        }
        // The new entry is claimed only while it is being worked on and released before it is
        // closed or kept.
        guard.also_claim(e);
        if (r.save && r.type == 1)
            QivSaveFiles(j, r.base, 1);
        if (r.process) {
            process_segment(r);
            show_axis(e, r.domain);
            if (r.cof && record_in_use(e)) {
                const ScanParams& s = panels[e].spectrum;
                cof[static_cast<std::size_t>(j)] = qiv_centre_of_frequency(
                    s.data.data(), std::min(s.points, static_cast<int>(s.data.size())), s.bandwidth,
                    r.threshold);
            }
        }
        if (r.zoom && record_in_use(e)) {
            zoom_segment(r);
            Update_Display(&panels[e]);
            if (r.plot)
                maxima[static_cast<std::size_t>(j)] = MaxPeakFromZoom(panels[e]);
        }
        if (r.save && r.type == 0)
            QivSaveFiles(j, r.base, 0);
        guard.unclaim(e);
        // With keep on and W=3, segments 0, 1 and 2 keep their windows and the rest are closed.
        // With keep off, every segment is closed.
        if (!r.keep || j >= r.W)
            close_segment(e, source);
        else if (record_in_use(source))
            set_active_entry(source);
        if (loaded(qiv_panel))
            set_ctrl_val(qiv_panel, QIV_PROGRESS, j + 1);
        ProcessSystemEvents();
    }
    // Setting qiv_stop here ends the run state in the same way whether the loop finished or was
    // stopped.
    qiv_stop = 1;
    running = false;
    if (status != 0)
        return status;
    if (r.plot)
        plot("Absolute value versus process scan", maxima);
    if (r.plot_cof && r.cof) {
        plot("COF display", cof);
        const double bandwidth = record_in_use(source) ? panels[source].spectrum.bandwidth : 0.0;
        plot("Sweep Rate", qiv_sweep_rates(cof, r.S, bandwidth));
    }
    return 0;
}

// Handles commits on the QIV panel only. OK is ignored while a run is going and rechecks the
// source and the fit before starting. Stop and Cancel set qiv_stop, and Cancel discards the panel
// only when no run is going. Editing the count, step, length or skip rechecks the fit.
int Qiv_Callback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || panel != qiv_panel)
        return 0;
    switch (control) {
    case QIV_OK:
        if (running)
            break;
        qiv_stop = 0;
        if (!source_open()) {
            MessagePopup("Qiv Special",
                         "The spectrum this panel was opened for is no longer open.");
            discard_qiv_panel();
            break;
        }
        if (CheckQivSpecial() != 0) {
            MessagePopup(kTooFewTitle, kTooFewText);
            break;
        }
        dim(QIV_CANCEL, true);
        dim(QIV_OK, true);
        ProcessQivSpecial();
        // Reached after ProcessQivSpecial returns, successful or not, so each OK that starts a run
        // ends with the panel gone.
        discard_qiv_panel();
        break;
    case QIV_STOP: qiv_stop = 1; break;
    case QIV_CANCEL:
        qiv_stop = 1;
        if (!running)
            discard_qiv_panel();
        break;
    case QIV_NUMBER:
        if (CheckQivSpecial() != 0)
            MessagePopup(kTooFewTitle, kTooFewText);
        break;
    case QIV_STEP:
    case QIV_PROCESSPTS:
    case QIV_SKIP:
        RedoNumberQiv();
        if (CheckQivSpecial() != 0)
            MessagePopup(kTooFewTitle, kTooFewText);
        break;
    case QIV_BROWSE: {
        const std::string path =
            choose_file("Select file and folder for resultant files.", "*.*", "", VAL_SAVE_BUTTON);
        if (!path.empty())
            set_ctrl_val(qiv_panel, QIV_NAME, path);
        break;
    }
    default: break;
    }
    return 0;
}

// Dims each switch's dependent controls while that switch is off, and rechecks the panel limit
// when the switches that use it are turned on.
int QivDisplay_CallBack(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || panel != qiv_panel)
        return 0;
    const bool off = ctrl_int(panel, control) == 0;
    switch (control) {
    case QIV_SAVE:
        for (int c : {QIV_TYPE, QIV_NAME, QIV_BROWSE})
            dim(c, off);
        break;
    case QIV_ZOOM:
        for (int c : {QIV_SWITCH, QIV_MIN, QIV_MAX, QIV_PLOT})
            dim(c, off);
        break;
    case QIV_MAXFILES:
        if (!off)
            CheckTAVIXCount();
        break;
    case QIV_TAVIX:
        if (!off)
            set_ctrl_val(panel, QIV_PANELS, CheckTAVIXCount());
        dim(QIV_PANELS, off);
        break;
    case QIV_PROCESS:
        // The panels control is dimmed first and enabled again only when both processing and
        // keeping windows are on.
        dim(QIV_PANELS, true);
        for (int c : {QIV_DOMAIN, QIV_BASELINE, QIV_TRUNCATE, QIV_ZEROFILL, QIV_APODIZE, QIV_COF,
                      QIV_PLOTCOF, QIV_COFTHRESH})
            dim(c, off);
        if (!off && ctrl_int(panel, QIV_TAVIX)) {
            CheckTAVIXCount();
            dim(QIV_PANELS, false);
        }
        break;
    default: break;
    }
    return 0;
}

// Closing sets qiv_stop and discards the panel only when no run is going; during a run, OK's
// handler discards it afterwards. The close is always reported as handled with 1.
int QivPanel_Callback(int panel, int event, void*, int, int)
{
    if (event != EVENT_CLOSE || panel != qiv_panel)
        return 0;
    // During a run the close box stops it; the panel goes when the run ends.
    qiv_stop = 1;
    if (!running)
        discard_qiv_panel();
    return 1;
}

// The names must match those the panel resource uses for its callbacks.
void register_qiv_callbacks()
{
    register_ctrl_callback("Qiv_Callback", Qiv_Callback);
    register_ctrl_callback("QivDisplay_CallBack", QivDisplay_CallBack);
    register_panel_callback("QivPanel_Callback", QivPanel_Callback);
}
