/*
 * Builds the main window and its long-lived panels, reads the settings, and runs the start-up
 * sequence through to the event loop and shut-down. `run_tavix_analysis` calls
 * `SetupAnalysisPanels`, `Initialize` and `SetupPreferences` in that order, keeps the title up for
 * a while, then dims the main window behind the consent panel. That panel's timer undims its agree
 * button, agreeing undims the main window, and exiting quits. The table-specific steps live in
 * `StartupTableSteps` and `DropSteps`, filled elsewhere and called through `run`, which skips any
 * that were never set.
 */
#include "shell/startup.h"

#include "platform/ui/panel_registry.h"

#include "datafiles/datafiles_state.h"
#include "panels/dadereri.h"
#include "platform/base/files.h"
#include "platform/base/workers.h"
#include "platform/ui/ui.h"
#include "process/process_chain.h"
#include "shell/dde_server.h"
#include "shell/preference_panel.h"
#include "shell/recent_menu.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {
std::vector<std::function<void()>>& initialize_steps()
{
    // A function-local static, so the list exists on the first `add_initialize_step` call,
    // whenever that comes.
    static std::vector<std::function<void()>> steps;
    return steps;
}
}  // namespace

const std::vector<LongLivedPanel>& long_lived_panels()
{
    // The order matters only for the handles the resource layer gives out; it is kept stable so
    // that a session looks the same every time.
    static const std::vector<LongLivedPanel> table = {
        {"dadereri.uir", 15, "PROCESS", false, false},
        {"dadereri.uir", 1, "ANALYZE", false, false},
        {"dadereri.uir", 3, "CALIBRATE", false, false},
        {"dadereri.uir", 14, "PREFTAB", false, false},
        {"thrashpanels.uir", 2, "CHOOSE_SEQ", false, false},
        {"thrashpanels.uir", 8, "SPEC_PROPS", false, false},
        {"thrashpanels.uir", 3, "MASS", false, false},
        {"thrashpanels.uir", 4, "NEWMATCH", false, false},
        {"thrashpanels.uir", 5, "NEWOK", false, false},
        {"thrashpanels.uir", 6, "PEAK", false, false},
        {"thrashpanels.uir", 9, "THRASH", false, false},
        {"thrashpanels.uir", 1, "CHARGE", false, false},
        {"dadereri.uir", 6, "COMPANEL", false, false},
        {"hd.uir", 2, "BATCH_HD", false, false},
        {"hd.uir", 3, "LOOKUP", false, false},
        {"textlist.uir", 1, "TEXTLIST", true, false},
        {"textlist.uir", 2, "TEXTLIST_2", true, false},
        {"phase.uir", 2, "PHASE", false, false},
        {"phase.uir", 1, "MPHASE", false, false},
        {"phase.uir", 3, "PHASEMAN", false, false},
        {"phase_optimize.uir", 2, "PHASEOPT", false, false},
        {"phase_optimize.uir", 1, "MEXCITE", false, false},
        {"phaseseek.uir", 1, "PHASESEEK", false, false},
        {"batchphaseseek.uir", 1, "BATCH_PS", false, false},
        {"batchphaseseek.uir", 2, "BATCH_PS2", false, false},
        {"batchphaseseek.uir", 3, "BATCH_PS3", false, false},
        {"phasefixer.uir", 1, "PHASEFIX", false, false},
        {"text.uir", 1, "PLOTTEXT", false, false},
        {"plotting.uir", 2, "MANUALZOOM", false, false},
        {"dadereri.uir", 16, "RECALSPEC", false, false},
        {"dadereri.uir", 10, "PAGELAYOUT", false, false},
        {"batchphaseseek.uir", 4, "PSREG", false, false},
        {"batchphaseseek.uir", 5, "PSREG2", false, false},
        {"batchphaseseek.uir", 6, "PSREG3", false, false},
        {"plotting.uir", 2, "FLOATMENU", false, true},
        {"hd.uir", 4, "LOOKUP_2", false, false},
        {"Mascot.uir", 1, "MASCOT", false, false},
        {"dadereri.uir", 7, "COPYRIGHT", false, false},
    };
    return table;
}

// Searches the rows by constant name, skipping menu-bar rows, so a name that only a menu bar
// carries gives -1. The handle comes from the registry for the row's file and number.
int long_lived_panel(const std::string& constant)
{
    for (const auto& p : long_lived_panels())
        if (!p.menubar && constant == p.constant)
            return registered_panel(p.file, p.number);
    return -1;
}

