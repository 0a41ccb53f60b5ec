/*
 * Defines every piece of shell state declared in the header and puts it back to its start-up
 * values. The SHELL_STATE list names each variable once with its type and start value;
 * DEFINE_STATE turns each entry into a definition and RESET_STATE into an assignment, so an entry
 * added to the list is both defined and reset. The spectrum table, the preference page handles and
 * the annotation handles are built-in arrays outside the list, reset by hand in reset_shell_state.
 * program_reporter builds a Reporter from remote_job_running each time it is called.
 */
#include "shell/shell_state.h"

// Each piece of state with its start-up value, listed once for its definition and the reset
// (the arrays below are reset by hand).
#define SHELL_STATE(X)                                                                             \
    X(int, active_panel, -1)                                                                       \
    X(ScanParams*, active_spectrum, nullptr)                                                       \
    X(int, background_data, -1)                                                                    \
    X(ShellSettings, shell_settings, {})                                                           \
    X(RecentMenuState, recent_menu, {})                                                            \
    X(std::set<std::string>, settings_failures_shown, {})                                          \
    X(int, title_panel, -1)                                                                        \
    X(int, consent_panel, -1)                                                                      \
    X(int, parent_panel, -1)                                                                       \
    X(int, parent_menubar, -1)                                                                     \
    X(int, float_menubar, -1)                                                                      \
    X(int, preference_panel, -1)                                                                   \
    X(int, manualzoom_panel, -1)                                                                   \
    X(int, printsave_panel, -1)                                                                    \
    X(std::vector<char>, dde_reply_buffer, {})                                                     \
    X(std::string, project_dir, {})                                                                \
    X(int, screen_view_count, 0)                                                                   \
    X(std::vector<double>, screen_view_x, {})                                                      \
    X(std::vector<float>, screen_view_y, {})                                                       \
    X(int, style_from_settings, 1)                                                                 \
    X(int, drag_armed, 0)                                                                          \
    X(int, drag_start_pixel, 0)                                                                    \
    X(double, drag_start_value, 0)                                                                 \
    X(double, drag_end_value, 0)                                                                   \
    X(int, axis_zoom_armed, 0)                                                                     \
    X(int, mass_range_armed, 0)                                                                    \
    X(ShellWindowState, shell_windows, {})                                                         \
    X(int, annotation_count, 0)                                                                    \
    X(double, annotation_anchor_x, 0)                                                              \
    X(double, annotation_anchor_y, 0)                                                              \
    X(int, textlist_placed, 0)                                                                     \
    X(int, main_saved_width, 0)                                                                    \
    X(int, main_saved_height, 0)                                                                   \
    X(int, plottext_panel, -1)                                                                     \
    X(int, textlist_panel, -1)                                                                     \
    X(int, textlist_store_panel, -1)                                                               \
    X(std::vector<AnnotationWindow>, annotation_windows, {})                                       \
    X(int, petro_mode, 0)                                                                          \
    X(int, default_max, -1)                                                                        \
    X(int, verbose, 0)                                                                             \
    X(int, remote_job_running, 0)                                                                  \
    X(int, bypass_debug, 0)

// One entry becomes a namespace-scope definition with its start value, e.g. X(int, active_panel,
// -1) gives "int active_panel = -1;".
#define DEFINE_STATE(type, name, start) type name = start;
// The same entry as an assignment inside reset_shell_state; a start value of {} assigns a
// value-initialized object, which empties vectors, strings and sets.
#define RESET_STATE(type, name, start) name = start;

// Emits the definitions in list order.
SHELL_STATE(DEFINE_STATE)

DataRecord panels[kSpectrumSlots];
// -1 marks a page not loaded; pages 3 and 4 are also reached through petroup1_page and
// petroupdat_page.
int preference_pages[5] = {-1, -1, -1, -1, -1};
// 0 marks a row with no plot handle.
int annotations[kMaxAnnotations] = {};

// Built at each call from remote_job_running as it stands then, so messages follow whether a
// remote job is running at that moment.
Reporter program_reporter() { return Reporter{remote_job_running}; }

void reset_shell_state()
{
    // Every listed variable gets its start value; settings_failures_shown is emptied, so each
    // once-per-run settings message can be shown again.
    SHELL_STATE(RESET_STATE)
    for (DataRecord& r : panels)
        r = DataRecord{};
    // Built-in arrays cannot be assigned, which is why these three arrays sit outside the list; -1
    // matches the initializer at the definition.
    for (int& page : preference_pages)
        page = -1;
    // Back to 0 as in the definition's {}, in step with annotation_count, which the list resets to
    // 0.
    for (int& handle : annotations)
        handle = 0;
}
