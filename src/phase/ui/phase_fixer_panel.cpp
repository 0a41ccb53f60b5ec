/*
 * Opens a data file into a free entry, makes it the phased entry (phased_data), and drives the
 * twin panels PHASEFIX and PHASEFIX2 through standard phasing and Batch Calculate. Batch Calculate
 * splits a point range into sections, scores them on the worker threads and fills the results
 * table and both graphs. The steps share the global phased_data and the panel handles, and they
 * must run in order: Batch Calculate refuses to run until standard phasing has left a phase array
 * covering every point. The queue repeats opening, standard phasing, saving through the hook and
 * closing for each file, with popups sent to the console.
 */
#include "phase/ui/phase_fixer_panel.h"

#include "datafiles/conversions.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/tavix_reader.h"
#include "panels/phasefixer.h"
#include "panels/plotting.h"
#include "phase/excite_script.h"
#include "phase/phase_fixer.h"
#include "phase/phasing_run.h"
#include "phase/standard_phase.h"
#include "phase/ui/phase_panel.h"
#include "phase/ui/phasing_loaders.h"
#include "platform/base/colours.h"
#include "platform/base/console.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/graph.h"
#include "platform/ui/ui.h"
#include "shell/graph_windows.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"
#include "shell/window_layout.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>

// Set by labelled_panel; a failed load leaves 0, so the next request tries to load again.
int phasefix_panel = 0;
int phasefix2_panel = 0;

// The twin panels share their control numbers, so the operations address either panel by the
// first panel's constants.
static_assert(PHASEFIX2_LOWFREQ == PHASEFIX_LOWFREQ && PHASEFIX2_FINALPT == PHASEFIX_FINALPT &&
              PHASEFIX2_RESULTS == PHASEFIX_RESULTS && PHASEFIX2_DDATA == PHASEFIX_DDATA &&
              PHASEFIX2_COMPAREDATA == PHASEFIX_COMPAREDATA &&
              PHASEFIX2_BATCHCAL == PHASEFIX_BATCHCAL && PHASEFIX2_PROGRESS == PHASEFIX_PROGRESS &&
              PHASEFIX2_STANDARD == PHASEFIX_STANDARD &&
              PHASEFIX2_USEDSLOPE == PHASEFIX_USEDSLOPE && PHASEFIX2_DSLOPE == PHASEFIX_DSLOPE &&
              PHASEFIX2_SET1X1 == PHASEFIX_SET1X1 && PHASEFIX2_VIZINIT == PHASEFIX_VIZINIT &&
              PHASEFIX2_VIZFINAL == PHASEFIX_VIZFINAL &&
              PHASEFIX2_SECTIONNUM == PHASEFIX_SECTIONNUM &&
              PHASEFIX2_SECTIONWIDTH == PHASEFIX_SECTIONWIDTH &&
              PHASEFIX2_DIVIDE == PHASEFIX_DIVIDE && PHASEFIX2_FITVAL == PHASEFIX_FITVAL &&
              PHASEFIX2_MIDTHIRD == PHASEFIX_MIDTHIRD && PHASEFIX2_SAVEFREQ == PHASEFIX_SAVEFREQ &&
              PHASEFIX2_INITPT == PHASEFIX_INITPT && PHASEFIX2_PHASEPTS == PHASEFIX_PHASEPTS &&
              PHASEFIX2_HIGHFREQ == PHASEFIX_HIGHFREQ);

