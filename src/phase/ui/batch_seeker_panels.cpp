/*
 * Runs the three batch phase seekers' file queues. Load adds data files to a panel's list. Go
 * hands run_file_queue a set of hooks whose process step loads each file, phases it with the
 * panel's settings, searches for the optimum, draws it, saves the coefficients beside the data
 * file and closes the entry it loaded. The third panel is driven through the second panel's
 * control ids, which the static_assert checks, so ids_of maps it to second_ids. The state shared
 * with the rest of the program is the queue-running flag, the engine's stop flags, the phased
 * entry and batch_seeker_hooks, whose members, when set, replace the load, process, search,
 * display and save steps.
 */
#include "phase/ui/batch_seeker_panels.h"

#include "datafiles/datafiles_state.h"
#include "panels/batchphaseseek.h"
#include "panels/dadereri.h"
#include "panels/phase.h"
#include "panels/phaseseek.h"
#include "phase/batch_phase_engine.h"
#include "phase/batch_seeker.h"
#include "phase/phase_coeff_file.h"
#include "phase/phase_state.h"
#include "phase/ui/batch_phase_drivers.h"
#include "phase/ui/phase_panel.h"
#include "phase/ui/phase_seek_panel.h"
#include "phase/ui/phasing_loaders.h"
#include "platform/base/console.h"
#include "platform/base/no_copy.h"
#include "platform/base/timing.h"
#include "platform/ui/ui.h"
#include "shell/main_menu.h"
#include "shell/spectrum_table.h"

#include <vector>

// The third panel is read by the second panel's ids.
static_assert(BATCH_PS3_CLOSE == BATCH_PS2_CLOSE && BATCH_PS3_BREAKCTRL == BATCH_PS2_BREAKCTRL &&
              BATCH_PS3_LOAD == BATCH_PS2_LOAD && BATCH_PS3_GO == BATCH_PS2_GO &&
              BATCH_PS3_FILES == BATCH_PS2_FILES && BATCH_PS3_BREAK == BATCH_PS2_BREAK &&
              BATCH_PS3_PROGRESS == BATCH_PS2_PROGRESS && BATCH_PS3_TIME == BATCH_PS2_TIME &&
              BATCH_PS3_DEBUG == BATCH_PS2_DEBUG && BATCH_PS3_USEDELAYF == BATCH_PS2_USEDELAYF &&
              BATCH_PS3_USERANGES2 == BATCH_PS2_USERANGES2 &&
              BATCH_PS3_USERANGES3 == BATCH_PS2_USERANGES3 && BATCH_PS3_TRUNC == BATCH_PS2_TRUNC &&
              BATCH_PS3_FILLS == BATCH_PS2_FILLS && BATCH_PS3_APOD == BATCH_PS2_APOD &&
              BATCH_PS3_PROCESS == BATCH_PS2_PROCESS &&
              BATCH_PS3_USETRUNCS == BATCH_PS2_USETRUNCS &&
              BATCH_PS3_OPTSWEEP == BATCH_PS2_OPTSWEEP && BATCH_PS3_OPTDELAY == BATCH_PS2_OPTDELAY);

