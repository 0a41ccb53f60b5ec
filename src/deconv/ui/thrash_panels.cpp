/*
 * Starts a THRASH run from the options panel THRASH and shows its progress on the other panels.
 * ThrashCallback dims Add to Peaklist and calls thrash, which checks the spectrum's domain and
 * takes the long-run guard. thrash then settles which spectrum the peak list belongs to, turns off
 * the window's extended mouse events and the parent's drag-and-drop, reads the options, and runs
 * run_thrash with a PanelSink. The sink turns the run's events into panel updates: the mass panel
 * or the silent counter for each hit, one table row per assignment, and in wrap_up the undoing of
 * what thrash and ReadFromThrashPanels changed. silent_panel is loaded per silent run and
 * discarded at its end.
 */
#include "deconv/ui/thrash_panels.h"

#include "deconv/averagine.h"
#include "deconv/deconv_state.h"
#include "deconv/ui/deconv_panels.h"
#include "deconv/ui/dialog_steps.h"
#include "deconv/ui/envelope_panel.h"
#include "deconv/ui/peak_table.h"
#include "panels/plotting.h"
#include "panels/thrashpanels.h"
#include "platform/base/popups.h"
#include "platform/base/workers.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/graph.h"
#include "platform/ui/panels.h"
#include "platform/ui/ui.h"
#include "shell/main_menu.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"

namespace {

// The options panel's Thrash! button and the mass panel's Add to Peaklist have no names.
constexpr int kThrashGo = 9;
constexpr int kMassAddToPeaklist = 7;
// Extended mouse events are re-enabled with this period in seconds when the run wraps up.
constexpr double kWindowMousePeriod = 0.1;

// 0 while no silent panel is loaded.
int silent_panel = 0;

// What the panels show of a run: the mass panel after each hit (normal mode) or the silent
// panel's counter, the rows of the peak table, the charge text.
class PanelSink : public ThrashSink {
public:
    PanelSink(int graph_window, bool silent) : graph_window_(graph_window), silent_(silent) {}

    // Events are processed during the run, so the stop buttons and the panels still respond.
    void process_events() override { ProcessSystemEvents(); }
    void charge_text(int charge) override
    {
        set_ctrl_val(charge_panel_handle(), CHARGE_TEXT, "Charge: " + std::to_string(charge));
    }
    void scan_window(int high_point) override
    {
        set_ctrl_val(spec_props_panel_handle(), SPEC_PROPS_OFFSET, high_point);
    }
    void envelope(const EnvelopeDisplay& shown, const ScanParams& spectrum) override
    {
        // Envelopes that the run marks as not drawn are skipped.
        if (!shown.draw)
            return;
        draw_fitted_envelope(shown, spectrum);
        display_panel(mass_panel_handle());
    }
    void hit(const ThrashHitTexts& t, int peak_number) override
    {
        // In silent mode only the counter moves. The panel may have failed to load, so its handle
        // is checked.
        if (silent_) {
            if (silent_panel > 0)
                set_ctrl_val(silent_panel, SILENT_COUNTER, peak_number);
            return;
        }
        const int mass = mass_panel_handle();
        set_ctrl_val(mass, MASS_CHARGE_OUTPUT, t.charge);
        set_ctrl_val(mass, MASS_MONO_MTOZ_OUTPUT, t.mono_mz);
        set_ctrl_val(mass, MASS_ABUN_MTOZ_OUTPUT, t.abundant_mz);
        set_ctrl_val(mass, MASS_MONO_MASS_OUTPUT, t.mono_mass);
        set_ctrl_val(mass, MASS_ABUN_MASS_OUTPUT, t.abundant_mass);
        set_ctrl_val(mass, MASS_ASSIGN_OUTPUT, t.assignment.assignment);
        set_ctrl_val(mass, MASS_THEOR_MASS_OUTPUT,
                     t.assignment.theor_mass_line.empty() ? std::string("Theoretical mass: N/A")
                                                          : t.assignment.theor_mass_line);
        set_ctrl_val(mass, MASS_MASS_DIFF_OUTPUT, t.assignment.mass_error);
        // The three assignment outputs are dimmed or undimmed together, following the assignment.
        for (int c : {MASS_ASSIGN_OUTPUT, MASS_THEOR_MASS_OUTPUT, MASS_MASS_DIFF_OUTPUT})
            set_ctrl_attr(mass, c, ATTR_DIMMED, t.assignment.dimmed ? 1 : 0);
        set_ctrl_val(mass, MASS_RL_OUTPUT, t.rl);
        set_ctrl_val(mass, MASS_PEAK_NUM, peak_number);
        display_panel(mass);
    }
    void row(const ThrashRow& r) override
    {
        const int panel = thrash_peak_panel_handle();
        // One row is appended, and its index is then read back as the table's row count.
        insert_table_rows(panel, PEAK_PEAKLIST, -1, 1);
        int row = 0;
        get_num_table_rows(panel, PEAK_PEAKLIST, row);
        set_table_cell_val(panel, PEAK_PEAKLIST, 1, row, r.peak_number);
        // Only the first row of a cluster carries the charge, masses and m/z; later rows dim those
        // columns and hold only an assignment. A cluster with three assignments fills columns 2–6
        // in its first row only.
        if (r.first_of_cluster) {
            set_table_cell_val(panel, PEAK_PEAKLIST, 2, row, r.charge);
            set_table_cell_val(panel, PEAK_PEAKLIST, 3, row, r.mono_mass);
            set_table_cell_val(panel, PEAK_PEAKLIST, 4, row, r.abundant_mass);
            set_table_cell_val(panel, PEAK_PEAKLIST, 5, row, r.mono_mz);
            set_table_cell_val(panel, PEAK_PEAKLIST, 6, row, r.abundant_mz);
        } else {
            for (int column = 2; column <= 6; ++column)
                set_table_cell_attr(panel, PEAK_PEAKLIST, column, row, ATTR_DIMMED, 1);
        }
        set_table_cell_val(panel, PEAK_PEAKLIST, 7, row, r.assignment);
        set_table_cell_val(panel, PEAK_PEAKLIST, 8, row, r.mass_difference);
        set_table_cell_val(panel, PEAK_PEAKLIST, 9, row, r.theor_mass);
        set_table_cell_val(panel, PEAK_PEAKLIST, 10, row, r.rl);
    }
    void message(const std::string& title, const std::string& text) override
    {
        MessagePopup(title, text);
    }
    void wrap_up(int, const ScanParams&) override
    {
        // The peak table is shown in both modes. In silent mode the panel is discarded and the
        // handle reset, so the next silent run loads a fresh one.
        display_panel(thrash_peak_panel_handle());
        if (silent_) {
            if (silent_panel > 0)
                discard_panel(silent_panel);
            silent_panel = 0;
        } else {
            const int mass = mass_panel_handle();
            // This swaps back the STOP THRASH and Close buttons that ReadFromThrashPanels swapped.
            set_ctrl_attr(mass, MASS_THRASHSTOP, ATTR_VISIBLE, 0);
            set_ctrl_attr(mass, MASS_CLOSE, ATTR_VISIBLE, 1);
        }
        set_wait_cursor(false);
        // The window and the parent may have closed during the run, so their handles are checked
        // before events are re-enabled.
        if (graph_window_ > 0 && is_panel_handle(graph_window_))
            EnableExtendedMouseEvents(graph_window_, PLOTPANEL_GRAPH, kWindowMousePeriod);
        if (parent_panel > 0 && is_panel_handle(parent_panel))
            EnableDragAndDrop(parent_panel);
    }

private:
    // The window whose mouse events thrash turned off; wrap_up turns them back on.
    int graph_window_;
    bool silent_;
};

}  // namespace