namespace {

// Title of every message this panel gives, whether it appears as a popup or in the queue's console
// output.
constexpr const char* kTitle = "Phase Fixer";

// Whether the queue is running: its messages go to the standard-I/O window.
bool queue_running() { return phasing_unattended(); }

void tell(const std::string& title, const std::string& text)
{
    // phasing_report decides where the text goes from the unattended flag, so queued runs do not
    // stop on a dialog.
    phasing_report(queue_running(), title, text);
}

// Thin setters for a control's visibility and dimming; the bool becomes the attribute's value.
void show(int panel, int control, bool on) { set_ctrl_attr(panel, control, ATTR_VISIBLE, on); }
void dim(int panel, int control, bool on) { set_ctrl_attr(panel, control, ATTR_DIMMED, on); }

// Called before each standard or batch run so that plots from an earlier run do not pile up on
// either graph.
void clear_graphs(int panel)
{
    graph_delete_all_plots(panel, PHASEFIX_DDATA);
    graph_delete_all_plots(panel, PHASEFIX_COMPAREDATA);
}

// The axis names the graphs carry on both panels.
void label_graphs(int panel)
{
    // A handle of 0 means the panel did not load, so there are no graphs to label.
    if (panel <= 0)
        return;
    graph_set_axis_label(panel, PHASEFIX_DDATA, GRAPH_X_AXIS, "Frequency");
    graph_set_axis_label(panel, PHASEFIX_DDATA, GRAPH_Y_AXIS, "Phase");
    graph_set_axis_label(panel, PHASEFIX_COMPAREDATA, GRAPH_X_AXIS, "Frequency");
    graph_set_axis_label(panel, PHASEFIX_COMPAREDATA, GRAPH_Y_AXIS, "Abundance");
}

// A fixer panel's handle, the panel loaded on first use with its graphs labelled.
int labelled_panel(int& handle, int number)
{
    // Taken before panel_handle overwrites the handle, so the labels are set only on the load that
    // actually creates the panel, not on every request.
    const bool fresh = handle <= 0;
    handle = std::max(0, panel_handle("phasefixer.uir", number));
    if (fresh)
        label_graphs(handle);
    return handle;
}

// Opening steps 1 to 5: a free entry made current, read, shown and made the phased entry.
int open_phased_entry(const std::string& path)
{
    // The second callback marks the entry as being phased (phasing_mode 1) and stores the path in
    // the record. Results are mapped to PhaseFixOpenStatus: -1 (no free entry) becomes
    // phase_fix_no_entry (-2), and any other negative value becomes phase_fix_read_failed (-1).
    const int index = open_phasing_entry(
        path, [](DataRecord&) {},
        [&path](DataRecord& rec) {
            phasing_mode = 1;
            // Whole: the experiment script is read again through the path.
            rec.spectrum.path = path;
        });
    if (index == -1)
        return phase_fix_no_entry;
    if (index < 0)
        return phase_fix_read_failed;
    // Every later operation on either panel works on the entry stored in this global.
    phased_data = index;
    return 0;
}

// Opening step 8.
void present(int panel)
{
    // Batch Calculate and the progress slide stay hidden until a standard-phasing commit brings
    // them back; rows from the first to the last are deleted.
    show(panel, PHASEFIX_BATCHCAL, false);
    show(panel, PHASEFIX_PROGRESS, false);
    delete_table_rows(panel, PHASEFIX_RESULTS, 1, -1);
    clear_graphs(panel);
    display_panel(panel);
}

// Opening steps 6 and 7: the excited band from the script, on the spectrum the standard
// phasing will make (2 bandwidth / points Hz apart).
void show_band(int panel, const ScanParams& sp)
{
    double high = 0, low = 0;
    GetExciteTime(sp, &high, &low, nullptr, nullptr, nullptr, 1);
    // The max guard keeps a zero point count from dividing by zero. For example, bandwidth 1e6 Hz
    // and 1e6 points give df = 2 Hz; low 100000 and high 50000 are reordered, giving first =
    // 25000, last = 50000 and 25000 phase points.
    const double df = 2.0 * sp.bandwidth / std::max(sp.points, 1);
    const double lo = std::min(low, high), hi = std::max(low, high);
    auto point = [](double v) {
        // A non-finite quotient becomes point 0; finite ones are clamped to the int range before
        // truncation.
        return std::isfinite(v) ? int(std::clamp(v, -2147483647.0, 2147483647.0)) : 0;
    };
    // floor on the low edge and ceil on the high edge keep the whole band inside the point range.
    const int first = point(std::floor(lo / df));
    const int last = point(std::ceil(hi / df));
    // The band fields show kHz, while GetExciteTime gives Hz.
    set_ctrl_val(panel, PHASEFIX_LOWFREQ, lo / 1000.0);
    set_ctrl_val(panel, PHASEFIX_HIGHFREQ, hi / 1000.0);
    set_ctrl_val(panel, PHASEFIX_INITPT, first);
    set_ctrl_val(panel, PHASEFIX_FINALPT, last);
    set_ctrl_val(panel, PHASEFIX_PHASEPTS, last - first);
}

// The phased entry current, redrawn, focused and in front.
void bring_forward(int entry)
{
    // Quietly does nothing when the entry has been closed in the meantime.
    if (!record_in_use(entry))
        return;
    set_active_entry(entry);
    // The first phasing of a transient leaves its window in the time view.
    if (panels[entry].axis_mode == AXIS_TIME && panels[entry].spectrum.domain != domain_transient)
        show_whole_spectrum(entry);
    // After the redraw, the graph panel's callback receives a got-focus event as if the user had
    // clicked it, and that panel is then raised.
    Update_Display(&panels[entry]);
    Plot_Panel_Callback(panels[entry].graph_panel, EVENT_GOT_FOCUS, nullptr, 0, 0);
    set_active_panel(panels[entry].graph_panel);
}

// The standard phasing of STANDARD; a StandardPhaseStatus.
int run_standard_phase(int panel)
{
    // Keeps the wait cursor up until the function returns, on every path.
    WaitCursor wait;
    clear_graphs(panel);
    // When SET1X1 is on, the window layout becomes one by one before phasing starts.
    if (ctrl_int(panel, PHASEFIX_SET1X1))
        SetPanelLayout(1, 1);
    const int phased = phased_data;
    if (!record_in_use(phased)) {
        tell(kTitle, "There is no spectrum to phase: open a data file with Phase > Dispersion "
                     "first.");
        return standard_phase_refused;
    }
    StandardPhaseSettings s;
    // The D slope is used only while Use D is on; otherwise 0 is passed.
    s.slope = ctrl_int(panel, PHASEFIX_USEDSLOPE) ? ctrl_double(panel, PHASEFIX_DSLOPE) : 0.0;
    s.unattended = queue_running();
    StandardPhaseHooks hooks;
    // Lets the standard phasing make the phased entry current at the point it needs to.
    hooks.make_phased_current = [phased] { set_active_entry(phased); };
    StandardPhaseResult r;
    int status = standard_phase_refused;
    try {
        status = StandardPhaseSingle(&panels[phased].spectrum, s, hooks, &r);
    } catch (const std::bad_alloc&) {
        tell("Out of Memory", "There is not enough memory to phase this spectrum.");
        return standard_phase_refused;
    }
    if (status != standard_phase_done)
        return status;
    // The band and point fields get the range the phasing actually used, ordered low to high, with
    // the point count computed as last minus first, as show_band does.
    set_ctrl_val(panel, PHASEFIX_LOWFREQ, std::min(r.low_freq, r.high_freq) / 1000.0);
    set_ctrl_val(panel, PHASEFIX_HIGHFREQ, std::max(r.low_freq, r.high_freq) / 1000.0);
    set_ctrl_val(panel, PHASEFIX_PHASEPTS, r.last - r.first);
    set_ctrl_val(panel, PHASEFIX_INITPT, r.first);
    set_ctrl_val(panel, PHASEFIX_FINALPT, r.last);
    // The phased entry is made current again before the result texts are shown and the entry is
    // raised.
    set_active_entry(phased);
    show_phase_result_texts(r.score, r.degrees, false, r.drop, r.sweep_rate, r.delay);
    bring_forward(phased);
    return status;
}

// Every commit of the standard phasing's button ends here.
void after_standard_commit(int panel)
{
    // Runs after every commit, whatever the status, so Batch Calculate becomes usable and the
    // progress slide restarts at 0.
    show(panel, PHASEFIX_BATCHCAL, true);
    dim(panel, PHASEFIX_BATCHCAL, false);
    set_ctrl_val(panel, PHASEFIX_PROGRESS, 0);
    show(panel, PHASEFIX_PROGRESS, true);
}

// A commit of STANDARD: the run, then the buttons of Batch Calculate.
int commit_standard(int panel, int control)
{
    const int status =
        control == PHASEFIX_STANDARD ? run_standard_phase(panel) : int(standard_phase_done);
    after_standard_commit(panel);
    return status;
}

void plot_section(int panel, int first, const float* values, int count, int colour, bool replace)
{
    // The initial view plots with replace on and the final view with replace off, so each section
    // shows its red start curve with the blue result over it.
    if (replace)
        graph_delete_all_plots(panel, PHASEFIX_COMPAREDATA);
    std::vector<double> x(static_cast<std::size_t>(count));
    // x holds the section's point indices, starting at `first`.
    std::iota(x.begin(), x.end(), double(first));
    graph_plot_xy(panel, PHASEFIX_COMPAREDATA, x.data(), values, count, colour);
}

// Batch Calculate on `panel`.
int batch_calculate(int panel)
{
    clear_graphs(panel);
    // Batch Calculate stays dimmed during the run; refuse undims it and returns -1 on every early
    // exit.
    dim(panel, PHASEFIX_BATCHCAL, true);
    auto refuse = [panel] {
        dim(panel, PHASEFIX_BATCHCAL, false);
        return -1;
    };
    const int phased = phased_data;
    // Requires a phase array at least as long as the point count (at least 1), which standard
    // phasing leaves behind.
    if (!record_in_use(phased) ||
        panels[phased].spectrum.phase.size() <
            static_cast<std::size_t>(std::max(panels[phased].spectrum.points, 1))) {
        tell(kTitle, "Run Standard Phase first: the sections start from the phase it leaves.");
        return refuse();
    }
    ScanParams& sp = panels[phased].spectrum;
    const int p0 = ctrl_int(panel, PHASEFIX_INITPT);
    const int p1 = ctrl_int(panel, PHASEFIX_FINALPT);
    const int m = ctrl_int(panel, PHASEFIX_SECTIONNUM);
    const int w0 = ctrl_int(panel, PHASEFIX_SECTIONWIDTH);
    const bool evenly = ctrl_int(panel, PHASEFIX_DIVIDE) != 0;
    const double slope = ctrl_double(panel, PHASEFIX_DSLOPE);
    PhaseSections sections;
    // A refused division leaves the table as it was, with the graphs already cleared.
    if (divide_phase_sections(p0, p1, m, w0, evenly, sp.points, &sections) != 0)
        return refuse();
    // When the points are divided evenly, the width comes from the division and is written back to
    // the field.
    if (evenly)
        set_ctrl_val(panel, PHASEFIX_SECTIONWIDTH, sections.section_width);

    delete_table_rows(panel, PHASEFIX_RESULTS, 1, -1);
    // One row per section: column 1 holds the centre point, column 2 its frequency, and column 3
    // later receives the angle.
    insert_table_rows(panel, PHASEFIX_RESULTS, -1, m);
    std::vector<double> frequencies(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) {
        const int centre = section_centre(sections, i);
        frequencies[std::size_t(i)] = SPt_tofreq(centre, sp);
        set_table_cell_val(panel, PHASEFIX_RESULTS, 1, i + 1, centre);
        set_table_cell_val(panel, PHASEFIX_RESULTS, 2, i + 1, frequencies[std::size_t(i)]);
    }
    set_ctrl_attr(panel, PHASEFIX_PROGRESS, ATTR_MAX_VALUE, m);
    set_ctrl_val(panel, PHASEFIX_PROGRESS, 0);

    // No other search may use the worker slots while the sections are scored.
    ThreadSlotLock slots("phase fixer");
    // Fails while another run holds the worker threads; the holder's name is given in the message.
    if (!slots) {
        tell(kTitle, "Another run (" + slots.holder() +
                         ") is using the worker threads.\nTry again when it has finished.");
        return refuse();
    }
    WaitCursor wait;
    PhaseSectionSettings settings;
    // The fit threshold is the spectrum's own phase threshold scaled by FITVAL.
    settings.threshold = sp.phase_threshold * ctrl_double(panel, PHASEFIX_FITVAL);
    settings.show_initial = ctrl_int(panel, PHASEFIX_VIZINIT) != 0;
    settings.show_final = ctrl_int(panel, PHASEFIX_VIZFINAL) != 0;
    PhaseSectionViews views;
    // Updated by section_started before each section's plots, so the views draw against that
    // section's own point indices.
    int section_first = 0;
    views.section_started = [&](int i) {
        section_first = section_start(sections, i);
        set_ctrl_val(panel, PHASEFIX_PROGRESS, i);
    };
    views.show_initial = [&](const float* v, int n) {
        plot_section(panel, section_first, v, n, kRed, true);
    };
    views.show_final = [&](const float* v, int n) {
        plot_section(panel, section_first, v, n, kBlue, false);
    };
    // Runs the event loop between sections so the panel redraws the progress and stays responsive.
    views.between_sections = [] { ProcessSystemEvents(); };
    std::vector<double> angles;
    ThreadedPhaseSections(slots, &sp, sections, settings, views, &angles);
    // The worker slots are released as soon as the scoring ends, before the table and graphs are
    // updated.
    slots.release();
    for (std::size_t i = 0; i < angles.size(); ++i)
        set_table_cell_val(panel, PHASEFIX_RESULTS, 3, int(i) + 1, angles[i]);

    std::vector<double> table_angles;
    // The angle graph is built from column 3 as the table holds it for rows 1 to m.
    get_table_column_values(panel, PHASEFIX_RESULTS, 3, 1, m, table_angles);
    const SectionAngleGraph g = section_angle_graph(frequencies, table_angles, slope);
    // The section angles are drawn in red and the fitted slope line in blue, only when
    // section_angle_graph returns points.
    if (!g.x.empty()) {
        const long n = static_cast<long>(g.x.size());
        graph_plot_xy(panel, PHASEFIX_DDATA, g.x.data(), g.angles.data(), n, kRed);
        graph_plot_xy(panel, PHASEFIX_DDATA, g.x.data(), g.slope_line.data(), n, kBlue);
    }
    bring_forward(phased);
    dim(panel, PHASEFIX_BATCHCAL, false);
    return 0;
}

}  // namespace