void apply_shell_defaults(ShellSettings& s)
{
    s.fft_timing = 0;
    s.thrash_window = 1;
    s.quick_zoom = 1;
    s.drop_type = DROP_TAVIX;
    s.autocal_error_limit = 1.0;
    s.autocal_units = 1;
    s.synth_batch = 0;
    s.petro_daemon = 0;
    s.petro_root.clear();
    s.petro_input.clear();
    s.petro_output.clear();
    s.petro_fail.clear();
    s.petro_users.clear();
    s.petro_interval = 10.0;
}

void add_initialize_step(std::function<void()> step)
{
    initialize_steps().push_back(std::move(step));
}

// Only `kQuitTempFolder` gives exit status 1; every other loop result gives 0.
int process_exit_status(int loop_result) { return loop_result == kQuitTempFolder ? 1 : 0; }

// Defaults come first, then the registered steps, then `ReadINI`, so values from the INI override
// both. `before_temp_question` is passed through to `ReadINI` unchanged.
ReadIniResult initialize_settings(const std::string& folder,
                                  const std::function<void()>& before_temp_question)
{
    apply_shell_defaults(shell_settings);
    process_settings.process_option = 1;
    process_settings.transform_mode = transform_fft;
    process_settings.apodization = 3;  // Hann
    process_settings.zero_fills = 1;
    process_settings.truncations = 0;
    process_settings.use_cursor_range = 0;
    silent_batch = 0;
    default_max = -1;
    petro_mode = verbose = remote_job_running = bypass_debug = 0;
    // The steps run after the built-in defaults, so a step may overwrite them, and before the INI
    // is read.
    for (const auto& step : initialize_steps())
        step();

    ReadIniOptions options;
    options.before_temp_question = before_temp_question;
    ReadIniResult result = ReadINI(shell_settings, folder, options);
    // The readers keep their own copy of the archive settings.
    winzip_on = shell_settings.winzip_on;
    winzip_path = shell_settings.winzip_path;
    temp_dir = shell_settings.temp_dir;
    // Unpacked copies and staging files that a killed run left behind in TEMP.
    if (!temp_dir.empty() && unsafe_temp_folder_reason(temp_dir).empty())
        remove_stale_staging_files(temp_dir);
    // The FFT reads its timing switch from the process settings.
    process_settings.fft_timing = shell_settings.fft_timing;

    init_thread_count();
    return result;
}

// ---- The start-up sequence ----

namespace {
// Top-level menus of the main window that stay dimmed until the user agrees.
constexpr int kMainMenus[] = {2, 73, 74, 93, 97, 108, 114, 115};
// Main-menu items this build does not offer: the Phase Bruker Files submenu.
constexpr int kRemovedMenuItems[] = {24};
// Site features, offered only when dadereri.ini (read later, by Initialize) switches them on:
// the synthetic-transient batch (SYNTHBATCH=ON) and Petro Daemon (PETRODAEMON=ON).
constexpr int kSynthBatchItem = 112;
constexpr int kPetroDaemonItem = 113;

template <typename F>
void run(const F& f)
{
    // An empty function object is skipped, so a step nobody filled does nothing.
    if (f)
        f();
}
}  // namespace

StartupTableSteps& startup_table_steps()
{
    // Function-local static, filled by `connect_spectrum_table` and called during start-up and
    // shut-down.
    static StartupTableSteps steps;
    return steps;
}

DropSteps& parent_drop_steps()
{
    static DropSteps steps;
    return steps;
}

int SetupAnalysisPanels()
{
    parent_panel = load_panel(0, "dadereri.uir", PARENT);
    // Tool panels stay in front of the main window, whatever is clicked in it.
    set_main_panel(parent_panel);
    // Controls 4 to 18, and control 20, are all moved to the top-left corner of the main window.
    for (int c = 4; c <= 18; ++c) {
        set_ctrl_attr(parent_panel, c, ATTR_TOP, 0);
        set_ctrl_attr(parent_panel, c, ATTR_LEFT, 0);
    }
    set_ctrl_attr(parent_panel, 20, ATTR_TOP, 0);
    set_ctrl_attr(parent_panel, 20, ATTR_LEFT, 0);

    for (const auto& p : long_lived_panels()) {
        std::string constant = p.constant;
        if (p.menubar) {
            int bar = load_menu_bar(0, p.file, p.number);
            if (constant == "FLOATMENU")
                float_menubar = bar;
            continue;
        }
        // The preferences may have been loaded before start-up; their pages are still needed.
        int handle = constant == "PREFTAB" ? registered_panel(p.file, p.number) : -1;
        if (!is_panel_handle(handle)) {
            handle = load_panel(p.child_of_parent ? parent_panel : 0, p.file, p.number);
            register_panel(p.file, p.number, handle);
        }
        if (constant == "COPYRIGHT")
            consent_panel = handle;
        // Each of the five preference pages whose handle cannot be got from the tab control is
        // marked -1.
        if (constant == "PREFTAB")
            for (int page = 0; page < 5; ++page)
                if (get_panel_handle_from_tab_page(handle, PREFTAB_TAB, page,
                                                   preference_pages[page]) < 0)
                    preference_pages[page] = -1;
    }

    parent_menubar = get_panel_menu_bar(parent_panel);
    // The three calibration controls are made visible, and the two walking-calibration ones are
    // undimmed as well.
    int calibrate = long_lived_panel("CALIBRATE");
    for (int c : {CALIBRATE_ABUNDWEIGHT, CALIBRATE_WALKING, CALIBRATE_WALKPTS})
        set_ctrl_attr(calibrate, c, ATTR_VISIBLE, 1);
    for (int c : {CALIBRATE_WALKING, CALIBRATE_WALKPTS})
        set_ctrl_attr(calibrate, c, ATTR_DIMMED, 0);
    for (int item : kRemovedMenuItems)
        discard_menu_item(parent_menubar, item);
    return 0;
}

