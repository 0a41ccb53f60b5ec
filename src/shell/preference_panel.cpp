/*
 * Runs the tabbed preference panel and carries its values into shell_settings.pref and onto the
 * current graph window through the PreferenceGraphOps hooks; a hook left empty simply skips its
 * step. open_preference_panel loads a fresh panel, reads the preference file, takes the current
 * window's trace look, and fills the General, Settings and Graph pages. The control callbacks only
 * edit the pages, preview on the window and enable Apply. Apply and OK copy the pages into the
 * settings and onto the window, while Cancel puts the window back to the saved look.
 * SetGraphAttribute applies the preferences when a window opens, and doMassRange zooms the window
 * to the stored mass range.
 */
#include "shell/preference_panel.h"

#include "panels/dadereri.h"
#include "platform/base/colours.h"
#include "platform/base/file_request.h"
#include "platform/base/popups.h"
#include "platform/ui/ui.h"
#include "process/process_chain.h"
#include "shell/settings_files.h"
#include "shell/spectrum_table.h"
#include "shell/startup.h"

#include <vector>

namespace {

PreferenceValues& pref() { return shell_settings.pref; }

PreferenceGraphOps& ops() { return preference_graph_ops(); }

// False when the hook is empty, so every step that needs a window is skipped.
bool has_current() { return ops().has_current && ops().has_current(); }

void set_one(GraphPref what, int value)
{
    if (ops().set_one)
        ops().set_one(what, value);
}

void apply_view(const GraphPreferenceView& v)
{
    if (ops().apply)
        ops().apply(v);
}

void fourth_cursor(bool on)
{
    if (ops().fourth_cursor)
        ops().fourth_cursor(on);
}

// The braces fill GraphPreferenceView by position, so their order must follow the struct's member
// order.
GraphPreferenceView view_of(const PreferenceValues& p)
{
    return {p.color, p.linestyle, p.linethick, p.bgcolor, p.grid, p.zoompan, p.addcursor};
}

// A window's trace and background, with its fourth cursor, into the preferences.
void take_trace_look(PreferenceValues& p, const GraphPreferenceView& v)
{
    // Grid and zoom/pan are left alone; only the trace, the background and the fourth cursor come
    // from the window.
    p.color = v.color;
    p.bgcolor = v.bgcolor;
    p.linestyle = v.linestyle;
    p.linethick = v.linethick;
    p.addcursor = v.addcursor;
}

// The saved copy, with the fourth cursor as the panel found it.
GraphPreferenceView saved_view()
{
    // The fourth cursor comes from saved_addcursor, which open_preference_panel records, and the
    // other fields come from the saved copy.
    GraphPreferenceView v = view_of(shell_settings.saved);
    v.addcursor = shell_windows.saved_addcursor;
    return v;
}

int ring_index(int panel, int control)
{
    // A failed read leaves 0 and a negative index is raised to 0, so the first list item stands in
    // for both.
    int index = 0;
    get_ctrl_index(panel, control, index);
    return index < 0 ? 0 : index;
}

void set_ring_index(int panel, int control, int index)
{
    // An index outside 0..count-1 is ignored and the ring keeps its item; when the count cannot be
    // read it stays 0 and nothing is set.
    int count = 0;
    get_num_list_items(panel, control, count);
    if (index >= 0 && index < count)
        set_ctrl_index(panel, control, index);
}

void dim(int panel, int control, bool on)
{
    set_ctrl_attr(panel, control, ATTR_DIMMED, on ? 1 : 0);
}

// Any edit enables Apply, and apply_preference_panel dims it again.
void undim_apply() { dim(preference_panel, PREFTAB_APPLY, false); }

// The integer preferences each page shows one control for, read and written alike.
struct PageSwitch {
    int control;
    // A member pointer, so one table serves both filling the pages and reading them back, and the
    // two stay alike.
    int PreferenceValues::*field;
};

const std::vector<PageSwitch>& general_switches()
{
    // Built on the first call and shared after that.
    static const std::vector<PageSwitch> t = {
        {PREFERENCE_ADDCURSOR, &PreferenceValues::addcursor},
        {PREFERENCE_FFTSPEED, &PreferenceValues::checkfft},
        {PREFERENCE_DIS_ZOOM, &PreferenceValues::disablerightzoom},
        {PREFERENCE_PROCESSTAVIX, &PreferenceValues::processtavix},
    };
    return t;
}

const std::vector<PageSwitch>& graph_switches()
{
    static const std::vector<PageSwitch> t = {
        {GRAPH_TRACECOLOR, &PreferenceValues::color},
        {GRAPH_PLOTBG, &PreferenceValues::bgcolor},
        {GRAPH_TRACESTYLE, &PreferenceValues::linestyle},
        {GRAPH_THICKNESS, &PreferenceValues::linethick},
        {GRAPH_ZOOMPAN, &PreferenceValues::zoompan},
        {GRAPH_PREVIEW, &PreferenceValues::preview},
        {GRAPH_GRID, &PreferenceValues::grid},
        {GRAPH_PEAKMZ, &PreferenceValues::peakmz},
        {GRAPH_PEAKABUN, &PreferenceValues::peakabun},
    };
    return t;
}

void fill_general_switches()
{
    const auto& p = pref();
    for (const PageSwitch& f : general_switches())
        set_ctrl_val(shell_windows.general_page, f.control, p.*f.field);
    set_ctrl_val(shell_windows.general_page, PREFERENCE_THRASHWINDOW, shell_settings.thrash_window);
    // This only dims Odyssey and Bruker and only undims the range fields; it never reverses
    // either, so the other state comes from the resource file.
    if (p.processtavix) {
        dim(shell_windows.general_page, PREFERENCE_ODYSSEY, true);
        dim(shell_windows.general_page, PREFERENCE_BRUKER, true);
    }
    set_ctrl_val(shell_windows.general_page, PREFERENCE_MASSRANGE, p.domassrange);
    if (p.domassrange) {
        dim(shell_windows.general_page, PREFERENCE_LEFTRANGE, false);
        dim(shell_windows.general_page, PREFERENCE_RIGHTRANGE, false);
    }
}

void fill_graph_page()
{
    const auto& p = pref();
    for (const PageSwitch& f : graph_switches())
        set_ctrl_val(shell_windows.graph_page, f.control, p.*f.field);
    // Font and size are list positions and not values, so they go through the bounds-checked ring
    // index.
    set_ring_index(shell_windows.graph_page, GRAPH_FONTLIST, p.textfont);
    set_ring_index(shell_windows.graph_page, GRAPH_SIZE, p.textsize);
}

// The drop-type boxes: one checked; Odyssey and Bruker files are never processed on opening.
void show_drop_type(int type)
{
    set_ctrl_val(shell_windows.general_page, PREFERENCE_TAVIX, type == DROP_TAVIX ? 1 : 0);
    set_ctrl_val(shell_windows.general_page, PREFERENCE_ODYSSEY, type == DROP_ODYSSEY ? 1 : 0);
    set_ctrl_val(shell_windows.general_page, PREFERENCE_BRUKER, type == DROP_BRUKER ? 1 : 0);
    // Any type other than Tavix clears and dims the process-on-open box, so processing cannot stay
    // checked for Odyssey or Bruker.
    if (type == DROP_TAVIX) {
        dim(shell_windows.general_page, PREFERENCE_PROCESSTAVIX, false);
    } else {
        set_ctrl_val(shell_windows.general_page, PREFERENCE_PROCESSTAVIX, 0);
        dim(shell_windows.general_page, PREFERENCE_PROCESSTAVIX, true);
    }
}

// What the Graph page shows now, with the General page's fourth cursor.
GraphPreferenceView graph_page_view()
{
    GraphPreferenceView v;
    v.color = ctrl_int(shell_windows.graph_page, GRAPH_TRACECOLOR);
    v.bgcolor = ctrl_int(shell_windows.graph_page, GRAPH_PLOTBG);
    v.linestyle = ctrl_int(shell_windows.graph_page, GRAPH_TRACESTYLE);
    v.linethick = ctrl_int(shell_windows.graph_page, GRAPH_THICKNESS);
    v.grid = ctrl_int(shell_windows.graph_page, GRAPH_GRID);
    v.zoompan = ctrl_int(shell_windows.graph_page, GRAPH_ZOOMPAN);
    // The fourth cursor lives on the General page, not the Graph page.
    v.addcursor = ctrl_int(shell_windows.general_page, PREFERENCE_ADDCURSOR);
    return v;
}

// The pages' values into the settings, as a saved set holds them.
void read_pages_into_settings()
{
    auto& p = pref();
    for (const PageSwitch& f : general_switches())
        p.*f.field = ctrl_int(shell_windows.general_page, f.control);
    shell_settings.thrash_window = ctrl_int(shell_windows.general_page, PREFERENCE_THRASHWINDOW);
    p.domassrange = ctrl_int(shell_windows.general_page, PREFERENCE_MASSRANGE);
    // The range fields are read whether mass ranging is on or not, unlike apply_preference_panel.
    // The drop type, tool path and load flags are not read here.
    p.leftrange = ctrl_double(shell_windows.general_page, PREFERENCE_LEFTRANGE);
    p.rightrange = ctrl_double(shell_windows.general_page, PREFERENCE_RIGHTRANGE);
    for (const PageSwitch& f : graph_switches())
        p.*f.field = ctrl_int(shell_windows.graph_page, f.control);
    p.textfont = ring_index(shell_windows.graph_page, GRAPH_FONTLIST);
    p.textsize = ring_index(shell_windows.graph_page, GRAPH_SIZE);
}

bool graph_x_range(double& xmin, double& xmax)
{
    // With no window or no hook, xmin and xmax are left untouched and false is returned.
    return has_current() && ops().x_range && ops().x_range(xmin, xmax);
}
}  // namespace