// Both handles load from phasefixer.uir and get their axis labels on first load.
int phasefix_panel_handle() { return labelled_panel(phasefix_panel, PHASEFIX); }

int phasefix2_panel_handle() { return labelled_panel(phasefix2_panel, PHASEFIX2); }

// A single instance for the program; each hook stays empty until other code sets it.
PhaseFixerHooks& phase_fixer_hooks()
{
    static PhaseFixerHooks hooks;
    return hooks;
}

// Only PHASEFIX gets its band fields filled from the excitation; the panel is then cleared and
// shown.
int PhaseFix(const std::string& path)
{
    WaitCursor wait;
    const int status = open_phased_entry(path);
    if (status != 0)
        return status;
    const int panel = phasefix_panel_handle();
    show_band(panel, panels[phased_data].spectrum);
    present(panel);
    return 0;
}

int PhaseFix2(const std::string& path)
{
    WaitCursor wait;
    const int status = open_phased_entry(path);
    if (status != 0)
        return status;
    // PHASEFIX2 keeps its band fields and is only cleared and shown.
    present(phasefix2_panel_handle());
    return 0;
}

int PhaseFix3(const std::vector<std::string>& paths)
{
    // Both guards last for the whole loop, so every popup raised during the queue goes to the
    // console.
    UnattendedPhasing unattended;
    PopupsToConsole quiet;
    for (const std::string& path : paths) {
        console_printf("Phase fixer queue: %s\n", path.c_str());
        const int opened = PhaseFix(path);
        // The first file that cannot be opened stops the queue and its status is returned; the
        // remaining files are left unprocessed.
        if (opened != 0) {
            console_noticef("Phase fixer queue stopped at %s: %s\n", path.c_str(),
                            opened == phase_fix_no_entry ? "no free window"
                                                         : "the file could not be read");
            return opened;
        }
        const int entry = phased_data;
        const int panel = phasefix_panel_handle();
        // Each queued file is phased with Use D on, a D Slope of 0.000004 and both views off,
        // whatever the panel showed before.
        set_ctrl_val(panel, PHASEFIX_USEDSLOPE, 1);
        dim(panel, PHASEFIX_DSLOPE, false);
        set_ctrl_val(panel, PHASEFIX_DSLOPE, 0.000004);
        set_ctrl_val(panel, PHASEFIX_VIZINIT, 0);
        set_ctrl_val(panel, PHASEFIX_VIZFINAL, 0);
        const int phased = commit_standard(panel, PHASEFIX_STANDARD);
        // Only a finished phasing is saved, with the entry made current first, because the hook
        // writes the current entry.
        if (phased == standard_phase_done) {
            set_active_entry(entry);
            if (phase_fixer_hooks().save_frequency_file)
                phase_fixer_hooks().save_frequency_file(true);
        } else {
            console_noticef("Phase fixer queue: %s was not phased and no frequency file was "
                            "written.\n",
                            path.c_str());
        }
        if (record_in_use(entry)) {
            // Swapping with an empty vector releases the phase array's memory before the entry is
            // closed; the entry is closed whether or not phasing succeeded.
            std::vector<double>().swap(panels[entry].spectrum.phase);
            set_active_entry(entry);
            Close_Active_Spectrum();
        }
    }
    return 0;
}