int silent_panel_handle() { return silent_panel; }

void show_thrash_panel() { display_panel(thrash_panel_handle()); }

void thrash_two_decimals()
{
    const int panel = thrash_panel_handle();
    set_ctrl_attr(panel, THRASH_BEGIN_MTOZ, ATTR_PRECISION, 2);
    set_ctrl_attr(panel, THRASH_END_MTOZ, ATTR_PRECISION, 2);
}

ThrashOptions ReadFromThrashPanels(const ScanParams& spectrum)
{
    set_wait_cursor(true);
    ThrashOptions o;
    // The run is silent when the shell's thrash_window setting is 0.
    o.silent = shell_settings.thrash_window == 0 ? 1 : 0;
    if (o.silent) {
        // If loading fails, the run still proceeds, and the counter updates are skipped.
        silent_panel = load_panel(0, "thrashpanels.uir", SILENT);
        if (silent_panel > 0) {
            set_ctrl_val(silent_panel, SILENT_COUNTER, 0);
            display_panel(silent_panel);
        }
    } else {
        const int mass = mass_panel_handle();
        set_ctrl_attr(mass, MASS_CLOSE, ATTR_VISIBLE, 0);
        set_ctrl_attr(mass, MASS_THRASHSTOP, ATTR_VISIBLE, 1);
        display_panel(mass);
    }
    const int panel = thrash_panel_handle();
    o.begin_mz = ctrl_double(panel, THRASH_BEGIN_MTOZ);
    o.end_mz = ctrl_double(panel, THRASH_END_MTOZ);
    o.begin_charge = ctrl_int(panel, THRASH_BEGIN_CHARGE);
    o.end_charge = ctrl_int(panel, THRASH_END_CHARGE);
    o.peak_level = ctrl_double(panel, THRASH_PEAK_LEVEL);
    o.min_fit = ctrl_double(panel, THRASH_FOM_THRESH);
    o.max_mass = ctrl_double(panel, THRASH_MAXIMUM_MASS);
    o.profile = ctrl_double(panel, THRASH_PROFILE);
    o.max_charge = ctrl_int(spec_props_panel_handle(), SPEC_PROPS_MAXCHARGE);
    o.envelope = read_envelope_options();
    // A trap voltage of 0 counts as positive polarity.
    o.polarity = spectrum.trap_voltage >= 0 ? 1 : -1;

    const int table = thrash_peak_panel_handle();
    int rows = 0;
    get_num_table_rows(table, PEAK_PEAKLIST, rows);
    // An empty table is cleared without a question. A cleared list dims Previous and undims Next
    // on the mass panel.
    bool clear = rows <= 0;
    if (!clear) {
        clear = ConfirmPopup("Thrash", "Clear current peaklist?") == 1;
        if (clear) {
            const int mass = mass_panel_handle();
            set_ctrl_attr(mass, MASS_PREVIOUS, ATTR_DIMMED, 1);
            set_ctrl_attr(mass, MASS_NEXT, ATTR_DIMMED, 0);
        }
    }
    if (clear)
        delete_table_rows(table, PEAK_PEAKLIST, 1, -1);
    // The store receives the number of rows that were kept: 0 after a clear, or 12 when a 12-row
    // list is kept.
    prepare_thrash_store(clear ? 0 : rows, clear);
    return o;
}

