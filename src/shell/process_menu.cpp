#include "shell/process_menu.h"

#include "datafiles/datafiles_state.h"
#include "panels/dadereri.h"
#include "panels/plotting.h"
#include "platform/base/popups.h"
#include "platform/base/workers.h"
#include "platform/ui/graph.h"
#include "platform/ui/graph_popup.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/ui.h"
#include "process/periodogram.h"
#include "process/process_chain.h"
#include "shell/display_trace.h"
#include "shell/graph_windows.h"
#include "shell/preference_panel.h"
#include "shell/spectrum_table.h"
#include "shell/startup.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace {

constexpr const char* too_many_files = "Too many files open, close some files and reload.";

// The window new entries open under: the main window (none before start-up has loaded it).
int main_window() { return is_panel_handle(parent_panel) ? parent_panel : 0; }

// A fresh entry for the second half of a split, its record cleared of any earlier arrays. -1
// with the "too many files" warning when all entries are taken.
int take_split_entry()
{
    const int t = Get_New_Panel(panels);
    if (t < 0) {
        MessagePopup("Warning", too_many_files);
        return -1;
    }
    DataRecord& r = panels[t];
    release_spectrum_arrays(r.spectrum);
    r.first_mass_view = 1;
    r.pan_offset = 0;
    return t;
}

void set_window_title(const DataRecord& r)
{
    if (loaded(r.graph_panel))
        set_panel_attr(r.graph_panel, ATTR_TITLE, r.spectrum.path);
}

// Shows the new half's window: the entry is made current and gets its window.
bool open_split_window(int t, int source)
{
    set_active_entry(t);
    if (Initialize_Display(&panels[t], main_window()) != 0) {
        // No window: the half cannot be shown, so its entry is given back.
        release_spectrum_arrays(panels[t].spectrum);
        panels[t].in_use = 0;
        set_active_entry(source);
        return false;
    }
    return true;
}

// Shows both halves of a split: the source's window retitled, the new half's window opened, and
// each drawn in full (on the m/z axis with `mz_axis`). Without a new window only the source is
// redrawn.
void show_split_halves(int s, int t, bool mz_axis)
{
    set_window_title(panels[s]);
    if (!open_split_window(t, s)) {
        plot_menu_item(s, PLOTMENU_ZOOM_FULL_RESET);
        return;
    }
    for (const int k : {s, t}) {
        set_active_entry(k);
        plot_menu_item(k, PLOTMENU_ZOOM_FULL_RESET);
        if (mz_axis)
            plot_menu_item(k, PLOTMENU_ATTRIBUTES_XAXIS_MZ);
    }
}

// The pair of a phasing run: the phasing chain and its panel belong to these entries only. A
// spectrum opened beside the pair is processed as any other (a Bruker read leaves phasing mode
// on, and the pair must not be phased again in its place).
bool in_phasing_pair(int entry)
{
    return phasing_mode != 0 && record_in_use(entry) &&
           (entry == phased_data || entry == partner_data);
}

void relabel_for_cursor_range(int panel, int on)
{
    set_list_label(panel, PROCESS_APODIZE, 0, on ? "BoxCar" : "None");
    set_ctrl_attr(panel, PROCESS_TRUNCATE, ATTR_DIMMED, on ? 1 : 0);
}

// The processed range from graph cursors 1 and 2 of the current entry's window, read in the
// window's axis mode. Nothing changes without a current window.
void take_cursor_range()
{
    if (!record_in_use(active_panel))
        return;
    const DataRecord& r = panels[active_panel];
    if (!loaded(r.graph_panel))
        return;
    double x1 = 0, x2 = 0, y = 0;
    graph_get_cursor(r.graph_panel, PLOTPANEL_GRAPH, 1, x1, y);
    graph_get_cursor(r.graph_panel, PLOTPANEL_GRAPH, 2, x2, y);
    cursor_range_to_points(x1, x2, r.axis_mode, r.spectrum, &process_settings.process_start,
                           &process_settings.process_end);
}

}  // namespace

std::chrono::duration<double>& last_chain_time()
{
    static std::chrono::duration<double> seconds{0};
    return seconds;
}