int PhaseFix3(char** list, int count)
{
    std::vector<std::string> paths;
    // A null list, or null entries within it, are skipped, so a null list runs an empty queue and
    // returns 0.
    for (int i = 0; list && i < count; ++i)
        if (list[i])
            paths.emplace_back(list[i]);
    return PhaseFix3(paths);
}

void phase_fix_command(int thermo)
{
    char chosen[512] = {0};
    // Returns without doing anything unless an existing file was chosen; the opener's status is
    // discarded.
    if (FileSelectPopupinThread(chosen, "Open TAVIX Data File", "*.dat",
                                "*.dat;*.swf;*.Z;*.new;*.phd",
                                VAL_LOAD_BUTTON) != VAL_EXISTING_FILE_SELECTED)
        return;
    if (thermo)
        PhaseFix2(chosen);
    else
        PhaseFix(chosen);
}

void phase_fix_queue_command()
{
    int count = 0;
    char** list = nullptr;
    // Nothing runs unless the dialog returns 1 with at least one file; the list is freed after the
    // queue has run.
    if (MultiFileSelectPopupinThread("", "*.dat", "*.dat; *.new", "Select Files to add to Queue", 0,
                                     0, 1, &count, &list) != 1 ||
        count <= 0)
        return;
    PhaseFix3(list, count);
    FreeFileList(list, count);
}

