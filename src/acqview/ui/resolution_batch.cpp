#include "acqview/ui/resolution_batch.h"

#include "acqview/acqview_state.h"
#include "acqview/ui/simulator_panel.h"
#include "datafiles/datafiles_state.h"
#include "panels/dadereri.h"
#include "panels/phase.h"
#include "panels/ttb.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/peak_list_panels.h"
#include "peaks/ui/peak_search_panel.h"
#include "peaks/ui/user_work.h"
#include "phase/phasing_run.h"
#include "phase/ui/phase_panel.h"
#include "platform/base/console.h"
#include "platform/base/files.h"
#include "platform/base/no_copy.h"
#include "platform/base/popup_sink.h"
#include "platform/base/workers.h"
#include "platform/ui/ui.h"
#include "process/apodization.h"
#include "shell/graph_windows.h"
#include "shell/main_menu.h"
#include "shell/preference_panel.h"
#include "shell/process_menu.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"
#include "shell/zoom_panel.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

namespace {

std::string last_message;

constexpr int kMagnetBoxes[] = {TTBBATCH_MAG7, TTBBATCH_MAG9, TTBBATCH_MAG15, TTBBATCH_MAG21};
constexpr int kDampingBoxes[] = {TTBBATCH_DAMP90, TTBBATCH_DAMP75, TTBBATCH_DAMP50, TTBBATCH_DAMP10,
                                 TTBBATCH_DAMP05};
constexpr int kModeBoxes[] = {TTBBATCH_MAGNITUDE, TTBBATCH_ABSORBANCE};
constexpr int kPointBoxes[] = {TTBBATCH_P256K, TTBBATCH_P512K, TTBBATCH_P1M,  TTBBATCH_P2M,
                               TTBBATCH_P4M,   TTBBATCH_P8M,   TTBBATCH_P16M, TTBBATCH_P32M};
constexpr int kSpacingBoxes[] = {TTBBATCH_SPACE01, TTBBATCH_SPACE02, TTBBATCH_SPACE06,
                                 TTBBATCH_SPACE12, TTBBATCH_SPACE18};
constexpr int kChargeBoxes[] = {TTBBATCH_CHARGE0, TTBBATCH_CHARGE1, TTBBATCH_CHARGE2,
                                TTBBATCH_CHARGE3};
constexpr int kRatioBoxes[] = {TTBBATCH_RATIO0, TTBBATCH_RATIO1, TTBBATCH_RATIO2, TTBBATCH_RATIO5,
                               TTBBATCH_RATIO10};

template <std::size_t N>
void read_boxes(int panel, const int (&boxes)[N], std::array<bool, N>& on)
{
    for (std::size_t i = 0; i < N; ++i)
        on[i] = ctrl_int(panel, boxes[i]) != 0;
}

// A line for the user: the standard-I/O window (raised when hidden) and the status line.
void report(const std::string& line)
{
    last_message = line;
    console_notice(line + "\n");
    if (ttb_batch_panel > 0 && is_panel_handle(ttb_batch_panel))
        set_ctrl_val(ttb_batch_panel, TTBBATCH_STATUS, line);
}

void status(const std::string& line)
{
    if (ttb_batch_panel > 0 && is_panel_handle(ttb_batch_panel))
        set_ctrl_val(ttb_batch_panel, TTBBATCH_STATUS, line);
}

// While the run lasts, what would be a popup becomes a reported line and questions are answered
// No (or cancelled): no modal popup waits between tests.
class RunSink : public PopupSink {
public:
    RunSink() : PopupSink("the resolution test", report) {}
};

// Presses a control of another panel as the run's own press.
int press(int panel, int control, CtrlCallbackPtr callback)
{
    LongRunOwnPress own;
    return callback(panel, control, EVENT_COMMIT, nullptr, 0, 0);
}

// The panels a test shows come up over the batch panel; it is raised again after them so that
// its Stop button stays in reach (a click lands on whatever window is on top while the test
// works, and is handled when the test ends).
void raise_batch_panel()
{
    if (ttb_batch_panel > 0 && is_panel_handle(ttb_batch_panel))
        display_panel(ttb_batch_panel);
}

void show_unless(bool quiet, int panel)
{
    if (!quiet && panel > 0) {
        display_panel(panel);
        raise_batch_panel();
    }
}

// The buttons that must not be pressed while the run works: its own start and, on the
// simulator, generating (which would write into the run's entry).
void dim_for_run(int batch, bool running)
{
    set_ctrl_attr(batch, TTBBATCH_GO, ATTR_DIMMED, running ? 1 : 0);
    set_ctrl_attr(batch, TTBBATCH_STOP, ATTR_DIMMED, running ? 0 : 1);
    const int sim = ttb_panel_handle();
    set_ctrl_attr(sim, TTB_GO, ATTR_DIMMED, running ? 1 : 0);
    set_ctrl_attr(sim, TTB_GOEX, ATTR_DIMMED, running ? 1 : 0);
}

struct TestOutcome {
    TtbResultRow row;
    std::string fatal;  // why the run cannot go on; empty when it can
};

// Sets up the simulator for one test: points, bandwidth, the ion rows (abundance, damping by
// Fill2, frequency), A and B.
void set_simulator(int sim, const TtbBatchSettings& s, const TtbCombination& c, double coeff_a,
                   double f1, double f2)
{
    const double ratio = kTtbRatios.at(static_cast<std::size_t>(c.ratio));
    const int ions = ratio >= 1 ? 2 : 1;
    set_ctrl_val(sim, TTB_POINTS, ttb_points(c));
    set_ctrl_val(sim, TTB_BANDWIDTH, s.bandwidth / 1e6);
    delete_table_rows(sim, TTB_TABLE, 1, -1);
    set_ctrl_val(sim, TTB_IONS, ions);
    press(sim, TTB_IONS, Ion_Callback);
    set_ctrl_val(sim, TTB_DAMPING, kTtbDampings.at(static_cast<std::size_t>(c.damping)));
    press(sim, TTB_FILL2, Fill2_callback);
    std::vector<SimIon> rows = read_ion_rows(sim, ions);
    rows[0].abundance = s.abundance;
    rows[0].freq = f1;
    if (ions == 2) {
        rows[1].abundance = s.abundance / ratio;
        rows[1].freq = f2;
    }
    // The absorbance test's phase preset holds for ions that start at phase 0.
    for (SimIon& r : rows)
        r.phase = 0;
    write_ion_rows(sim, rows);
    set_ctrl_val(sim, TTB_COEFFA, coeff_a);
    set_ctrl_val(sim, TTB_COEFFB, kTtbCoeffB);
}

// The phase panel's window for the absorbance test: the half form of the processing window, so
// that the two modes' rows compare. A full window would start the transient at 0 and bend the
// absorption line; a half one starts at 1 as absorption mode needs.
int absorbance_window(int processing_window)
{
    switch (processing_window) {
    case apod_none: return 0;
    case apod_hamming:
    case apod_half_hamming: return 2;  // half Hamming
    default: return 1;                 // half Hann
    }
}

// The absorbance test transforms its transient as the magnitude test does: the processing
// panel's truncations and zero fills (without zero fills an absorption line, half as wide as
// a magnitude one, falls between the points and its centroid misses by ppm) and the half form
// of its window. The phase panel's own pre-processing is the user's and is put back afterwards.
class AbsorbancePreprocessing : NoCopy {
public:
    explicit AbsorbancePreprocessing(int phase) : phase_(phase)
    {
        for (std::size_t i = 0; i < kControls.size(); ++i)
            saved_[i] = ctrl_int(phase, kControls[i]);
        const int process = process_panel();
        int window = 0;
        get_ctrl_index(process, PROCESS_APODIZE, window);
        set_ctrl_val(phase, PHASE_TRUNC, ctrl_int(process, PROCESS_TRUNCATE));
        set_ctrl_val(phase, PHASE_FILLS, ctrl_int(process, PROCESS_ZEROFILL));
        set_ctrl_index(phase, PHASE_APOD, absorbance_window(window));
        set_ctrl_val(phase, PHASE_APODFIRST, 1);  // the zero fills apply only with it
        set_ctrl_val(phase, PHASE_ESWITCH, 0);    // a simulated transient has no excitation
    }
    ~AbsorbancePreprocessing()
    {
        if (!is_panel_handle(phase_))
            return;
        for (std::size_t i = 0; i < kControls.size(); ++i)
            set_ctrl_val(phase_, kControls[i], saved_[i]);
    }

private:
    static constexpr std::array<int, 5> kControls = {PHASE_TRUNC, PHASE_FILLS, PHASE_APOD,
                                                     PHASE_APODFIRST, PHASE_ESWITCH};
    int phase_;
    std::array<int, 5> saved_{};
};

void absorbance_setup(DataRecord& rec, int entry, double f1, double f2, bool quiet)
{
    phasing_mode = 1;
    {
        LongRunOwnPress own;
        SetGraphAttribute(1);
    }
    phased_data = entry;
    const int phase = phase_panel_handle();
    // As a single-transient phasing load presets it.
    set_ctrl_val(phase, PHASE_PROCESS, 2);
    set_ctrl_val(phase, PHASE_CLOSE, 1);
    set_ctrl_val(phase, PHASE_DISPERSION, 0);
    ScanParams& sp = rec.spectrum;
    // The stored model with constant 0: the ions start at phase 0 with no excitation sweep
    // before them, and the model's sweep term stays below a milliradian over the pair's band.
    // (A constant of 360 would make the run model-free and choose its constant on the DC point
    // alone, turning the peaks by an arbitrary angle.)
    sp.phase_params = 2;
    sp.opt_constant = 0;
    sp.init_freq = f1 + 100;
    sp.final_freq = f2 - 100;
    sp.sweep_rate = 100;
    sp.use_delay_f = 0;
    sp.delay = 0;
    sp.init_constant = 0;
    show_unless(quiet, phase);
}

TestOutcome run_test(LongRun& guard, const TtbBatchSettings& s, const TtbCombination& c,
                     const std::string& folder, int mass)
{
    const int sim = ttb_panel_handle();
    const double field = kTtbMagnets.at(static_cast<std::size_t>(c.magnet));
    const double spacing = kTtbSpacings.at(static_cast<std::size_t>(c.spacing));
    const int charge = kTtbCharges.at(static_cast<std::size_t>(c.charge));
    const double coeff_a = ttb_coefficient_a(field);
    const double m1 = ttb_mz(mass, charge);
    const double m2 = ttb_mz(mass + spacing, charge);
    const double f1 = ttb_frequency(m1, coeff_a, s.trap_voltage);
    const double f2 = ttb_frequency(m2, coeff_a, s.trap_voltage);
    const std::string data_path = ttb_data_path(folder, mass);

    TestOutcome o;
    TtbResultRow& row = o.row;
    row.testmass = m1;
    row.spacing = spacing;
    row.ratio = kTtbRatios.at(static_cast<std::size_t>(c.ratio));
    row.magnet = field;
    row.damping = kTtbDampings.at(static_cast<std::size_t>(c.damping));
    row.mode = c.mode;
    row.points = ttb_points(c);
    ttb_mark_failed(row);

    set_simulator(sim, s, c, coeff_a, f1, f2);
    show_unless(s.quiet, sim);

    int entry = -1;
    {
        // Taking an entry may load panels whose first values count as presses.
        LongRunOwnPress own;
        entry = Get_New_Panel(panels);
    }
    if (entry < 0) {
        o.fatal = "Too many files open, close some files and reload.";
        return o;
    }
    set_active_entry(entry);
    DataRecord& rec = panels[entry];
    Set_Default_Parameters(&rec.spectrum);
    rec.first_mass_view = 1;
    rec.pan_offset = 0;
    guard.claim(entry);

    set_ctrl_val(sim, TTB_TARGET, entry);
    const int generated = press(sim, TTB_GOEX, GoTTBEx_callback);
    hide_panel(sim);
    if (generated != 0) {
        release_spectrum_arrays(rec.spectrum);
        guard.claim(-1);
        o.fatal = "the transient of m/z " + std::to_string(m1) + " could not be generated (" +
                  last_message + ")";
        return o;
    }

    ScanParams& sp = rec.spectrum;
    sp.cal_a = coeff_a;
    sp.cal_b = kTtbCoeffB;
    sp.cal_type = 0;
    sp.trap_voltage = s.trap_voltage;
    sp.path = data_path;
    if (Initialize_Display(&rec, parent_panel) != 0) {
        release_spectrum_arrays(rec.spectrum);
        guard.claim(-1);
        o.fatal = "the test spectrum's window could not be made";
        return o;
    }
    Update_Display(&rec);

    if (c.mode == 1) {
        absorbance_setup(rec, entry, f1, f2, s.quiet);
        AbsorbancePreprocessing preprocessing(phase_panel_handle());
        const int phased = press(phase_panel_handle(), PHASE_GO, PhasingCallback);
        if (phased == phasing_refused)
            report("m/z " + std::to_string(m1) +
                   ": the phasing was refused; the test's row is -2.");
    } else {
        phasing_mode = 0;
        {
            LongRunOwnPress own;
            SetGraphAttribute(0);
        }
        const int process = process_panel();
        set_ctrl_val(process, PROCESS_AUTO_PROCESS, 1);
        show_unless(s.quiet, process);
        set_active_entry(entry);
        press(process, PROCESS_OK, ProcessCallback);
        if (!s.quiet && record_in_use(entry))
            Zoomexact(m2 + 0.1, m1 - 0.1, &rec, entry);
    }

    if (record_in_use(entry) && sp.domain != domain_transient) {
        const int analyze = panel_handle("dadereri.uir", ANALYZE);
        show_unless(s.quiet, analyze);
        set_ctrl_val(analyze, ANALYZE_FPSTART, m1 - 1);
        set_ctrl_val(analyze, ANALYZE_FPEND, m2 + 1);
        set_ctrl_val(analyze, ANALYZE_SNRATIO, 25.0);
        set_ctrl_val(analyze, ANALYZE_SHOULTHRESD, 15.0);
        set_active_entry(entry);
        press(analyze, ANALYZE_FIND_SN_RATIO, AnalyzeCallback);
        if (peaklist2_panel > 0 && is_panel_handle(peaklist2_panel))
            press(peaklist2_panel, PEAKLIST2_SAVE2, PeakList2Callback);
        raise_batch_panel();  // over the peak list the search shows
        ttb_fill_peak_columns(row, sp.peaks);
    } else if (!record_in_use(entry)) {
        report("m/z " + std::to_string(m1) + ": the test spectrum was closed by its phasing; the " +
               "test's row is -2.");
    }

    if (s.close_each && record_in_use(entry)) {
        set_active_entry(entry);
        LongRunOwnPress own;
        MenuCallback(parent_menubar, PARENTMENU_FILE_CLOSE, nullptr, parent_panel);
    }
    if (!record_in_use(entry))
        guard.claim(-1);
    show_unless(s.quiet, sim);
    ProcessSystemEvents();
    return o;
}

int run_batch(int panel)
{
    if (ttb_running)
        return 0;
    LongRun guard(kTtbRunName);
    if (!guard) {
        show_long_run_busy();
        return -1;
    }
    // The run presses Process and the peak search with its own settings, as the general batch
    // does: the refusals that keep the user off those commands during a batch apply.
    guard.refuse_as(kBatchRunName);
    // The test sets the processing and search panels for each spectrum: the user's are theirs
    // again when it ends.
    const UserWorkHold user_work;
    TtbBatchSettings s = read_ttb_batch_panel(panel);
    if (s.folder.size() < 2) {
        std::string chosen;
        if (DirSelectPopup(ttb_default_folder(), "Select Directory", true, chosen) <= 0 ||
            chosen.empty())
            return -1;
        s.folder = chosen;
        set_ctrl_val(panel, TTBBATCH_FOLDER, chosen);
    }
    std::string refusal = ttb_batch_refusal(s);
    const int sim = ttb_panel_handle();
    // Unless quiet, each test's transient is written to the simulator's own file first: a run
    // without one would end at its first test.
    if (refusal.empty() && !s.quiet && ctrl_string(sim, TTB_FILE).empty())
        refusal = "Each test's transient is written to the Transient Simulator's Output file, "
                  "which is empty. Fill it in (Simulator..., then Browse... beside Output file), "
                  "or tick Quiet to write no transient files.";
    if (!refusal.empty()) {
        MessagePopup(kTtbRunName, refusal);
        return -1;
    }
    set_ctrl_val(sim, TTB_NOFILE, s.quiet ? 1 : 0);
    const std::vector<int> masses = ttb_test_masses(s.first_mass, s.last_mass, s.mass_step);
    const std::vector<TtbCombination> combinations = ttb_combinations(s);

    ttb_running = 1;
    ttb_stop = 0;
    last_message.clear();
    dim_for_run(panel, true);
    int tests = 0;
    int folders = 0;
    std::string reason;
    {
        RunSink sink;
        UnattendedPhasing unattended;
        for (const TtbCombination& c : combinations) {
            const std::string name = ttb_combination_name(c);
            const std::string folder = join_path(s.folder, name);
            std::error_code ec;
            std::filesystem::create_directories(folder, ec);
            if (ec) {
                reason = "the folder " + folder + " cannot be made (" + ec.message() + ")";
                break;
            }
            std::vector<TtbResultRow> rows;
            for (int mass : masses) {
                // Each test ends by processing events: a Stop pressed meanwhile is seen here.
                if (ttb_stop)
                    break;
                status(name + ": mass " + std::to_string(mass));
                TestOutcome o;
                try {
                    o = run_test(guard, s, c, folder, mass);
                } catch (const std::bad_alloc&) {
                    o.fatal = "there is not enough memory for " + std::to_string(ttb_points(c)) +
                              " points";
                }
                if (!o.fatal.empty()) {
                    reason = o.fatal;
                    break;
                }
                rows.push_back(o.row);
                ++tests;
            }
            if (ttb_write_final_output(folder, rows) != 0)
                report(join_path(folder, kTtbFinalOutputName) + " could not be written.");
            ++folders;
            if (!reason.empty() || ttb_stop)
                break;
        }
    }
    guard.claim(-1);
    dim_for_run(panel, false);
    ttb_running = 0;
    const std::string counts = std::to_string(tests) + " test" + (tests == 1 ? "" : "s") + " in " +
                               std::to_string(folders) + " folder" + (folders == 1 ? "" : "s");
    if (!reason.empty())
        report("Resolution test ended after " + counts + ": " + reason + ".");
    else if (ttb_stop)
        report("Resolution test stopped after " + counts + ".");
    else
        report("Resolution test finished: " + counts + ".");
    ttb_stop = 0;
    display_panel(panel);
    return 0;
}

}  // namespace