PreferenceGraphOps& preference_graph_ops()
{
    static PreferenceGraphOps graph_ops;
    return graph_ops;
}

std::function<void()>& process_command()
{
    // Empty until start-up sets it; SetGraphAttribute tests it before each call.
    static std::function<void()> command;
    return command;
}

// Without autoload the held-back window is drawn with a red trace on white. With autoload the file
// is read and applied; then, if processing applies, the view is applied, the spectrum is processed
// and the window drawn, and otherwise it is drawn first. For example, processtavix 1,
// alreadyProcessed 0 and a command set give: view, process, draw, then mass range.
void SetGraphAttribute(int alreadyProcessed)
{
    bool current = has_current();
    if (!shell_settings.autoload) {
        draw_held_back_opening();
        if (current) {
            set_one(GraphPref::color, kRed);
            set_one(GraphPref::bgcolor, kWhite);
        }
        return;
    }
    // The load's result is not checked here, so a failed load keeps the settings already held.
    LoadPreferenceFile(shell_settings, shell_settings.preference_file_path);
    apply_preference_switches(shell_settings);
    process_settings.fft_timing = shell_settings.fft_timing;
    if (!current)
        return;
    // A new window waits for its first drawing only when it is processed here; the processing
    // draws it, or, when refused, it is drawn as read before the mass range reads the window.
    const bool processes = pref().processtavix && !alreadyProcessed && process_command();
    if (!processes)
        draw_held_back_opening();
    apply_view(view_of(pref()));
    if (processes) {
        process_command()();
        draw_held_back_opening();
    }
    // The mass range is skipped for an already processed spectrum.
    if (pref().domassrange && !alreadyProcessed)
        doMassRange();
}