int StandardPhaseSingle_Callback(int panel, int control, int event, void*, int, int)
{
    // The phasing status is dropped and the callback returns 0.
    if (event == EVENT_COMMIT)
        commit_standard(panel, control);
    return 0;
}

int StandardPhaseSingle_Callback2(int panel, int control, int event, void* data, int d1, int d2)
{
    // The twin panel forwards as is; the shared control numbers make the same code work on either
    // panel.
    return StandardPhaseSingle_Callback(panel, control, event, data, d1, d2);
}

int PhaseFixBatch_Callback(int panel, int, int event, void*, int, int)
{
    // Returns Batch Calculate's 0 or -1 on commit, and 0 for other events.
    return event == EVENT_COMMIT ? batch_calculate(panel) : 0;
}

int PhaseFixBatch_Callback2(int panel, int control, int event, void* data, int d1, int d2)
{
    return PhaseFixBatch_Callback(panel, control, event, data, d1, d2);
}

int Divide_callback(int panel, int, int event, void*, int, int)
{
    // With Divide on, the section width is computed from the section count, so the width field is
    // dimmed.
    if (event == EVENT_COMMIT)
        dim(panel, PHASEFIX_SECTIONWIDTH, ctrl_int(panel, PHASEFIX_DIVIDE) != 0);
    return 0;
}