int process_command(ScanParams* sp, bool phasing_pair, const ProcessViewHooks& hooks)
{
    auto call = [](const std::function<void()>& f) {
        if (f)
            f();
    };
    if (!sp) {
        MessagePopup("Operator Error", "No Spectrum Chosen");
        return process_refused;
    }
    if (sp->domain != domain_transient) {
        MessagePopup("Operator Error", "Transform of Frequency Domain\n Spectrum Not Allowed");
        return process_refused;
    }
    if (phasing_pair) {
        call(hooks.phasing);
        return process_done;
    }
    const bool split = sp->detect_mode == detect_quadrature && sp->ref_freq == 0.0;
    const auto started = std::chrono::steady_clock::now();
    const int chained = Process_Data(sp);
    last_chain_time() = std::chrono::duration<double>(std::chrono::steady_clock::now() - started);
    if (chained != process_done)
        return process_refused;
    if (process_settings.transform_mode != transform_fft) {
        call(hooks.full_zoom);
    } else if (split) {
        call(hooks.split_panels);
    } else {
        call(hooks.full_zoom);
        call(sp->source_kind == source_bruker ? hooks.frequency_view : hooks.mass_view);
    }
    return process_done;
}

ProcessMenuHooks& process_menu_hooks()
{
    static ProcessMenuHooks hooks;
    return hooks;
}

int process_panel() { return panel_handle("dadereri.uir", PROCESS); }

void process_options_command()
{
    // A batch run processes with the settings it copied from its panel.
    if (refuse_during_long_run(kBatchRunName))
        return;
    const bool other_storage =
        record_in_use(active_panel) && panels[active_panel].spectrum.storage_mode != 0;
    if (in_phasing_pair(active_panel) || other_storage) {
        if (process_menu_hooks().show_phasing_panel)
            process_menu_hooks().show_phasing_panel();
        else
            NotAvailableYetPopup("The phasing panel");
        return;
    }
    const int panel = process_panel();
    if (panel <= 0)
        return;
    const ProcessSettings& s = process_settings;
    set_ctrl_val(panel, PROCESS_BASELINE, s.process_option);
    set_ctrl_val(panel, PROCESS_TRUNCATE, s.truncations);
    set_ctrl_index(panel, PROCESS_APODIZE, std::clamp(s.apodization, 0, 6));
    set_ctrl_val(panel, PROCESS_ZEROFILL, s.zero_fills);
    set_ctrl_index(panel, PROCESS_TRANSFORM, std::clamp(s.transform_mode, 0, 2));
    set_ctrl_val(panel, PROCESS_WINDOW, s.use_cursor_range);
    relabel_for_cursor_range(panel, s.use_cursor_range);
    display_panel(panel);
}

int process_current_spectrum()
{
    const int entry = active_panel;
    if (refuse_claimed_entry(entry) || refuse_during_long_run(kBatchRunName))
        return -1;
    ScanParams* sp = record_in_use(entry) ? &panels[entry].spectrum : nullptr;
    // The view steps act on the processed entry's own window.
    ProcessViewHooks hooks;
    hooks.phasing = [] {
        if (process_menu_hooks().run_phasing)
            process_menu_hooks().run_phasing();
        else
            NotAvailableYetPopup("Phasing");
    };
    // After an FFT that is not split, the switch to the m/z or frequency view redraws the
    // window: the reset before it only sets the range (a redraw of its own would draw the whole
    // spectrum once more, in the old axis).
    const bool view_follows = sp && process_settings.transform_mode == transform_fft &&
                              !(sp->detect_mode == detect_quadrature && sp->ref_freq == 0.0);
    // From the reset on, the samples stay as the chain left them until the command ends: the
    // reset, the view switch and its redraw share one pass over them.
    std::optional<ExtremesScope> same_samples;
    hooks.full_zoom = [entry, view_follows, &same_samples] {
        same_samples.emplace();
        static int no_redraw = 0;
        plot_menu_item(entry, PLOTMENU_ZOOM_FULL_RESET, view_follows ? &no_redraw : nullptr);
    };
    hooks.mass_view = [entry] { plot_menu_item(entry, PLOTMENU_ATTRIBUTES_XAXIS_MZ); };
    hooks.frequency_view = [entry] { plot_menu_item(entry, PLOTMENU_ATTRIBUTES_XAXIS_FREQUENCY); };
    hooks.split_panels = [] { Split_Panels(); };
    // The refusals come before the wait cursor, as nothing is done.
    if (!sp || sp->domain != domain_transient)
        return process_command(sp, false, hooks);
    set_wait_cursor(true);
    const bool phasing = in_phasing_pair(entry);
    const int status = process_command(sp, phasing, hooks);
    // The cursors stood at times; as m/z or frequencies those numbers mean nothing, even where
    // they fall inside the new range.
    if (status == process_done && !phasing && record_in_use(entry))
        place_cursors_in_view(&panels[entry], true);
    set_wait_cursor(false);
    return status;
}