void Initialize()
{
    RegisterDDEServer(kDdeServerName);
    dde_reply_buffer.assign(kDdeReplyBufferSize, '\0');
    run(startup_table_steps().allocate_screen_view);

    // The title panel is hidden through the callback before the settings ask their temp-folder
    // question.
    ReadIniResult ini = initialize_settings(project_dir, [] { hide_panel(title_panel); });
    // A quit asked for while reading the settings is passed on with its code.
    if (ini.quit_requested)
        QuitUserInterface(ini.quit_code);
    // A site item is discarded when its setting is 0. The menu-bar and `is_menu_item` checks make
    // a second pass skip items already gone.
    const std::pair<int, int> site_items[] = {{kSynthBatchItem, shell_settings.synth_batch},
                                              {kPetroDaemonItem, shell_settings.petro_daemon}};
    for (auto [item, on] : site_items)
        if (!on && parent_menubar > 0 && is_menu_item(parent_menubar, item))
            discard_menu_item(parent_menubar, item);

    set_stdio_window_visible(false);
    run(startup_table_steps().reset_table);
}

int SetupPreferences()
{
    SetupPreferenceFiles(shell_settings, project_dir);
    rebuild_recent_menu(parent_menubar, FileList(project_dir));
    return 0;
}

// Dims (1) or undims (0) the main panel together with the eight top-level menus in `kMainMenus`.
int DimMainPanels(int dim)
{
    set_panel_attr(parent_panel, ATTR_DIMMED, dim);
    for (int menu : kMainMenus)
        set_menu_bar_attr(parent_menubar, menu, ATTR_DIMMED, dim);
    return 0;
}

namespace {
// Shows a panel centred over the main window, in front of it.
void display_centred(int panel)
{
    // For example, a parent at top 100 with height 600 and a panel 200 high puts the panel at top
    // 300. A panel larger than the parent is clamped to the parent's top and left. If any size
    // read fails, the position is left as it was, but the panel is still shown.
    int top = 0, left = 0, width = 0, height = 0, pw = 0, ph = 0;
    if (get_panel_attr(parent_panel, ATTR_TOP, top) >= 0 &&
        get_panel_attr(parent_panel, ATTR_LEFT, left) >= 0 &&
        get_panel_attr(parent_panel, ATTR_WIDTH, width) >= 0 &&
        get_panel_attr(parent_panel, ATTR_HEIGHT, height) >= 0 &&
        get_panel_attr(panel, ATTR_WIDTH, pw) >= 0 && get_panel_attr(panel, ATTR_HEIGHT, ph) >= 0)
        set_panel_pos(panel, top + std::max(0, (height - ph) / 2),
                      left + std::max(0, (width - pw) / 2));
    display_panel(panel);
}
}  // namespace

void DisplayCopyrightPanel() { display_centred(consent_panel); }

// Undoes what start-up set up: drag and drop, the DDE reply buffer and server, and the screen
// view.
void ShutDown()
{
    DisableDragAndDrop(parent_panel);
    dde_reply_buffer.clear();
    dde_reply_buffer.shrink_to_fit();
    UnregisterDDEServer(kDdeServerName);
    run(startup_table_steps().release_screen_view);
}

