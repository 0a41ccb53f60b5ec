#include "peaks/ui/user_work.h"

#include "datafiles/datafiles_state.h"
#include "panels/dadereri.h"
#include "peaks/peak_search.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/calibration_panel.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/base/workers.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/ui.h"
#include "process/process_chain.h"
#include "shell/graph_windows.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr const char* kResource = "dadereri.uir";

// The controls the runs write on the peak-search and processing panels.
const std::vector<int> kAnalyzeValues = {
    ANALYZE_FPSTART,    ANALYZE_FPEND,       ANALYZE_FPRELTHRESD, ANALYZE_FPNOISETHRESD,
    ANALYZE_SNRATIO,    ANALYZE_SHOULTHRESD, ANALYZE_SNWIDTH,     ANALYZE_FPMINWIDTH,
    ANALYZE_FPRELATIVE, ANALYZE_SCALE,       ANALYZE_PRECISION};
const std::vector<int> kProcessValues = {PROCESS_ZEROFILL, PROCESS_BASELINE, PROCESS_TRUNCATE,
                                         PROCESS_WINDOW, PROCESS_AUTO_PROCESS};
const std::vector<int> kProcessIndices = {PROCESS_APODIZE, PROCESS_TRANSFORM};

bool shown(int panel)
{
    int visible = 0;
    return loaded(panel) && get_panel_attr(panel, ATTR_VISIBLE, visible) >= 0 && visible != 0;
}

// A panel of the main window's commands, which the runs fill and press as the user would: the
// values of the controls they write, and whether it was on the screen. One the user had not
// opened yet goes again, as in a program just started.
struct PanelValues {
    int number = 0;
    int panel = -1;
    bool shown = false;
    std::vector<double> values;
    std::vector<int> indices;

    void take(int panel_number, const std::vector<int>& value_controls,
              const std::vector<int>& index_controls)
    {
        number = panel_number;
        panel = registered_panel(kResource, number);
        if (!loaded(panel))
            return;
        shown = ::shown(panel);
        for (const int c : value_controls)
            values.push_back(ctrl_double(panel, c));
        for (const int c : index_controls) {
            int index = 0;
            get_ctrl_index(panel, c, index);
            indices.push_back(index);
        }
    }
    void give_back(const std::vector<int>& value_controls,
                   const std::vector<int>& index_controls) const
    {
        if (!loaded(panel)) {
            const int run_panel = registered_panel(kResource, number);
            if (loaded(run_panel))
                discard_panel(run_panel);
            register_panel(kResource, number, -1);
            return;
        }
        for (size_t i = 0; i < values.size() && i < value_controls.size(); ++i)
            set_ctrl_val(panel, value_controls[i], values[i]);
        for (size_t i = 0; i < indices.size() && i < index_controls.size(); ++i)
            set_ctrl_index(panel, index_controls[i], indices[i]);
        if (shown)
            display_panel(panel);
        else
            hide_panel(panel);
    }
};

// A registered panel the user has, put away for the run: the runs load one of their own.
struct KeptRegisteredPanel {
    int panel_number = 0;
    int panel = -1;
    bool shown = false;

    void take(int number)
    {
        panel_number = number;
        panel = registered_panel(kResource, number);
        shown = ::shown(panel);
        if (loaded(panel))
            hide_panel(panel);
        register_panel(kResource, number, -1);
    }
    // The run's own panel goes; the user's is registered again. Its handle, 0 when none.
    int give_back() const
    {
        const int run_panel = registered_panel(kResource, panel_number);
        if (run_panel != panel && loaded(run_panel))
            discard_panel(run_panel);
        register_panel(kResource, panel_number, loaded(panel) ? panel : -1);
        if (shown && loaded(panel))
            display_panel(panel);
        return loaded(panel) ? panel : 0;
    }
};

struct UserWorkRecord {
    ProcessSettings process;
    PeakSearchSettings search;
    int decimals = 0;
    int values_panel = 0, list_panel = 0, helper_panel = 0;
    bool list_shown = false, helper_shown = false;
    double base_height = 0;
    PeakListSource source;
    bool source_closed = false;
    KeptRegisteredPanel calibrate, recalspec;
    PanelValues analyze, process_panel;
    double autocal_limit = 0;
    int autocal_units = 0;
    int petro = 0, petro_box = 0;
    int phasing = 0;
    int max = 0;
    int entry = -1;
    const ScanParams* entry_spectrum = nullptr;
    std::string entry_path;
    std::vector<std::string> open_paths;  // per entry, empty when not in use
    std::vector<UserWorkPiece> pieces;
};

std::map<std::string, UserWorkKeeper>& keepers()
{
    static std::map<std::string, UserWorkKeeper> k;
    return k;
}

int holds = 0;

// Never destroyed: at exit the panels it names are gone.
std::optional<UserWorkRecord>& record()
{
    static auto* kept = new std::optional<UserWorkRecord>();
    return *kept;
}

