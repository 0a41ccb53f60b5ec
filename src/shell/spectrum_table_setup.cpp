// Connects the spectrum table and its windows to start-up, the main window's drops, the
// recent-file items and the readers' SED pairs.
#include "datafiles/bruker_reader.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/odyssey_reader.h"
#include "datafiles/tavix_reader.h"
#include "platform/base/popups.h"
#include "platform/ui/ui.h"
#include "shell/graph_windows.h"
#include "shell/preference_panel.h"
#include "shell/recent_menu.h"
#include "shell/spectrum_table.h"
#include "shell/startup.h"

namespace {

// Fills the steps that `open_dropped_files` takes for files dropped on the main window. Each step
// reaches the global `panels` table by entry index and shares no other state, so the drop code
// only ever sees entry numbers.
void fill_drop_steps(DropSteps& d)
{
    d.take_free_entry = [] { return Get_New_Panel(panels); };
    // Makes the entry current, then clears its view, pan, SED and parent state before anything is
    // read into it. Only a TAVIX drop also zeroes `parent_mass`.
    d.prepare_entry = [](int entry, int drop_type) {
        set_active_entry(entry);
        DataRecord& r = panels[entry];
        r.first_mass_view = 1;
        r.pan_offset = 0;
        r.spectrum.sed = 0;
        r.spectrum.parent = -1;
        r.spectrum.source_kind = drop_type;
        if (drop_type == DROP_TAVIX)
            r.spectrum.parent_mass = 0;
    };
    d.read = [](int drop_type, const std::string& path, int entry) {
        ScanParams& s = panels[entry].spectrum;
        // The drop type picks the reader: Bruker and Odyssey have their own, and any other type is
        // read as TAVIX.
        const int read = drop_type == DROP_BRUKER    ? Get_Bruker_Data(path, &s)
                         : drop_type == DROP_ODYSSEY ? Get_Odyssey_Data(path, &s)
                                                     : Get_Tavix_Data(path, &s);
        if (read != 0)
            return -1;
        // When the entry is already in use after the read (the same test as
        // `reader_made_windows`), the length check is skipped. Otherwise a record under 3 points
        // has its arrays released and the drop fails with -1.
        if (!panels[entry].in_use && refuse_too_short(s, path))
            return -1;
        return 0;
    };
    d.reader_made_windows = [](int entry) { return panels[entry].in_use != 0; };
    d.phasing_mode = [] { return phasing_mode != 0; };
    d.copy_path = [](int entry, const std::string& path) {
        // Only the first 255 characters of the path are kept.
        panels[entry].spectrum.path = path.substr(0, 255);
    };
    d.initialize_display = [](int entry) { Initialize_Display(&panels[entry], parent_panel); };
    d.update_display = [](int entry) { Update_Display(&panels[entry]); };
    d.set_graph_attribute = [](int processed) {
        if (spectrum_table_hooks().set_graph_attribute)
            spectrum_table_hooks().set_graph_attribute(processed);
    };
    d.clear_current = [] { set_active_entry(-1); };
    d.add_recent_file = [](const std::string& path, int drop_type) {
        // A path goes to the recent list only when its item would find the same reader again, and
        // only when the update hook is set.
        if (listed_as_recent(drop_opener(drop_type), path) &&
            spectrum_table_hooks().update_file_list)
            spectrum_table_hooks().update_file_list(path);
    };
    d.wait_cursor = [](bool on) { set_wait_cursor(on); };
}

}  // namespace

void connect_spectrum_table()
{
    register_graph_window_callbacks();
    connect_graph_preferences();

    spectrum_table_hooks().set_graph_attribute = SetGraphAttribute;
    spectrum_table_hooks().update_file_list = [](const std::string& path) {
        add_recent_file(parent_menubar, project_dir, path);
    };
    // Maps the entry index that `open_spectrum_path` returns to the item's result: 0 when
    // something opened, -1 otherwise.
    recent_file_opener() = [](const std::string& path) {
        return open_spectrum_path(recent_opener_for(path), path, parent_panel) >= 0 ? 0 : -1;
    };

    StartupTableSteps& t = startup_table_steps();
    t.reset_table = [] {
        for (DataRecord& r : panels)
            r.graph_panel = -1;
        set_active_entry(-1);
    };
    t.allocate_screen_view = [] {
        // Two points are allocated, x as double and y as float, and the count is kept in step with
        // them.
        screen_view_x.assign(2, 0.0);
        screen_view_y.assign(2, 0.0f);
        screen_view_count = 2;
    };
    t.release_screen_view = [] {
        // Swapping with an empty vector releases the storage itself, not just the elements.
        std::vector<double>().swap(screen_view_x);
        std::vector<float>().swap(screen_view_y);
        screen_view_count = 0;
    };
    t.enable_graph_mouse_events = [] {
        // The main window's focus asks for the finest period the graphs can give.
        for (DataRecord& r : panels)
            if (r.in_use)
                set_graph_mouse_events(&r, true, 0.001);
    };
    // The drop steps are filled last, after the preference hook they call through has been set
    // above.
    fill_drop_steps(parent_drop_steps());
}