int ttb_batch_panel_handle()
{
    if (ttb_batch_panel > 0 && is_panel_handle(ttb_batch_panel))
        return ttb_batch_panel;
    ttb_batch_panel = load_panel(0, "ttb.uir", TTBBATCH);
    return ttb_batch_panel;
}

TtbBatchSettings read_ttb_batch_panel(int panel)
{
    TtbBatchSettings s;
    s.folder = ctrl_string(panel, TTBBATCH_FOLDER);
    s.first_mass = ctrl_int(panel, TTBBATCH_FIRSTMASS);
    s.last_mass = ctrl_int(panel, TTBBATCH_LASTMASS);
    s.mass_step = ctrl_int(panel, TTBBATCH_MASSSTEP);
    s.bandwidth = ctrl_double(panel, TTBBATCH_BANDWIDTH);
    s.trap_voltage = ctrl_double(panel, TTBBATCH_TRAPV);
    s.abundance = ctrl_double(panel, TTBBATCH_ABUNDANCE);
    read_boxes(panel, kMagnetBoxes, s.magnets);
    read_boxes(panel, kDampingBoxes, s.dampings);
    read_boxes(panel, kModeBoxes, s.modes);
    read_boxes(panel, kPointBoxes, s.points);
    read_boxes(panel, kSpacingBoxes, s.spacings);
    read_boxes(panel, kChargeBoxes, s.charges);
    read_boxes(panel, kRatioBoxes, s.ratios);
    s.close_each = ctrl_int(panel, TTBBATCH_CLOSEEACH) != 0;
    s.quiet = ctrl_int(panel, TTBBATCH_QUIET) != 0;
    return s;
}