int SectionNum_callback(int panel, int, int event, void*, int, int)
{
    // Only recomputes the width while Divide is on, and ignores counts below 1.
    if (event != EVENT_COMMIT || !ctrl_int(panel, PHASEFIX_DIVIDE))
        return 0;
    const int m = ctrl_int(panel, PHASEFIX_SECTIONNUM);
    if (m < 1)
        return 0;
    // The quotient is rounded to single precision before it is rounded to a whole width.
    const float width = static_cast<float>(double(ctrl_int(panel, PHASEFIX_PHASEPTS)) / m);
    // For example, 100 phase points in 8 sections give 12.5, which std::lround takes away from
    // zero to 13.
    set_ctrl_val(panel, PHASEFIX_SECTIONWIDTH, static_cast<int>(std::lround(width)));
    return 0;
}

int MidThird_callback(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        dim(panel, PHASEFIX_FITVAL, ctrl_int(panel, PHASEFIX_MIDTHIRD) != 0);
    return 0;
}

int UseD_callback(int panel, int, int event, void*, int, int)
{
    // D Slope is dimmed while Use D is off.
    if (event == EVENT_COMMIT)
        dim(panel, PHASEFIX_DSLOPE, ctrl_int(panel, PHASEFIX_USEDSLOPE) == 0);
    return 0;
}