namespace {

constexpr const char* kResource = "batchphaseseek.uir";
// "m/z Width" of the regions panels PSREG and PSREG2.
constexpr int kRegionsMzWidth = PSREG_MZWIDTH;
// The m/z width is read with the PSREG id from whichever regions panel is in use, which holds for
// PSREG2 only because the ids match.
static_assert(PSREG2_MZWIDTH == PSREG_MZWIDTH);

// The third kind has its own search and display routines but reads its panel through second_ids.
enum class Seeker { first, second, third };

// The controls the queue and the phasing step use, by panel.
struct QueueIds {
    int close, breakctrl, load, go, files, brk, progress, time, debug, use_delayf;
    int fixed_ranges;  // the (fixed-width) range switch
    int pairs;         // the pair switch; 0 on the first panel, which has none
    int regions;       // the regions panel that holds the half width
    // final_freq and init_freq are multiplied by freq_scale before use: on the second panel, 150
    // becomes 150000.
    int trunc, fills, apod, process, final_freq, init_freq, center, lower, upper;
    double freq_scale;  // kHz panels: 1000
};

// The first panel has no pair switch (0), and its frequencies are used unscaled.
constexpr QueueIds first_ids{BATCH_PS_CLOSE,
                             BATCH_PS_BREAKCTRL,
                             BATCH_PS_LOAD,
                             BATCH_PS_GO,
                             BATCH_PS_FILES,
                             BATCH_PS_BREAK,
                             BATCH_PS_PROGRESS,
                             BATCH_PS_TIME,
                             BATCH_PS_DEBUG,
                             BATCH_PS_USEDELAYF,
                             BATCH_PS_USERANGES,
                             0,
                             PSREG,
                             BATCH_PS_TRUNC,
                             BATCH_PS_FILLS,
                             BATCH_PS_APOD,
                             BATCH_PS_PROCESS,
                             BATCH_PS_FINALFREQ,
                             BATCH_PS_INITFREQ,
                             BATCH_PS_CENTERPOINT,
                             BATCH_PS_LOWER,
                             BATCH_PS_UPPER,
                             1.0};
constexpr QueueIds second_ids{BATCH_PS2_CLOSE,
                              BATCH_PS2_BREAKCTRL,
                              BATCH_PS2_LOAD,
                              BATCH_PS2_GO,
                              BATCH_PS2_FILES,
                              BATCH_PS2_BREAK,
                              BATCH_PS2_PROGRESS,
                              BATCH_PS2_TIME,
                              BATCH_PS2_DEBUG,
                              BATCH_PS2_USEDELAYF,
                              BATCH_PS2_USERANGES2,
                              BATCH_PS2_USERANGES3,
                              PSREG2,
                              BATCH_PS2_TRUNC,
                              BATCH_PS2_FILLS,
                              BATCH_PS2_APOD,
                              BATCH_PS2_PROCESS,
                              BATCH_PS2_FINALFREQ,
                              BATCH_PS2_INITFREQ,
                              BATCH_PS2_CENTERPOINT,
                              BATCH_PS2_LOWER,
                              BATCH_PS2_UPPER,
                              1000.0};

const QueueIds& ids_of(Seeker k) { return k == Seeker::first ? first_ids : second_ids; }

// Marks the queue as running for its length.
struct QueueGuard : NoCopy {
    // The destructor clears the flag, so every path out of run_queue after the guard is made ends
    // the running state.
    QueueGuard() { batch_queue_running = true; }
    ~QueueGuard() { batch_queue_running = false; }
};

void dim(int panel, int control, bool dimmed)
{
    set_ctrl_attr(panel, control, ATTR_DIMMED, dimmed ? 1 : 0);
}

// The file name after the last path separator.
std::string file_label(const std::string& path)
{
    // Both separators are searched for, so a path with either kind of separator yields just the
    // file name as its label.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void load_files(int panel, const QueueIds& id)
{
    int count = 0;
    char** list = nullptr;
    // Any result but 1 from the dialog, such as Cancel, leaves the list untouched.
    if (MultiFileSelectPopupinThread("", "*.dat", "*.dat; *.new", "Select Files to add to Queue", 0,
                                     0, 1, &count, &list) != 1)
        return;
    for (int i = 0; list && i < count; ++i)
        if (list[i]) {
            const std::string path = list[i];
            // Each item shows the file name but keeps the full path as its value, which
            // process_file reads back.
            insert_list_item(panel, id.files, -1, file_label(path), path);
        }
    FreeFileList(list, count);
    int items = 0;
    get_num_list_items(panel, id.files, items);
    // The progress bar restarts at 0, with its maximum set to every item now listed, old and new.
    set_ctrl_val(panel, id.progress, 0);
    set_ctrl_attr(panel, id.progress, ATTR_MAX_VALUE, items);
    if (items >= 1)
        dim(panel, id.go, false);
}

void request_break(int panel, Seeker k)
{
    // The Break control stops the queue between files and before a search starts, while the engine
    // flag stops a search already running: seek_cancel for the first panel, seek_stop for the
    // others.
    set_ctrl_val(panel, ids_of(k).brk, 1);
    if (k == Seeker::first)
        seek_cancel = 1;
    else
        seek_stop = 1;
}

int search_step(Seeker k, int panel, double start, int fixed, int pairs, float width, int debug)
{
    // A set hook replaces the built-in search for all three panel kinds.
    if (batch_seeker_hooks().search)
        return batch_seeker_hooks().search(panel, start, fixed, pairs, width, debug);
    switch (k) {
    case Seeker::first: return BatchOptimizeThreeParallel2(panel, start, fixed, width, debug);
    case Seeker::second:
        return BatchOptimize2ThreeParallel2(panel, start, fixed, pairs, width, debug);
    case Seeker::third:
        return BatchOptimize3ThreeParallel2(panel, start, fixed, pairs, width, debug);
    }
    return batch_phase_done;
}

int display_step(Seeker k, int panel, int debug)
{
    if (batch_seeker_hooks().display)
        return batch_seeker_hooks().display(panel, kSolutionBlue, 1, debug);
    switch (k) {
    case Seeker::first: return DisplayOptimalSolution(panel, kSolutionBlue, 1, debug);
    case Seeker::second: return DisplayOptimalSolution2(panel, kSolutionBlue, 1, debug);
    case Seeker::third: return DisplayOptimalSolution3(panel, kSolutionBlue, 1, debug);
    }
    return -1;
}

// A search that found nothing leaves its marks in the panel: the first panel every value zero,
// the others no sweep rate or a delay of -1.
bool nothing_found(Seeker k, int panel)
{
    // The first panel counts as empty only when sweep and delay are both 0; the others count as
    // empty when the sweep is 0 or the delay is -1.
    if (k == Seeker::first)
        return ctrl_double(panel, BATCH_PS_OPTSWEEP) == 0 &&
               ctrl_double(panel, BATCH_PS_OPTDELAY) == 0;
    return ctrl_double(panel, BATCH_PS2_OPTSWEEP) == 0 ||
           ctrl_double(panel, BATCH_PS2_OPTDELAY) == -1;
}

// Holds the switches, width, debug and delay-file settings, which are read once at Go and passed
// to every file of the run; t is the time the current file started.
struct QueueRun {
    int panel;
    Seeker kind;
    int use_fixed;
    int use_pairs;
    float mz_width;
    int debug;
    int use_delayf;
    double t;
};

// Searches, draws and saves the phasing entry of this turn. False when a Break came before the
// search could start: the search would clear the request and run its whole grid, so the file is
// left for the next run instead.
bool search_draw_save(QueueRun& q, const std::string& path)
{
    const BatchSeekerHooks& h = batch_seeker_hooks();
    // The second and third kinds share BatchPS2_ProcessData.
    const int processed = h.process ? h.process(q.panel)
                                    : (q.kind == Seeker::first ? BatchPS_ProcessData(q.panel)
                                                               : BatchPS2_ProcessData(q.panel));
    // A file that cannot be phased, is refused, cannot be drawn or yields nothing still returns
    // true, so its item is checked. Only a Break returns false.
    if (processed != 1) {
        console_noticef("Batch phase seeker: %s could not be phased (%d); it is not searched.\n",
                        path.c_str(), processed);
        return true;
    }
    if (ctrl_int(q.panel, ids_of(q.kind).brk) != 0) {
        console_noticef("Batch phase seeker: Break came before %s was searched; it is left for the "
                        "next run.\n",
                        path.c_str());
        return false;
    }
    const int searched =
        search_step(q.kind, q.panel, q.t, q.use_fixed, q.use_pairs, q.mz_width, q.debug);
    // Any status other than batch_phase_done counts as a refusal and saves nothing.
    if (searched != batch_phase_done) {
        console_noticef("Batch phase seeker: the search of %s was refused (%d); nothing is "
                        "saved.\n",
                        path.c_str(), searched);
        return true;
    }
    const int plot = display_step(q.kind, q.panel, q.debug);
    if (plot <= 0) {
        console_noticef("Batch phase seeker: the solution for %s could not be drawn; nothing is "
                        "saved.\n",
                        path.c_str());
        return true;
    }
    // This check comes after drawing, so an empty result is still shown before the file is
    // skipped.
    if (nothing_found(q.kind, q.panel)) {
        console_noticef("Batch phase seeker: the search found no solution for %s; nothing is "
                        "saved.\n",
                        path.c_str());
        return true;
    }
    // The save's result is not checked, so the item is checked either way.
    if (h.save)
        h.save(q.panel, path, q.use_delayf);
    else if (q.kind == Seeker::first)
        SaveBatchOptimizationResults(q.panel, path, q.use_delayf);
    else
        SaveBatchOptimizationResults2(q.panel, path, q.use_delayf);
    return true;
}

// One file of the queue: loaded, searched, drawn, saved, its item checked and its entry closed.
void process_file(QueueRun& q, int index)
{
    const QueueIds& id = ids_of(q.kind);
    std::string path;
    // The item's value, not its label, holds the full path.
    get_list_value(q.panel, id.files, index, path);
    {
        // The wait cursor, unattended phasing and console-bound popups are scoped to this block,
        // so they end before the time display is updated.
        WaitCursor wait;
        UnattendedPhasing unattended;
        PopupsToConsole quiet;
        const BatchSeekerHooks& h = batch_seeker_hooks();
        // Only phasing_loaded counts as a successful load.
        const int loaded = h.load ? h.load(path) : PhaseTAVIXSingle(path, 1, 1, 0);
        bool done = true;
        if (loaded != phasing_loaded) {
            console_noticef("Batch phase seeker: %s could not be loaded (%d); it is skipped.\n",
                            path.c_str(), loaded);
        } else {
            // The queue closes only the entry it loaded: the user may open another pair while
            // it processes events.
            const int entry = phased_data;
            // The graph window is recorded before the search. If the entry's record is reused by
            // another file meanwhile, the window check below fails and that entry is left open.
            const int window = record_in_use(entry) ? panels[entry].graph_panel : 0;
            done = search_draw_save(q, path);
            // phasing_mode is reset whether or not the search succeeded.
            phasing_mode = 0;
            if (record_in_use(entry) && panels[entry].graph_panel == window) {
                // The close command acts on the active entry, so the loaded entry is made active
                // first.
                set_active_entry(entry);
                MenuCallback(0, PARENTMENU_FILE_CLOSE, nullptr, 0);
            }
        }
        // A file left by a Break stays unchecked.
        if (done)
            check_list_item(q.panel, id.files, index, 1);
    }
    const double now = Timer();
    // t moves to now, so Time shows each file's own duration: a file that ends 42.5 s after the
    // previous one shows 42.5.
    set_ctrl_val(q.panel, id.time, now - q.t);
    console_printf("Time = %f\n", now - q.t);
    q.t = now;
}

void run_queue(int panel, Seeker k)
{
    // A queue processes events, so Go can come again during it: a queue inside a queue would
    // close the entries under the outer one.
    if (batch_queue_running)
        return;
    // The phase seeker shares the stop requests and would lose its entry to the queue.
    if (window_search_running != window_search_none) {
        phasing_report(false, "Batch Phase Seeker",
                       "A phase search is running: wait for it to end, or Halt it, before "
                       "starting the queue.");
        return;
    }
    const QueueIds& id = ids_of(k);
    const QueueGuard running;
    dim(panel, id.close, true);
    dim(panel, id.breakctrl, false);
    set_ctrl_val(panel, id.time, 0.0);
    // The pair switch is read only where the panel has one; the first panel's searches get 0.
    QueueRun q{panel,
               k,
               ctrl_int(panel, id.fixed_ranges),
               id.pairs ? ctrl_int(panel, id.pairs) : 0,
               1.0f,
               ctrl_int(panel, id.debug),
               ctrl_int(panel, id.use_delayf),
               Timer()};
    // The width stays 1.0 unless fixed ranges are on and the regions panel's handle is above 0.
    if (q.use_fixed) {
        const int regions = panel_handle(kResource, id.regions);
        q.mz_width = regions > 0 ? static_cast<float>(ctrl_double(regions, kRegionsMzWidth)) : 1.0f;
    }
    // A Break left over from the previous run is cleared; otherwise break_requested would stop the
    // queue before the first file.
    set_ctrl_val(panel, id.brk, 0);

    FileQueueHooks hooks;
    // When idle, the loop sleeps 0.02 s after each event pass instead of spinning.
    hooks.process_events = [](bool idle) {
        ProcessSystemEvents();
        if (idle)
            Delay(0.02);
    };
    // The lambdas capture id by reference; it names first_ids or second_ids, which exist for the
    // whole program.
    hooks.break_requested = [panel, &id] { return ctrl_int(panel, id.brk) != 0; };
    hooks.count = [panel, &id] {
        int n = 0;
        get_num_list_items(panel, id.files, n);
        return n;
    };
    hooks.checked = [panel, &id](int i) {
        int c = 0;
        is_list_item_checked(panel, id.files, i, c);
        return c != 0;
    };
    hooks.progress_maximum = [panel, &id](int n) {
        set_ctrl_attr(panel, id.progress, ATTR_MAX_VALUE, n);
    };
    hooks.progress = [panel, &id](int done) { set_ctrl_val(panel, id.progress, done); };
    // q is captured by reference, so process_file advances its start time from one file to the
    // next.
    hooks.process = [&q](int i) { process_file(q, i); };
    // Each file's phasing stops after the transform (the PHASE panel's "B"); the switch goes back
    // afterwards, or the user's next phasing would stop there too and show nothing.
    const int phase = phase_panel_handle();
    // The Batch switch is remembered only when the PHASE panel exists; process_data turns it on
    // for each file.
    const int batch_switch = phase > 0 ? ctrl_int(phase, PHASE_BATCH) : 0;
    run_file_queue(hooks);
    if (phase > 0)
        set_ctrl_val(phase, PHASE_BATCH, batch_switch);

    dim(panel, id.close, false);
    dim(panel, id.breakctrl, true);
    // Go stays dimmed until Load adds files again.
    dim(panel, id.go, true);
}

int seeker_callback(Seeker k, int panel, int control, int event)
{
    if (event != EVENT_COMMIT)
        return 0;
    const QueueIds& id = ids_of(k);
    // Controls are matched by the shared ids, so one function serves all three panels.
    if (control == id.close)
        hide_panel(panel);
    else if (control == id.breakctrl)
        request_break(panel, k);
    else if (control == id.load)
        load_files(panel, id);
    else if (control == id.go)
        run_queue(panel, k);
    return 0;
}

// The phasing of the current pair with the panel's settings, and the window from the band.
int process_data(int panel, const QueueIds& id)
{
    const int phase = phase_panel_handle();
    // The panel's trunc, fills, apod and process settings are copied into the PHASE panel, whose
    // Go then phases the current pair.
    set_ctrl_val(phase, PHASE_TRUNC, ctrl_int(panel, id.trunc));
    set_ctrl_val(phase, PHASE_FILLS, ctrl_int(panel, id.fills));
    int index = 0;
    get_ctrl_index(panel, id.apod, index);
    set_ctrl_index(phase, PHASE_APOD, index);
    get_ctrl_index(panel, id.process, index);
    set_ctrl_index(phase, PHASE_PROCESS, index);
    // Test, Phased and Manual are cleared and Batch is set, so the phasing stops after the
    // transform.
    set_ctrl_val(phase, PHASE_TEST, 0);
    set_ctrl_val(phase, PHASE_PHASED, 0);
    set_ctrl_val(phase, PHASE_MANUAL, 0);
    set_ctrl_val(phase, PHASE_BATCH, 1);
    display_panel(phase);
    const int phased = PhasingCallback(phase, PHASE_GO, EVENT_COMMIT, nullptr, 0, 0);
    // Any phasing result other than 1 is passed back unchanged.
    if (phased != 1)
        return phased;
    // Events processed during phasing may have closed the entry.
    if (!record_in_use(phased_data)) {
        console_notice("Batch phase seeker: the phased spectrum is no longer open.\n");
        return -1;
    }
    const ScanParams& sp = panels[phased_data].spectrum;
    // The point spacing is bandwidth divided by points, or 0 when there are no points, and both
    // frequencies are scaled by freq_scale.
    const ExcitationWindow w =
        excitation_window(sp.points > 0 ? sp.bandwidth / sp.points : 0.0, sp.points,
                          ctrl_double(panel, id.final_freq) * id.freq_scale,
                          ctrl_double(panel, id.init_freq) * id.freq_scale);
    const int seek = phaseseek_panel_handle();
    // The window is written to the batch panel and, when its handle is above 0, to the phase
    // seeker panel, each through its own ids.
    for (const int p : {panel, seek}) {
        if (p <= 0)
            continue;
        const bool batch = p == panel;
        set_ctrl_val(p, batch ? id.center : PHASESEEK_CENTERPOINT, w.center);
        set_ctrl_val(p, batch ? id.lower : PHASESEEK_LOWER, w.lower);
        set_ctrl_val(p, batch ? id.upper : PHASESEEK_UPPER, w.upper);
    }
    set_active_panel(panel);
    return 1;
}

struct SaveIds {
    int sweep, use_truncs, trunc, delay, final_freq, init_freq, cterm, init_c, swap;
    double freq_scale;
};
constexpr SaveIds first_save{
    BATCH_PS_OPTSWEEP, BATCH_PS_USETRUNCS, BATCH_PS_TRUNC,  BATCH_PS_OPTDELAY, BATCH_PS_FINALFREQ,
    BATCH_PS_INITFREQ, BATCH_PS_OPTCTERM,  BATCH_PS_INIT_C, BATCH_PS_SWAP,     1.0};
constexpr SaveIds second_save{BATCH_PS2_OPTSWEEP,  BATCH_PS2_USETRUNCS,
                              BATCH_PS2_TRUNC,     BATCH_PS2_OPTDELAY,
                              BATCH_PS2_FINALFREQ, BATCH_PS2_INITFREQ,
                              BATCH_PS2_OPTCTERM,  BATCH_PS2_INIT_C,
                              BATCH_PS2_SWAP,      1000.0};

int save_optimum(int panel, const SaveIds& id, const std::string& path, int use_delayf)
{
    WaitCursor wait;
    OptimalSolution s;
    s.sweep_rate = ctrl_double(panel, id.sweep);
    // The panel's delay is scaled by 0.001 before saving: 250 becomes 0.25.
    s.delay = ctrl_double(panel, id.delay) * 0.001;
    s.constant = ctrl_double(panel, id.cterm);
    s.final_freq = ctrl_double(panel, id.final_freq) * id.freq_scale;
    s.initial_freq = ctrl_double(panel, id.init_freq) * id.freq_scale;
    s.init_constant = ctrl_int(panel, id.init_c);
    s.swap = ctrl_int(panel, id.swap);
    s.use_delayf = use_delayf;
    // Truncations are written only when Use Truncs is on; otherwise 0 is written.
    const int truncations = ctrl_int(panel, id.use_truncs) ? ctrl_int(panel, id.trunc) : 0;
    const DataRecord* current = current_record();
    // The bandwidth comes from the current record, else from the phased entry, else it is 0.
    const double bandwidth = current                      ? current->spectrum.bandwidth
                             : record_in_use(phased_data) ? panels[phased_data].spectrum.bandwidth
                                                          : 0.0;
    // The coefficients go beside the data with .phd appended: run1.dat gives run1.dat.phd.
    std::string destination = path + ".phd";
    // Any nonzero result from the writer becomes -1.
    return Save_TAVIX_Phase_Coeff(path, destination, saved_optimum_coefficients(s, bandwidth),
                                  truncations) == 0
               ? 0
               : -1;
}

void show_seeker(int number)
{
    const int panel = panel_handle(kResource, number);
    if (panel > 0)
        display_panel(panel);
}

}  // namespace

// The menu items only show their panel and reset nothing on it.
void RunBatchPhaseSeeker(int, int, void*, int) { show_seeker(BATCH_PS); }
void RunBatchPhaseSeeker2(int, int, void*, int) { show_seeker(BATCH_PS2); }
void RunBatchPhaseSeeker3(int, int, void*, int) { show_seeker(BATCH_PS3); }

int BatchPhaseSeek_callback(int panel, int control, int event, void*, int, int)
{
    return seeker_callback(Seeker::first, panel, control, event);
}

int BatchPhaseSeek2_callback(int panel, int control, int event, void*, int, int)
{
    return seeker_callback(Seeker::second, panel, control, event);
}

int BatchPhaseSeek3_callback(int panel, int control, int event, void*, int, int)
{
    return seeker_callback(Seeker::third, panel, control, event);
}

int BatchPS_ProcessData(int panel) { return process_data(panel, first_ids); }
// The third panel has no processing routine of its own and uses this one.
int BatchPS2_ProcessData(int panel) { return process_data(panel, second_ids); }

int SaveBatchOptimizationResults(int panel, const std::string& path, int use_delayf)
{
    return save_optimum(panel, first_save, path, use_delayf);
}

int SaveBatchOptimizationResults2(int panel, const std::string& path, int use_delayf)
{
    return save_optimum(panel, second_save, path, use_delayf);
}

bool batch_seeker_queue_running() { return batch_queue_running; }

BatchSeekerHooks& batch_seeker_hooks()
{
    // Every member is empty by default, so each step uses the built-in routine until a member is
    // set.
    static BatchSeekerHooks hooks;
    return hooks;
}

void register_batch_seeker_callbacks()
{
    register_menu_callback("RunBatchPhaseSeeker", RunBatchPhaseSeeker);
    register_menu_callback("RunBatchPhaseSeeker2", RunBatchPhaseSeeker2);
    register_menu_callback("RunBatchPhaseSeeker3", RunBatchPhaseSeeker3);
    register_ctrl_callback("BatchPhaseSeek_callback", BatchPhaseSeek_callback);
    register_ctrl_callback("BatchPhaseSeek2_callback", BatchPhaseSeek2_callback);
    register_ctrl_callback("BatchPhaseSeek3_callback", BatchPhaseSeek3_callback);
}