std::string ttb_default_folder()
{
    const char* home = std::getenv("HOME");
    return join_path(home && *home ? home : "/", "TTB ZOVO Data");
}

int GoBatchTTB_callback(int panel, int, int event, void*, int, int)
{
    return event == EVENT_COMMIT ? run_batch(panel) : 0;
}

int CancelBatchTTB_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (ttb_running) {
        status("Stop the run before closing this panel.");
        return 0;
    }
    hide_panel(panel);
    return 0;
}

int DirLoad_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    std::string chosen;
    if (DirSelectPopup(ttb_default_folder(), "Select Directory", true, chosen) <= 0 ||
        chosen.empty())
        return -1;
    set_ctrl_val(panel, TTBBATCH_FOLDER, chosen);
    return 0;
}

int StopBatchTTB_callback(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT && ttb_running) {
        ttb_stop = 1;
        status("Stopping after the current test...");
    }
    return 0;
}

int SimulatorTTB_callback(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        display_panel(ttb_panel_handle());
    return 0;
}

void RunTTBCallback(int, int item, void*, int)
{
    if (item == PARENTMENU_PHASESEEK_SYNTHBATCH)
        display_panel(ttb_batch_panel_handle());
}

std::string ttb_last_message() { return last_message; }

void register_resolution_batch_callbacks()
{
    register_ctrl_callback("GoBatchTTB_callback", GoBatchTTB_callback);
    register_ctrl_callback("CancelBatchTTB_callback", CancelBatchTTB_callback);
    register_ctrl_callback("DirLoad_callback", DirLoad_callback);
    register_ctrl_callback("StopBatchTTB_callback", StopBatchTTB_callback);
    register_ctrl_callback("SimulatorTTB_callback", SimulatorTTB_callback);
    register_menu_callback("RunTTBCallback", RunTTBCallback);
}