void checkMassRange()
{
    double xmin, xmax;
    // Pulls the stored left and right bounds into the window's x range; with no window they stay
    // as stored.
    if (graph_x_range(xmin, xmax))
        clamp_mass_range(pref(), xmin, xmax);
}

// The cursors' y values are read first so that moving them keeps their heights. With no get hook
// both heights are 0.
int doMassRange()
{
    if (!has_current())
        return 1;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, xmin = 0, xmax = 0;
    if (ops().get_cursor) {
        ops().get_cursor(1, x1, y1);
        ops().get_cursor(2, x2, y2);
    }
    if (graph_x_range(xmin, xmax))
        clamp_mass_range(pref(), xmin, xmax);
    if (ops().set_cursor) {
        // Cursors 1 and 2 go to the clamped bounds before the zoom step reads them. With a range
        // of 500..1500 in a window showing 200..2000 they land at 500 and 1500.
        ops().set_cursor(1, pref().leftrange, y1);
        ops().set_cursor(2, pref().rightrange, y2);
    }
    if (ops().cursors_changed)
        ops().cursors_changed();
    if (ops().zoom_to_armed_range)
        ops().zoom_to_armed_range();
    // After the zoom the cursors move to the edges of the x range the window now shows. The return
    // value is 1 on every path.
    if (graph_x_range(xmin, xmax) && ops().set_cursor) {
        ops().set_cursor(1, xmin, y1);
        ops().set_cursor(2, xmax, y2);
    }
    return 1;
}

