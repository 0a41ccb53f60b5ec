#include "shell/shell_state.h"

DataRecord panels[kSpectrumSlots];
int active_panel = -1;
ScanParams* active_spectrum = nullptr;
int background_data = -1;

ShellSettings shell_settings;
RecentMenuState recent_menu;
std::set<std::string> settings_failures_shown;

int title_panel = -1;
int consent_panel = -1;
int parent_panel = -1;
int parent_menubar = -1;
int float_menubar = -1;
int preference_pages[5] = {-1, -1, -1, -1, -1};
int preference_panel = -1;
int manualzoom_panel = -1;
int printsave_panel = -1;

std::vector<char> dde_reply_buffer;
std::string project_dir;

int screen_view_count = 0;
std::vector<double> screen_view_x;
std::vector<float> screen_view_y;
int style_from_settings = 1;

int drag_armed = 0;
int drag_start_pixel = 0;
double drag_start_value = 0;
double drag_end_value = 0;
int axis_zoom_armed = 0;
int mass_range_armed = 0;

ShellWindowState shell_windows;

int annotations[kMaxAnnotations] = {};
int annotation_count = 0;
double annotation_anchor_x = 0;
double annotation_anchor_y = 0;
int textlist_placed = 0;
int main_saved_width = 0;
int main_saved_height = 0;
int plottext_panel = -1;
int textlist_panel = -1;
int textlist_store_panel = -1;
std::vector<AnnotationWindow> annotation_windows;

int petro_mode = 0;
int default_max = -1;
int verbose = 0;
int remote_job_running = 0;
int bypass_debug = 0;

Reporter program_reporter() { return Reporter{remote_job_running}; }

void reset_shell_state()
{
    for (DataRecord& r : panels)
        r = DataRecord{};
    active_panel = -1;
    active_spectrum = nullptr;
    background_data = -1;

    shell_settings = ShellSettings{};
    recent_menu = RecentMenuState{};
    settings_failures_shown.clear();

    title_panel = consent_panel = parent_panel = parent_menubar = float_menubar = -1;
    for (int& page : preference_pages)
        page = -1;
    preference_panel = -1;
    manualzoom_panel = -1;
    printsave_panel = -1;

    dde_reply_buffer.clear();
    project_dir.clear();

    screen_view_count = 0;
    screen_view_x.clear();
    screen_view_y.clear();
    style_from_settings = 1;

    drag_armed = drag_start_pixel = 0;
    drag_start_value = drag_end_value = 0;
    axis_zoom_armed = mass_range_armed = 0;

    shell_windows = ShellWindowState{};

    for (int& handle : annotations)
        handle = 0;
    annotation_count = 0;
    annotation_anchor_x = annotation_anchor_y = 0;
    textlist_placed = main_saved_width = main_saved_height = 0;
    plottext_panel = textlist_panel = textlist_store_panel = -1;
    annotation_windows.clear();

    petro_mode = 0;
    default_max = -1;
    verbose = remote_job_running = bypass_debug = 0;
}