void take_record(UserWorkRecord& r)
{
    r.process = process_settings;
    r.search = search_settings;
    r.decimals = cal_decimals;
    r.values_panel = peak_values_panel;
    r.list_panel = peaklist2_panel;
    r.helper_panel = hdhelper_panel;
    r.list_shown = shown(peaklist2_panel);
    r.helper_shown = shown(hdhelper_panel);
    r.base_height = peak_list_base_height;
    r.source = peak_list_source;
    // Hidden for the run: their commands would act on the run's lists meanwhile.
    for (const int p : {r.list_panel, r.helper_panel})
        if (loaded(p))
            hide_panel(p);
    peak_values_panel = peaklist2_panel = hdhelper_panel = 0;

    r.calibrate.take(CALIBRATE);
    r.recalspec.take(RECALSPEC);
    calibration_state = {};
    // The run's own, loaded now: its controls commit once as they are built, which a run
    // holding the program would refuse.
    calibrate_panel_handle();

    r.analyze.take(ANALYZE, kAnalyzeValues, {});
    r.process_panel.take(PROCESS, kProcessValues, kProcessIndices);
    r.autocal_limit = shell_settings.autocal_error_limit;
    r.autocal_units = shell_settings.autocal_units;
    r.petro = petro_mode;
    if (loaded(parent_panel))
        get_ctrl_val(parent_panel, PARENT_PETRO, r.petro_box);
    r.phasing = phasing_mode;
    r.max = default_max;
    for (int i = 0; i < kSpectrumSlots; ++i)
        r.open_paths.push_back(record_in_use(i) ? panels[i].spectrum.path : std::string());
    r.entry = active_panel;
    if (record_in_use(active_panel)) {
        r.entry_spectrum = &panels[active_panel].spectrum;
        r.entry_path = panels[active_panel].spectrum.path;
    }
    for (const auto& [name, keep] : keepers())
        r.pieces.push_back(keep());
}

void give_back_record(UserWorkRecord& r)
{
    // Last taken, first given back.
    for (size_t i = r.pieces.size(); i-- > 0;)
        if (r.pieces[i].give_back)
            r.pieces[i].give_back();

    discard_peak_panels();
    process_settings = r.process;
    search_settings = r.search;
    cal_decimals = r.decimals;
    peak_values_panel = loaded(r.values_panel) ? r.values_panel : 0;
    peaklist2_panel = loaded(r.list_panel) ? r.list_panel : 0;
    hdhelper_panel = loaded(r.helper_panel) ? r.helper_panel : 0;
    peak_list_base_height = r.base_height;
    peak_list_source = r.source;
    if (r.source_closed) {
        // Its spectrum closed meanwhile: the list goes with it, as it would have then.
        discard_peak_panels();
        clear_peak_list_source();
    }
    if (r.list_shown && peaklist2_panel > 0)
        display_panel(peaklist2_panel);
    if (r.helper_shown && hdhelper_panel > 0)
        display_panel(hdhelper_panel);

    calibration_state.calibrate_panel = r.calibrate.give_back();
    calibration_state.recalspec_panel = r.recalspec.give_back();

    r.analyze.give_back(kAnalyzeValues, {});
    r.process_panel.give_back(kProcessValues, kProcessIndices);
    shell_settings.autocal_error_limit = r.autocal_limit;
    shell_settings.autocal_units = r.autocal_units;
    petro_mode = r.petro;
    if (loaded(parent_panel))
        set_ctrl_val(parent_panel, PARENT_PETRO, r.petro_box);
    phasing_mode = r.phasing;
    default_max = r.max;

    // A run that leaves spectra of its own open (a resolution test's) leaves its last one in
    // front, as opening it did.
    for (int i = 0; i < kSpectrumSlots; ++i)
        if (record_in_use(i) && panels[i].spectrum.path != r.open_paths[size_t(i)])
            return;
    // Otherwise the spectrum the user had in front is current and in front again; when the user
    // closed it meanwhile, the last one open, as a close leaves it.
    int entry = r.entry;
    if (entry >= 0 && !(record_in_use(entry) && &panels[entry].spectrum == r.entry_spectrum &&
                        panels[entry].spectrum.path == r.entry_path)) {
        entry = -1;
        for (int i = kSpectrumSlots - 1; i >= 0 && entry < 0; --i)
            if (record_in_use(i))
                entry = i;
    }
    set_active_entry(entry);
    if (entry >= 0 && loaded(panels[entry].graph_panel)) {
        show_graph_window(&panels[entry]);
        set_active_panel(panels[entry].graph_panel);
    }
}

}  // namespace

void add_user_work_keeper(const std::string& subsystem, UserWorkKeeper keeper)
{
    keepers()[subsystem] = std::move(keeper);
}

UserWorkHold::UserWorkHold()
{
    if (holds++ > 0)
        return;
    // Loading and showing panels here commits nothing of the user's: the run's own press.
    LongRunOwnPress own;
    take_record(record().emplace());
}

UserWorkHold::~UserWorkHold()
{
    if (--holds > 0 || !record())
        return;
    LongRunOwnPress own;
    UserWorkRecord r = std::move(*record());
    record().reset();
    give_back_record(r);
}

bool user_work_held() { return holds > 0; }

void user_work_spectrum_closing(const ScanParams& spectrum)
{
    if (!record())
        return;
    UserWorkRecord& r = *record();
    if (r.source.spectrum == &spectrum)
        r.source_closed = true;
    for (const UserWorkPiece& p : r.pieces)
        if (p.closing)
            p.closing(spectrum);
}