int SaveAsFreq_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // The SAVEFREQ switch is reset to 0 so it acts as a button, then the hook saves with popups
    // allowed.
    set_ctrl_val(panel, PHASEFIX_SAVEFREQ, 0);
    if (phase_fixer_hooks().save_frequency_file)
        phase_fixer_hooks().save_frequency_file(false);
    return 0;
}

int PhaseFixCancel_Callback(int, int, int, void*, int, int) { return 0; }
int LowFreq_callback(int, int, int, void*, int, int) { return 0; }
int HighFreq_Callback(int, int, int, void*, int, int) { return 0; }

int PhaseFix_callback(int panel, int event, void*, int, int)
{
    if (event != EVENT_CLOSE)
        return 0;
    hide_panel(panel);
    return 1;
}

void register_phase_fixer_callbacks()
{
    // The names must match those given in the resource file for the controls and the panel.
    register_ctrl_callback("StandardPhaseSingle_Callback", StandardPhaseSingle_Callback);
    register_ctrl_callback("StandardPhaseSingle_Callback2", StandardPhaseSingle_Callback2);
    register_ctrl_callback("PhaseFixBatch_Callback", PhaseFixBatch_Callback);
    register_ctrl_callback("PhaseFixBatch_Callback2", PhaseFixBatch_Callback2);
    register_ctrl_callback("Divide_callback", Divide_callback);
    register_ctrl_callback("SectionNum_callback", SectionNum_callback);
    register_ctrl_callback("MidThird_callback", MidThird_callback);
    register_ctrl_callback("UseD_callback", UseD_callback);
    register_ctrl_callback("SaveAsFreq_callback", SaveAsFreq_callback);
    register_ctrl_callback("PhaseFixCancel_Callback", PhaseFixCancel_Callback);
    register_ctrl_callback("LowFreq_callback", LowFreq_callback);
    register_ctrl_callback("HighFreq_Callback", HighFreq_Callback);
    register_panel_callback("PhaseFix_callback", PhaseFix_callback);
}