void thrash()
{
    if (!needs_spectrum())
        return;
    const int entry = active_panel;
    DataRecord& rec = panels[entry];
    // Transient data gets its own message. After that, only the two frequency-grid domains pass.
    if (rec.spectrum.domain == domain_transient) {
        MessagePopup("Operator Error",
                     "Not in Mass/Frequency Domain\n Charge Determination Not Allowed");
        return;
    }
    if (rec.spectrum.domain != domain_frequency && rec.spectrum.domain != domain_frequency_mz) {
        MessagePopup("Operator Error", "THRASH needs a spectrum on the frequency grid.");
        return;
    }
    // The guard is refused while another long run holds it, and the user is then told the program
    // is busy.
    LongRun guard(kThrashRunName, entry);
    if (!guard) {
        show_long_run_busy();
        return;
    }
    // The run works on this entry to its end, whichever window is clicked meanwhile.
    ScanParams& spectrum = rec.spectrum;
    // One list holds the clusters of one spectrum: another's is cleared first, or the run is not
    // made.
    const int table_panel = thrash_peak_panel_handle();
    int rows = 0;
    get_num_table_rows(table_panel, PEAK_PEAKLIST, rows);
    // The question is asked only for a non-empty list whose owner is known and is not this
    // spectrum. Saying no returns before anything is disabled. After a clear here,
    // ReadFromThrashPanels finds 0 rows and does not ask again.
    if (rows > 0 && thrash_table_source.known && !belongs_to(thrash_table_source, &spectrum)) {
        if (ConfirmPopup("Thrash", "The peak list holds the clusters of " +
                                       source_name(thrash_table_source) +
                                       ".\nClear it for the clusters of " +
                                       source_name(source_of(spectrum)) + "?") != 1)
            return;
        delete_table_rows(table_panel, PEAK_PEAKLIST, 1, -1);
    }
    const int graph_window = rec.graph_panel;
    // Mouse events and drag-and-drop stay off for the run; the sink's wrap_up turns them back on.
    if (graph_window > 0 && is_panel_handle(graph_window))
        DisableExtendedMouseEvents(graph_window, PLOTPANEL_GRAPH);
    if (parent_panel > 0 && is_panel_handle(parent_panel))
        DisableDragAndDrop(parent_panel);
    AveragineTable table;
    ReadAveragineTable(&table);
    const ThrashOptions options = ReadFromThrashPanels(spectrum);
    // A list started afresh, or kept, is this spectrum's; one that no spectrum claims (a loaded
    // list) stays so.
    get_num_table_rows(table_panel, PEAK_PEAKLIST, rows);
    if (rows == 0 || thrash_table_source.known)
        thrash_table_source = source_of(spectrum);
    // In silent mode the mass panel shows no hits, so its source is left as it was.
    if (options.silent == 0)
        mass_panel_source = source_of(spectrum);
    PanelSink sink(graph_window, options.silent != 0);
    run_thrash(spectrum, options, table, sink);
}

int ThrashCallback(int panel, int control, int event, void*, int, int)
{
    if (!ok_committed(panel, control, event, THRASH_CANCEL, kThrashGo))
        return 0;
    // Called with no name, the guard refuses while any long run is in progress.
    if (refuse_during_long_run())
        return 0;
    hide_panel(panel);
    const int mass = mass_panel_handle();
    // Add to Peaklist stays dimmed while thrash runs and is undimmed on every return from it.
    set_ctrl_attr(mass, kMassAddToPeaklist, ATTR_DIMMED, 1);
    thrash();
    set_ctrl_attr(mass, kMassAddToPeaklist, ATTR_DIMMED, 0);
    return 0;
}

int SilentCallback(int, int control, int event, void*, int, int)
{
    if (event == EVENT_COMMIT && control == SILENT_STOPTHRASH)
        thrash_stop = 1;
    return 0;
}

void register_thrash_callbacks()
{
    register_ctrl_callback("ThrashCallback", ThrashCallback);
    register_ctrl_callback("SilentCallback", SilentCallback);
    // MassCallback belongs to the peak-table code but is bound by name here along with the THRASH
    // callbacks.
    register_ctrl_callback("MassCallback", MassCallback);
}
