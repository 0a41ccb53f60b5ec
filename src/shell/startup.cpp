#include "shell/startup.h"

#include "datafiles/datafiles_state.h"
#include "platform/base/workers.h"

#include <map>

int title_panel = -1;
int consent_panel = -1;
int parent_panel = -1;
int parent_menubar = -1;
int float_menubar = -1;
int preference_pages[5] = {-1, -1, -1, -1, -1};
std::vector<char> dde_reply_buffer;
std::string project_dir;

namespace {
std::map<std::string, int>& panel_handles()
{
    static std::map<std::string, int> handles;
    return handles;
}

std::vector<std::function<void()>>& initialize_steps()
{
    static std::vector<std::function<void()>> steps;
    return steps;
}
}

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
        {"plotting.uir", 1, "FLOATMENU", false, true},
        {"hd.uir", 4, "LOOKUP_2", false, false},
        {"Mascot.uir", 1, "MASCOT", false, false},
        {"dadereri.uir", 7, "COPYRIGHT", false, false},
    };
    return table;
}

int long_lived_panel(const std::string& constant)
{
    auto it = panel_handles().find(constant);
    return it == panel_handles().end() ? -1 : it->second;
}

void set_long_lived_panel(const std::string& constant, int handle)
{
    panel_handles()[constant] = handle;
}

void apply_shell_defaults(ShellSettings& s)
{
    s.fft_timing = 0;
    s.thrash_window = 1;
    s.quick_zoom = 1;
    s.drop_type = DROP_TAVIX;
    s.autocal_error_limit = 1.0;
    s.autocal_units = 1;
}

void add_initialize_step(std::function<void()> step)
{
    initialize_steps().push_back(std::move(step));
}

int process_exit_status(int loop_result)
{
    return loop_result == kQuitTempFolder ? 1 : 0;
}

ReadIniResult initialize_settings(const std::string& folder, const std::function<void()>& before_temp_question)
{
    apply_shell_defaults(shell_settings);
    silent_batch = 0;
    for (const auto& step : initialize_steps()) step();

    ReadIniOptions options;
    options.before_temp_question = before_temp_question;
    ReadIniResult result = ReadINI(shell_settings, folder, options);
    // The readers keep their own copy of the archive settings.
    winzip_on = shell_settings.winzip_on;
    winzip_path = shell_settings.winzip_path;
    temp_dir = shell_settings.temp_dir;

    init_thread_count();
    return result;
}