void open_preference_panel()
{
    // An existing panel is discarded, so each opening starts from a fresh copy.
    if (is_panel_handle(preference_panel))
        discard_panel(preference_panel);
    preference_panel = load_panel(0, "dadereri.uir", PREFTAB);
    if (preference_panel <= 0)
        return;
    // The tab has five pages; a page whose handle cannot be read becomes -1. Pages 0, 1 and 2
    // serve as General, Settings and Graph.
    for (int page = 0; page < 5; ++page)
        if (get_panel_handle_from_tab_page(preference_panel, PREFTAB_TAB, page,
                                           preference_pages[page]) < 0)
            preference_pages[page] = -1;
    register_panel("dadereri.uir", PREFTAB, preference_panel);
    shell_windows.general_page = preference_pages[0];
    shell_windows.settings_page = preference_pages[1];
    shell_windows.graph_page = preference_pages[2];
    display_panel(preference_panel);
    dim(preference_panel, PREFTAB_APPLY, true);
    // The file name becomes an indicator, so it changes only through Save and Load.
    set_ctrl_attr(shell_windows.settings_page, SETTINGS_FILENAME, ATTR_CTRL_MODE, CTRL_INDICATOR);

    LoadPreferenceFile(shell_settings, shell_settings.preference_file_path);
    OpenPreference(shell_settings, project_dir);

    shell_windows.saved_addcursor = pref().addcursor;
    // The window is read after the file, so the window's trace look wins over the file's, and
    // save_graph_copies records it as the copy that Cancel returns to.
    if (has_current() && ops().read) {
        GraphPreferenceView v = ops().read();
        take_trace_look(pref(), v);
        save_graph_copies(shell_settings);
        shell_windows.saved_addcursor = v.addcursor;
    }

    fill_general_switches();
    set_ctrl_val(shell_windows.general_page, PREFERENCE_LEFTRANGE, pref().leftrange);
    set_ctrl_val(shell_windows.general_page, PREFERENCE_RIGHTRANGE, pref().rightrange);
    fill_graph_page();
    set_ctrl_val(shell_windows.settings_page, SETTINGS_DEFAULTLOAD, shell_settings.autoload);
    set_ctrl_val(shell_windows.settings_page, SETTINGS_AUTOSAVE, shell_settings.autosave);
    set_ctrl_val(shell_windows.settings_page, SETTINGS_CURVEDIT, shell_settings.tool_path);
    set_ctrl_val(shell_windows.settings_page, SETTINGS_FILENAME,
                 shell_settings.preference_file_path);
    show_drop_type(shell_settings.drop_type);
}

// Every case enables Apply. Most values wait for Apply, but the mass-range switch writes pref at
// once, and the fourth cursor shows on the window at once only while Preview is on.
int PreferenceCallback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    // A drop type is a change like any other: OK and Apply both save it.
    case PREFERENCE_TAVIX:
        show_drop_type(DROP_TAVIX);
        undim_apply();
        break;
    case PREFERENCE_ODYSSEY:
        show_drop_type(DROP_ODYSSEY);
        undim_apply();
        break;
    case PREFERENCE_BRUKER:
        show_drop_type(DROP_BRUKER);
        undim_apply();
        break;
    case PREFERENCE_ADDCURSOR: {
        int preview = ctrl_int(shell_windows.graph_page, GRAPH_PREVIEW);
        int on = ctrl_int(panel, PREFERENCE_ADDCURSOR);
        if (preview && has_current())
            fourth_cursor(on != 0);
        undim_apply();
        break;
    }
    case PREFERENCE_PROCESSTAVIX: {
        undim_apply();
        bool on = ctrl_int(panel, PREFERENCE_PROCESSTAVIX) != 0;
        dim(panel, PREFERENCE_ODYSSEY, on);
        dim(panel, PREFERENCE_BRUKER, on);
        break;
    }
    case PREFERENCE_MASSRANGE: {
        undim_apply();
        pref().domassrange = ctrl_int(panel, PREFERENCE_MASSRANGE);
        bool off = pref().domassrange == 0;
        dim(panel, PREFERENCE_LEFTRANGE, off);
        dim(panel, PREFERENCE_RIGHTRANGE, off);
        break;
    }
    default: undim_apply(); break;
    }
    return 0;
}