int ProcessCallback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case PROCESS_OK: {
        if (refuse_during_long_run(kBatchRunName))
            break;
        ProcessSettings& s = process_settings;
        get_ctrl_val(panel, PROCESS_BASELINE, s.process_option);
        get_ctrl_val(panel, PROCESS_TRUNCATE, s.truncations);
        get_ctrl_index(panel, PROCESS_APODIZE, s.apodization);
        get_ctrl_val(panel, PROCESS_ZEROFILL, s.zero_fills);
        get_ctrl_index(panel, PROCESS_TRANSFORM, s.transform_mode);
        get_ctrl_val(panel, PROCESS_WINDOW, s.use_cursor_range);
        if (s.use_cursor_range)
            take_cursor_range();
        hide_panel(panel);
        int auto_process = 0;
        get_ctrl_val(panel, PROCESS_AUTO_PROCESS, auto_process);
        if (auto_process) {
            ProcessDrawEvents();
            process_current_spectrum();
        }
        break;
    }
    case PROCESS_WINDOW:
        get_ctrl_val(panel, PROCESS_WINDOW, process_settings.use_cursor_range);
        relabel_for_cursor_range(panel, process_settings.use_cursor_range);
        break;
    case PROCESS_CANCEL: hide_panel(panel); break;
    default: break;
    }
    return 0;
}

void Split_Panels()
{
    const int s = active_panel;
    if (!record_in_use(s))
        return;
    const int t = take_split_entry();
    if (t < 0) {
        // The transformed spectrum stays whole; its window must still show what it now holds.
        plot_menu_item(s, PLOTMENU_ZOOM_FULL_RESET);
        return;
    }
    split_quadrature_spectrum(&panels[s].spectrum, &panels[t].spectrum);
    show_split_halves(s, t, true);
}

void SplitComplexData(int, int, void*, int)
{
    const int s = active_panel;
    if (!record_in_use(s)) {
        MessagePopup("Operator Error", "No Spectrum Chosen");
        return;
    }
    const ScanParams& sp = panels[s].spectrum;
    if (sp.domain != domain_transient || sp.detect_mode != detect_quadrature) {
        MessagePopup("Error", "You can only split time domain complex data.");
        return;
    }
    const int t = take_split_entry();
    if (t < 0)
        return;
    if (split_complex_transient(&panels[s].spectrum, &panels[t].spectrum) != 0)
        return;
    show_split_halves(s, t, false);
}

void connect_periodogram_windows()
{
    PeriodogramHooks hooks;
    hooks.show_graph = [](const std::string& title, const double* x, const double* y, long n) {
        xy_graph_popup(title, x, y, n);
    };
    // The windows are kept painted during the long loop, but no user command runs in the middle
    // of it (one could close the very spectrum being analysed). Asked for twice per frequency:
    // passed on every 50 ms at most.
    hooks.process_events = [last = std::chrono::steady_clock::time_point{}]() mutable {
        const auto now = std::chrono::steady_clock::now();
        if (now - last < std::chrono::milliseconds(50))
            return;
        last = now;
        ProcessDrawEvents();
    };
    set_periodogram_hooks(std::move(hooks));
}

void register_process_callbacks()
{
    connect_periodogram_windows();
    register_ctrl_callback("ProcessCallback", ProcessCallback);
    register_menu_callback("SplitComplexData", SplitComplexData);
    // Only a transient is processed on opening: a spectrum or a peak list opens as it is, rather
    // than with "Transform of Frequency Domain Spectrum Not Allowed".
    process_command() = [] {
        if (active_spectrum && active_spectrum->domain == domain_transient)
            process_current_spectrum();
    };
}