int run_tavix_analysis(const std::string& folder, double title_seconds)
{
    project_dir = folder;
    // Callbacks are registered first, before any panel is loaded.
    register_startup_callbacks();

    title_panel = load_panel(0, "dadereri.uir", TITLE);
    display_panel(title_panel);
    ProcessDrawEvents();

    SetupAnalysisPanels();
    display_panel(parent_panel);
    display_centred(title_panel);  // the title stays in front of the main window
    ProcessDrawEvents();
    Initialize();
    SetupPreferences();
    // Files dropped on the main window open by the drop type of the settings.
    EnableDragAndDrop(parent_panel);

    SetSleepPolicy(3);
    // The window system maps and paints the title only while events are processed: the second
    // it stays up is spent drawing (user input waits).
    const double title_until = Timer() + title_seconds;
    do {
        ProcessDrawEvents();
        Delay(0.02);
    } while (Timer() < title_until);
    hide_panel(title_panel);

    // The main window is dimmed before the consent panel shows. Its timer is then enabled so the
    // agree button can be undimmed on the first tick.
    DimMainPanels(1);
    DisplayCopyrightPanel();
    set_ctrl_attr(consent_panel, COPYRIGHT_TIMER, ATTR_ENABLED, 1);

    int loop_result = RunUserInterface();
    ShutDown();
    return process_exit_status(loop_result);
}

// ---- Callbacks ----

int ConsentTimer_callback(int panel, int control, int event, void*, int, int)
{
    // On the first tick it undims the agree button and disables its own timer, so it acts once.
    if (event != EVENT_TIMER_TICK)
        return 0;
    set_ctrl_attr(panel, COPYRIGHT_AGREE, ATTR_DIMMED, 0);
    set_ctrl_attr(panel, control, ATTR_ENABLED, 0);
    return 0;
}

namespace {

// Either answer closes the consent panel for good.
void close_consent_panel(int panel)
{
    hide_panel(panel);
    discard_panel(panel);
    // Clearing `consent_panel` keeps the discarded handle from being used again.
    if (panel == consent_panel)
        consent_panel = -1;
}

}  // namespace

int CopyrightAgree_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    close_consent_panel(panel);
    // Only agreeing undims the main window; until then the main menus stay dimmed.
    DimMainPanels(0);
    return 0;
}

int CopyrightExit_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    close_consent_panel(panel);
    // Exit quits the loop with `kQuitConsentExit`, and `run_tavix_analysis` then shuts down and
    // maps it to a status.
    QuitUserInterface(kQuitConsentExit);
    return 0;
}

int CloseTitle(int panel, int event, void*, int, int)
{
    // A click on it or its close box hides it.
    if (event == EVENT_LEFT_CLICK || event == EVENT_CLOSE)
        hide_panel(title_panel);
    return 0;
}

int CloseAbout(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        discard_panel(panel);
    return 0;
}

int ParentCallback(int panel, int event, void*, int event_data1, int)
{
    switch (event) {
    // Focus turns on mouse events for each graph window in use, through the table step. Lost focus
    // and pointer moves return 1; everything else returns 0.
    case EVENT_GOT_FOCUS: run(startup_table_steps().enable_graph_mouse_events); return 0;
    case EVENT_LOST_FOCUS:
    case EVENT_MOUSE_POINTER_MOVE: return 1;
    case EVENT_CLOSE:
        // Quitting would wait for the run to end anyway, and a run in hand is not cut short.
        if (refuse_during_long_run())
            return 0;
        if (ConfirmPopup("Quit TAVIX Analysis", "Are you sure you want to quit TAVIX Analysis?"))
            QuitUserInterface(kQuitNormal);
        return 0;
    case EVENT_PANEL_SIZE: {
        // Keeps controls 3 and 2 at the right edge. For example, a width of 800 and a height of
        // 500 put control 3 at left 780, and control 2 at left 785 and top 488.
        int width = 0, height = 0;
        get_panel_attr(panel, ATTR_WIDTH, width);
        get_panel_attr(panel, ATTR_HEIGHT, height);
        set_ctrl_attr(panel, 3, ATTR_LEFT, width - 20);
        set_ctrl_attr(panel, 2, ATTR_LEFT, width - 15);
        set_ctrl_attr(panel, 2, ATTR_TOP, height - 12);
        return 0;
    }
    case EVENT_FILESDROPPED:
        // Dropped files open with the drop type from the settings and the steps filled by
        // `fill_drop_steps`.
        open_dropped_files(GetDragAndDropData(), shell_settings.drop_type, parent_drop_steps());
        return 0;
    default: return 0;
    }
}

void register_startup_callbacks()
{
    // Binds each callback name to its function, together with the preference callbacks.
    register_panel_callback("ParentCallback", ParentCallback);
    register_panel_callback("CloseTitle", CloseTitle);
    register_ctrl_callback("ConsentTimer_callback", ConsentTimer_callback);
    register_ctrl_callback("CopyrightAgree_callback", CopyrightAgree_callback);
    register_ctrl_callback("CopyrightExit_callback", CopyrightExit_callback);
    register_ctrl_callback("CloseAbout", CloseAbout);
    register_preference_callbacks();
}