int GraphPrefCallback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // The graph controls of store write their pref field at once and, with Preview on and a window
    // open, show the value on the window at once.
    undim_apply();
    bool current = has_current();
    bool preview = ctrl_int(panel, GRAPH_PREVIEW) != 0;
    auto& p = pref();
    auto store = [&](int& field, GraphPref what) {
        field = ctrl_int(panel, control);
        if (preview && current)
            set_one(what, field);
    };
    switch (control) {
    case GRAPH_PLOTBG: store(p.bgcolor, GraphPref::bgcolor); break;
    case GRAPH_TRACECOLOR: store(p.color, GraphPref::color); break;
    case GRAPH_TRACESTYLE: store(p.linestyle, GraphPref::linestyle); break;
    case GRAPH_THICKNESS: store(p.linethick, GraphPref::linethick); break;
    case GRAPH_GRID: store(p.grid, GraphPref::grid); break;
    // In both directions the page's look goes into pref; the window shows the page look when
    // Preview turns on and the saved look when it turns off.
    case GRAPH_PREVIEW: {
        p.preview = preview ? 1 : 0;
        GraphPreferenceView v = graph_page_view();
        take_trace_look(p, v);
        p.grid = v.grid;
        if (current)
            apply_view(preview ? v : saved_view());
        break;
    }
    default: break;
    }
    return 0;
}

// The settings dialogs all start in the program folder; true when a file was chosen.
static bool choose_in_program_folder(const char* title, const char* spec, const char* types,
                                     int kind, std::string& path)
{
    // Only the existing-file and new-file statuses count. A cancel or any other status returns
    // false, and the path should then be ignored.
    FileSelectRequest req = file_request(title, spec, kind, project_dir);
    req.type_list = types;
    const int status = FileSelectPopup(req, path);
    return status == VAL_EXISTING_FILE_SELECTED || status == VAL_NEW_FILE_SELECTED;
}

int SettingsPrefCallback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case SETTINGS_SAVE: {
        std::string path;
        if (choose_in_program_folder("Saved Preference", "*.txt", "*.txt", VAL_SAVE_BUTTON, path)) {
            set_ctrl_val(panel, SETTINGS_FILENAME, path);
            // The pages are read first, so the file holds what is on screen and not only what was
            // last applied.
            read_pages_into_settings();
            SavePreference(shell_settings, path);
        }
        break;
    }
    case SETTINGS_LOAD: {
        std::string path;
        if (!choose_in_program_folder("Open Saved Preference", "*.txt", "*.txt", VAL_LOAD_BUTTON,
                                      path))
            break;
        // When the load does not return 1, nothing on the pages changes.
        if (LoadPreferenceFile(shell_settings, path) != 1)
            break;
        set_ctrl_val(panel, SETTINGS_FILENAME, path);
        fill_graph_page();
        fill_general_switches();
        // A loaded range is clamped to the current window before it is shown.
        if (pref().domassrange) {
            checkMassRange();
            set_ctrl_val(shell_windows.general_page, PREFERENCE_LEFTRANGE, pref().leftrange);
            set_ctrl_val(shell_windows.general_page, PREFERENCE_RIGHTRANGE, pref().rightrange);
        }
        undim_apply();
        break;
    }
    case SETTINGS_AUTOSAVE:
        // Autosave needs a file name, so checking it with none shows an error and unchecks it
        // again.
        if (ctrl_int(panel, SETTINGS_AUTOSAVE) && ctrl_string(panel, SETTINGS_FILENAME).empty()) {
            MessagePopup("ERROR!", "Please load or save preference first.");
            set_ctrl_val(panel, SETTINGS_AUTOSAVE, 0);
        }
        undim_apply();
        break;
    case SETTINGS_DEFAULTLOAD: undim_apply(); break;
    default: break;
    }
    return 0;
}

int OpenPlot(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    std::string path;
    // Tools on this system seldom end in ".exe": any file may be chosen.
    if (choose_in_program_folder("Select A Tool", "*", "*.exe;*", VAL_LOAD_BUTTON, path)) {
        // The tool path takes effect only on Apply or OK.
        set_ctrl_val(panel, SETTINGS_CURVEDIT, path);
        undim_apply();
    }
    return 0;
}

namespace {
void apply_preference_panel()
{
    auto& p = pref();
    bool current = has_current();

    // When no drop box is checked, the old drop type stays.
    if (ctrl_int(shell_windows.general_page, PREFERENCE_TAVIX))
        shell_settings.drop_type = DROP_TAVIX;
    else if (ctrl_int(shell_windows.general_page, PREFERENCE_ODYSSEY))
        shell_settings.drop_type = DROP_ODYSSEY;
    else if (ctrl_int(shell_windows.general_page, PREFERENCE_BRUKER))
        shell_settings.drop_type = DROP_BRUKER;
    p.processtavix = ctrl_int(shell_windows.general_page, PREFERENCE_PROCESSTAVIX);
    p.domassrange = ctrl_int(shell_windows.general_page, PREFERENCE_MASSRANGE);
    if (p.domassrange) {
        p.leftrange = ctrl_double(shell_windows.general_page, PREFERENCE_LEFTRANGE);
        p.rightrange = ctrl_double(shell_windows.general_page, PREFERENCE_RIGHTRANGE);
        // The mass range is applied to the window with the new bounds before the other switches
        // are read.
        if (current)
            doMassRange();
    }
    shell_settings.thrash_window = ctrl_int(shell_windows.general_page, PREFERENCE_THRASHWINDOW);
    p.disablerightzoom = ctrl_int(shell_windows.general_page, PREFERENCE_DIS_ZOOM);
    p.addcursor = ctrl_int(shell_windows.general_page, PREFERENCE_ADDCURSOR);
    p.checkfft = ctrl_int(shell_windows.general_page, PREFERENCE_FFTSPEED);
    apply_preference_switches(shell_settings);
    process_settings.fft_timing = shell_settings.fft_timing;

    p.color = ctrl_int(shell_windows.graph_page, GRAPH_TRACECOLOR);
    p.bgcolor = ctrl_int(shell_windows.graph_page, GRAPH_PLOTBG);
    p.linestyle = ctrl_int(shell_windows.graph_page, GRAPH_TRACESTYLE);
    p.linethick = ctrl_int(shell_windows.graph_page, GRAPH_THICKNESS);
    p.grid = ctrl_int(shell_windows.graph_page, GRAPH_GRID);
    p.zoompan = ctrl_int(shell_windows.graph_page, GRAPH_ZOOMPAN);
    if (current)
        apply_view(view_of(p));

    p.textfont = ring_index(shell_windows.graph_page, GRAPH_FONTLIST);
    p.textsize = ring_index(shell_windows.graph_page, GRAPH_SIZE);
    p.peakmz = ctrl_int(shell_windows.graph_page, GRAPH_PEAKMZ);
    p.peakabun = ctrl_int(shell_windows.graph_page, GRAPH_PEAKABUN);

    shell_settings.tool_path = ctrl_string(shell_windows.settings_page, SETTINGS_CURVEDIT);
    shell_settings.preference_file_path =
        ctrl_string(shell_windows.settings_page, SETTINGS_FILENAME);
    shell_settings.autoload = ctrl_int(shell_windows.settings_page, SETTINGS_DEFAULTLOAD);
    shell_settings.autosave = ctrl_int(shell_windows.settings_page, SETTINGS_AUTOSAVE);
    // The autosave file gets the pages' full values, range fields included, and is written only
    // when a file name is set.
    if (shell_settings.autosave && !shell_settings.preference_file_path.empty()) {
        read_pages_into_settings();
        SavePreference(shell_settings, shell_settings.preference_file_path);
    }
    CreatePreference(shell_settings, project_dir);
    dim(preference_panel, PREFTAB_APPLY, true);
}
}  // namespace

int PreftabCallback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // OK applies and then hides the panel. Cancel puts the window back to its saved look and hides
    // the panel without reading the pages. The panel is hidden, not discarded; the next opening
    // discards it.
    switch (control) {
    case PREFTAB_APPLY: apply_preference_panel(); break;
    case PREFTAB_OK:
        apply_preference_panel();
        hide_panel(panel);
        break;
    case PREFTAB_CANCEL:
        if (has_current())
            apply_view(saved_view());
        hide_panel(panel);
        break;
    default: break;
    }
    return 0;
}

void register_preference_callbacks()
{
    // The names must match those in the resource file, because the panels find their callbacks by
    // name.
    register_ctrl_callback("PreferenceCallback", PreferenceCallback);
    register_ctrl_callback("GraphPrefCallback", GraphPrefCallback);
    register_ctrl_callback("SettingsPrefCallback", SettingsPrefCallback);
    register_ctrl_callback("OpenPlot", OpenPlot);
    register_ctrl_callback("PreftabCallback", PreftabCallback);
}
