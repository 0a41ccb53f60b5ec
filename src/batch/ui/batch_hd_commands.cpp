/*
 * Runs the HDX batch: it picks a directory tree of data files and a set of targets (typed on the
 * panel, added line by line, or imported from a workbook), then processes and peak-picks each file
 * and gathers, per target, the envelope each scan showed. StartBatchHD builds and sorts the file
 * list into hd_files, then BeginHDBatchPeaks copies the settings, fixes run_targets and walks the
 * files through run_file, which reads them as tavix or raw scans and hands each spectrum to
 * ProcessHDData. ProcessHDData records envelopes into run_findings and saves the file's peak list.
 * After the loop fill_results writes the rows into the results panel, and SaveBatchHD reads them
 * back by lookup row for the CSV report. HdRunScope keeps hd_running and the panel's buttons right
 * for the whole start, however it ends.
 */
#include "batch/ui/batch_hd_commands.h"

#include <algorithm>
#include <vector>

#include "batch/batch_file_steps.h"
#include "batch/batch_state.h"
#include "batch/ui/batch_peak_commands.h"
#include "batch/ui/batch_popup_sink.h"
#include "batch/ui/run_panels.h"
#include "batch/ui/silent_mode.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/tavix_reader.h"
#include "datafiles/thermo_raw.h"
#include "panels/hd.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/peak_list_panels.h"
#include "peaks/ui/user_work.h"
#include "platform/base/console.h"
#include "platform/base/file_choice.h"
#include "platform/base/files.h"
#include "platform/base/no_copy.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"
#include "platform/base/workers.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/ui.h"
#include "process/process_chain.h"
#include "shell/shell_state.h"

namespace {

constexpr const char* kHdRunName = "Batch HD File Processing";
constexpr const char* kImportTitle = "Import Excel Worksheet";
// How many paths or skipped rows a popup names; any beyond are only counted.
constexpr int kListedNames = 10;

// Reset at the start of each peak-picking run; read by the end message of StartBatchHD and by
// last_hd_tally.
BatchRunTally tally;

// The targets of the run (with their lookup-table rows) and what each file showed of them; the
// results lists are filled from these when the run ends.
std::vector<std::pair<int, HdTarget>> run_targets;
// For each file, one entry per target in run_targets order, each entry gaining one envelope per
// scan processed.
std::vector<HdFileFinding> run_findings;
// Keeps the rule that run_findings[file_findings + t] is target t's entry for the current file:
// with 3 targets, the second file's entries sit at 3, 4 and 5.
size_t file_findings = 0;  // the first finding of the file being run

// Looked up through panel_handle on every call, not kept in a variable.
int hd_panel() { return panel_handle("hd.uir", BATCH_HD); }
int lookup_panel() { return panel_handle("hd.uir", LOOKUP); }
int lookup2_panel() { return panel_handle("hd.uir", LOOKUP_2); }

void dim(int panel, int control, bool dimmed)
{
    set_ctrl_attr(panel, control, ATTR_DIMMED, dimmed ? 1 : 0);
}

// The run's milestones are kept in the message box; a file's steps replace them while it runs.
void add_message(const std::string& text)
{
    const int p = hd_panel();
    if (loaded(p)) {
        append_text_box(p, BATCH_HD_MESSAGE, text);
        // Redrawn at once so the text is seen before the next long step starts.
        ProcessDrawEvents();
    }
}

void show_step(const std::string& text)
{
    const int p = hd_panel();
    if (loaded(p)) {
        set_ctrl_val(p, BATCH_HD_MESSAGE, text);
        ProcessDrawEvents();
    }
}

// "a, b, c and 4 more": the names of at most ten paths.
std::string listed_names(const std::vector<std::string>& paths)
{
    std::string text;
    for (size_t i = 0; i < paths.size() && i < kListedNames; ++i)
        text += "\n" + batch_file_label(paths[i]);
    if (paths.size() > kListedNames)
        text += c_sprintf("\n... and %d more.", static_cast<int>(paths.size()) - kListedNames);
    return text;
}

// The controls of a target's m/z range, charges and tolerance, on the batch panel and on the
// panel that adds a line to the lookup table.
struct TargetControls {
    // Control ids, not values; read_target_range reads them from whichever panel it is given.
    int min_mz, max_mz, min_charge, max_charge, tolerance;
};
constexpr TargetControls kPanelTarget = {BATCH_HD_MIN_MZ, BATCH_HD_MAX_MZ, BATCH_HD_MINCHARGE,
                                         BATCH_HD_MAXCHARGE, BATCH_HD_TOL};
constexpr TargetControls kAddedTarget = {ADDLOOKUP_MIN_MZ, ADDLOOKUP_MAX_MZ, ADDLOOKUP_MINCHARGE,
                                         ADDLOOKUP_MAXCHARGE, ADDLOOKUP_TOL};

void read_target_range(int panel, const TargetControls& c, HdTarget& t)
{
    t.min_mz = ctrl_double(panel, c.min_mz);
    t.max_mz = ctrl_double(panel, c.max_mz);
    t.min_charge = ctrl_int(panel, c.min_charge);
    t.max_charge = ctrl_int(panel, c.max_charge);
    t.tolerance = ctrl_double(panel, c.tolerance);
}

// The target controls are dimmed while the lookup table is on, since the targets then come from
// its lines.
void set_target_dimming(int panel, bool dimmed)
{
    const TargetControls& c = kPanelTarget;
    for (int control : {c.min_mz, c.max_mz, c.min_charge, c.max_charge, c.tolerance})
        dim(panel, control, dimmed);
}

// ---- the run ----------------------------------------------------------------------------------

struct HdRunOptions {
    // Selects the reader in run_file; a and b matter only when recalibrate is set, and
    // copy_settings fills them.
    int kind = hd_kind_tavix;
    bool pick = true;
    bool recalibrate = false;
    double a = 0, b = 0;
};

// Whatever way a start ends, the panels come back as they were before it.
class HdRunScope : NoCopy {
public:
    // OK and Cancel are recorded in that order, so dimmed_[0] is OK and dimmed_[1] is Cancel when
    // the destructor restores them.
    explicit HdRunScope(int panel) : panel_(panel)
    {
        for (int c : {BATCH_HD_OK, BATCH_HD_CANCEL}) {
            int d = 0;
            get_ctrl_attr(panel_, c, ATTR_DIMMED, d);
            dimmed_.push_back(d);
            dim(panel_, c, true);
        }
        // hd_running turns StartBatchHD away and lets Stop and Cancel act as a stop; a leftover
        // Stop request is cleared so it cannot end the new run.
        hd_running = true;
        hd_stop_pending = false;
    }
    // Undoes the start: the run's fixed search settings and peak panels go, the buttons get back
    // their earlier dimming if the panel is still loaded, and silent mode ends.
    ~HdRunScope()
    {
        batch_run_search_settings.reset();
        discard_peak_panels();
        if (loaded(panel_)) {
            dim(panel_, BATCH_HD_OK, dimmed_[0] != 0);
            dim(panel_, BATCH_HD_CANCEL, dimmed_[1] != 0);
        }
        end_silent_mode(quiet_hd_panel(), panel_);
        hd_running = false;
        hd_stop_pending = false;
    }

private:
    int panel_;
    std::vector<int> dimmed_;
};

// The panel's processing and search settings, copied where the processing and the finders read
// them; the finders get theirs fixed for the run.
void copy_settings(int panel, HdRunOptions& opt)
{
    copy_batch_settings(panel,
                        {BATCH_HD_BASELINE, BATCH_HD_TRUNCATE, BATCH_HD_APODIZE, BATCH_HD_ZEROFILL,
                         BATCH_HD_FPSTART, BATCH_HD_FPEND, BATCH_HD_FPMINWIDTH, BATCH_HD_FPTHRESD,
                         BATCH_HD_FPNOISETHRESD, BATCH_HD_FPRELATIVE, BATCH_HD_SCALE});
    // Auto-calibration is kept off for HDX runs; record_envelopes relies on it to take m/z from
    // each record's position.
    batch_autocal = 0;
    hd_silent = ctrl_int(panel, BATCH_HD_SILENT) != 0 ? 1 : 0;
    if (opt.recalibrate) {
        opt.a = ctrl_double(panel, BATCH_HD_A);
        opt.b = ctrl_double(panel, BATCH_HD_B);
    }
    // Fixed once here so every file of the run is searched with the same settings; ~HdRunScope
    // resets it.
    batch_run_search_settings = batch_search_basics();
}

// Events between files or scans; a Stop pressed meanwhile is asked about here, outside any
// file's popup sink. True when the run is to end.
bool stop_requested()
{
    // Lets a Stop press be handled now; HdStopCallback only sets hd_stop_pending, and the question
    // is asked here.
    ProcessSystemEvents();
    if (hd_stop_pending) {
        hd_stop_pending = false;
        // Only a yes ends the run; any other answer lets it go on. stop_batch can also be set by
        // the results panel's Stop, which asks nothing.
        if (ConfirmPopup("", "Are you sure you want to stop the process?") == 1)
            stop_batch = 1;
    }
    return stop_batch != 0;
}

void recalibrate(ScanParams& sp, const HdRunOptions& opt)
{
    // Overwrites the law read from the file with the two-term law of A and B from the panel.
    if (opt.recalibrate)
        set_two_term_law(sp, opt.a, opt.b);
}

void run_tavix_file(BatchFileOutcome& o, int panel, const std::string& path,
                    const HdRunOptions& opt)
{
    ScanParams sp;
    sp.source_kind = hd_kind_tavix;
    // ProcessHDData works on batch_spectrum, not on sp, so sp is held for the whole of the file's
    // work.
    const BatchSpectrumScope in_hand(sp);
    const BatchPopupSink sink(path, show_step);
    // A nonzero return is a read failure; the reason comes from the popup sink, so no popup waits
    // on the user.
    if (Get_Tavix_Data(path, &sp) != 0) {
        fail_batch_file(o, sink.failure("could not be read"));
        return;
    }
    // Set again after the read, so the kind is tavix whatever the reader left in sp;
    // SavePeakList's scan argument depends on it.
    sp.source_kind = hd_kind_tavix;
    o.stage = BatchFileStage::read;
    recalibrate(sp, opt);
    ProcessHDData(o, panel, path, opt.pick, 0);
}

void run_thermo_file(BatchFileOutcome& o, int panel, const std::string& path,
                     const HdRunOptions& opt)
{
    // A raw file is read through its mzML conversion beside it.
    if (mzml_conversion_path(path).empty()) {
        fail_batch_file(o, "no mzML conversion");
        return;
    }
    int n = 0;
    {
        const BatchPopupSink sink(path, show_step);
        n = GetNumberFilesinRaw(path);
    }
    // Zero or a negative count (a read that failed) both fail the file.
    if (n <= 0) {
        fail_batch_file(o, "holds no readable scan");
        return;
    }
    RawScanSteps steps;
    // Never asked before the first scan, so a started file gets at least one scan; from then on a
    // stop is checked before each scan.
    steps.stop_before = [](int j) { return j > 0 && stop_requested(); };
    steps.within_sink = [&path](const std::function<void()>& body) {
        const BatchPopupSink sink(path, show_step);
        body();
    };
    // Each scan is recalibrated and processed on its own; j is passed on so its peak list is saved
    // under its scan number.
    steps.work = [&](BatchFileOutcome& scan, ScanParams& sp, int j) {
        recalibrate(sp, opt);
        ProcessHDData(scan, panel, path, opt.pick, j);
    };
    for_each_raw_scan(o, n, steps);
}

BatchFileOutcome run_file(int panel, const std::string& path, const HdRunOptions& opt)
{
    BatchFileOutcome o;
    o.path = path;
    // The file's entries are added before it is read, so a file that fails still has its rows,
    // with no scans.
    file_findings = run_findings.size();
    for (const auto& [row, target] : run_targets)
        run_findings.push_back({path, row, {}});
    if (loaded(panel))
        set_ctrl_val(panel, BATCH_HD_FILENAME, path);
    show_step("Get Data ... ...");
    // A file cut short is read on, its missing samples as 0: noted, so that the end message
    // names it instead of counting it among the files processed.
    ShortBlockNote short_note(o);
    // Runs the reader inside guard_batch_file, which receives the outcome o so the file's failure
    // is recorded in it.
    guard_batch_file(o, [&] {
        if (opt.kind == hd_kind_thermo)
            run_thermo_file(o, panel, path, opt);
        else
            run_tavix_file(o, panel, path, opt);
    });
    // A file the stop left before any of its scans shows no row, as the files after it.
    if (o.stopped)
        run_findings.resize(file_findings);
    say_batch_file_done(o, "done");
    return o;
}

// The targets of the report: the lookup line of `row` with the table on, else the panel's.
bool report_target(int row, HdTarget& target)
{
    const int p = hd_panel();
    if (ctrl_int(p, BATCH_HD_SCANTABLE)) {
        std::string line;
        return get_list_label(lookup_panel(), LOOKUP_LIST, row, line) >= 0 &&
               parse_hd_lookup_line(line, target);
    }
    read_target_range(p, kPanelTarget, target);
    return true;
}

// The targets the run looks for: the lookup lines with the table on (each with its row), else the
// panel's.
std::vector<std::pair<int, HdTarget>> targets_of_run()
{
    std::vector<std::pair<int, HdTarget>> targets;
    const int p = hd_panel();
    if (!ctrl_int(p, BATCH_HD_SCANTABLE)) {
        HdTarget t;
        read_target_range(p, kPanelTarget, t);
        targets.emplace_back(0, t);
        return targets;
    }
    int n = 0;
    get_num_list_items(lookup_panel(), LOOKUP_LIST, n);
    for (int row = 0; row < n; ++row) {
        HdTarget t;
        std::string line;
        if (get_list_label(lookup_panel(), LOOKUP_LIST, row, line) >= 0 &&
            parse_hd_lookup_line(line, t))
            targets.emplace_back(row, t);
    }
    return targets;
}

// The envelopes of the run's targets in the list the batch finder just made.
void record_envelopes(const ScanParams& sp)
{
    std::vector<HdPeak> peaks;
    peaks.reserve(sp.peaks.size());
    // The batch finders keep each record's m/z in its position (auto-calibration is off here).
    for (const PeakRecord& r : sp.peaks)
        peaks.push_back({r.mz != 0 ? r.mz : r.position, r.height});
    for (size_t t = 0; t < run_targets.size(); ++t) {
        const size_t at = file_findings + t;
        // When the file's entries are absent, nothing is recorded.
        if (at >= run_findings.size())
            break;
        HdEnvelope e;
        // An envelope not found still adds an empty one, so each target's scan list stays aligned
        // with the scans processed.
        if (!hd_find_envelope(peaks, run_targets[t].second, e))
            e = {};
        run_findings[at].scans.push_back(e);
    }
}

// One row per file and target, the targets in lookup-table order; the name list's value is the
// target's lookup row, so that a report takes the rows of its own target.
void fill_results()
{
    if (!loaded(hd_results_panel))
        return;
    for (const auto& [row, target] : run_targets) {
        std::vector<HdFileFinding> mine;
        for (const HdFileFinding& f : run_findings)
            if (f.target == row)
                mine.push_back(f);
        for (const std::vector<std::string>& cells : hd_result_rows(mine)) {
            for (int c = RESULTS_NAME; c <= RESULTS_MASS; ++c) {
                const std::string& text = cells[static_cast<size_t>(c - RESULTS_NAME)];
                if (c == RESULTS_NAME)
                    insert_list_item(hd_results_panel, c, -1, text, static_cast<double>(row));
                else
                    insert_list_item(hd_results_panel, c, -1, text);
            }
        }
    }
}

// The rows of the results lists for the target of lookup row `target`, column by column.
std::vector<std::vector<std::string>> result_rows(int target)
{
    std::vector<std::vector<std::string>> rows;
    if (!loaded(hd_results_panel))
        return rows;
    int n = 0;
    get_num_list_items(hd_results_panel, RESULTS_NAME, n);
    for (int i = 0; i < n; ++i) {
        double of = 0;
        // Only rows whose value is read and names another target are skipped; a row whose value
        // cannot be read is kept.
        if (get_list_value(hd_results_panel, RESULTS_NAME, i, of) >= 0 &&
            static_cast<int>(of) != target)
            continue;
        std::vector<std::string> row;
        for (int c = RESULTS_NAME; c <= RESULTS_MASS; ++c) {
            std::string text;
            get_list_label(hd_results_panel, c, i, text);
            row.push_back(text);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Sequences keep their label as value too; the numeric lists take the parsed value.
void fill_list(int panel, int control, const std::vector<HdSheetItem>& items, bool text_values)
{
    for (const HdSheetItem& item : items) {
        if (text_values)
            insert_list_item(panel, control, -1, item.label, item.label);
        else
            insert_list_item(panel, control, -1, item.label, item.value);
    }
}

}  // namespace

const BatchRunTally& last_hd_tally() { return tally; }

// ---- the panel ----------------------------------------------------------------------------------

void BatchHDCallback(int, int, void*, int)
{
    const int p = hd_panel();
    // A non-positive handle means the panel is not available, and nothing is shown.
    if (p > 0)
        display_panel(p);
}

int LoadDirCallback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    std::string folder;
    // A cancelled choice or an empty folder leaves both controls as they were.
    if (DirSelectPopup("", "Select Directory", false, folder) != 1 || folder.empty())
        return 0;
    set_ctrl_val(panel, BATCH_HD_TOPDIR, folder);
    // Holds the number of subdirectories; StartBatchHD refuses to run when it is not positive.
    set_ctrl_val(panel, BATCH_HD_NUMDIRS, static_cast<int>(getNumDir(folder).size()));
    return 0;
}

int Filetype_Callback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // The two file types act as a radio pair: the committed control becomes 1 and the other 0.
    set_ctrl_val(panel, BATCH_HD_TAVIX, control == BATCH_HD_TAVIX ? 1 : 0);
    set_ctrl_val(panel, BATCH_HD_XCAL, control == BATCH_HD_XCAL ? 1 : 0);
    return 0;
}

int PickHdCallback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    dim_while_off(panel, BATCH_HD_PICK,
                  {BATCH_HD_BASELINE, BATCH_HD_TRUNCATE, BATCH_HD_ZEROFILL, BATCH_HD_APODIZE,
                   BATCH_HD_SCALE, BATCH_HD_THRASH, BATCH_HD_FPSTART, BATCH_HD_SILENT,
                   BATCH_HD_FPEND, BATCH_HD_FPMINWIDTH, BATCH_HD_FPTHRESD, BATCH_HD_FPNOISETHRESD,
                   BATCH_HD_FPRELATIVE, BATCH_HD_RECAL, BATCH_HD_TAVIX, BATCH_HD_XCAL});
    // Recalibration is cleared on every change of Pick, so A and B are dimmed whether picking was
    // turned on or off.
    set_ctrl_val(panel, BATCH_HD_RECAL, 0);
    dim(panel, BATCH_HD_A, true);
    dim(panel, BATCH_HD_B, true);
    return 0;
}

int RecalibrateCallback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    dim_while_off(panel, BATCH_HD_RECAL, {BATCH_HD_A, BATCH_HD_B});
    return 0;
}

int SelectedCallback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // One callback serves both the selection box and the lookup-table switch; any other control is
    // taken as the table switch.
    if (control == BATCH_HD_SELECTED) {
        dim_while_off(panel, BATCH_HD_SELECTED, {BATCH_HD_FIRST, BATCH_HD_LAST});
        return 0;
    }
    const bool table = ctrl_int(panel, BATCH_HD_SCANTABLE) != 0;
    // Turning the table on moves to the lookup panel; turning it off empties the lookup list, so
    // no stale lines become targets.
    if (table) {
        hide_panel(panel);
        display_panel(lookup_panel());
    } else {
        clear_list(lookup_panel(), LOOKUP_LIST);
    }
    set_target_dimming(panel, table);
    return 0;
}

int AutoSaveCallback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    const bool on = ctrl_int(panel, BATCH_HD_AUTOSAVE) != 0;
    if (on) {
        const std::string path = choose_save_file("Pick File to Save Results", ".csv");
        // A cancelled save choice empties the path and turns autosave back off.
        if (!path.empty()) {
            set_ctrl_val(panel, BATCH_HD_SAVEFILE, path);
        } else {
            set_ctrl_val(panel, BATCH_HD_SAVEFILE, "");
            set_ctrl_val(panel, BATCH_HD_AUTOSAVE, 0);
        }
    }
    dim(panel, BATCH_HD_SAVEFILE, !on);
    return 0;
}

int HdRelativeCallback(int panel, int, int event, void*, int, int)
{
    return commit_threshold_mode(panel, event, BATCH_HD_FPRELATIVE, BATCH_HD_FPTHRESD,
                                 BATCH_HD_FPNOISETHRESD);
}

int CancelBatchHD(int panel, int, int event, void*, int, int)
{
    // While a run is on, Cancel stops it instead of hiding the panel.
    return cancel_or_stop(event, hd_running, hd_stop_pending, [panel] { hide_panel(panel); });
}

int HdStopCallback(int, int, int event, void*, int, int)
{
    // Only noted here; stop_requested asks for confirmation between files or scans.
    if (event == EVENT_COMMIT && hd_running)
        hd_stop_pending = true;
    return 0;
}

// ---- the lookup table ---------------------------------------------------------------------------

int ScanCallback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case LOOKUP_ADDLINE: {
        const int add = panel_handle("hd.uir", ADDLOOKUP);
        if (add > 0)
            display_panel(add);
        break;
    }
    case LOOKUP_CLEAR: clear_list(panel, LOOKUP_LIST); break;
    case LOOKUP_DELLINE: {
        int n = 0;
        get_num_list_items(panel, LOOKUP_LIST, n);
        // Deleted from the last index down, so each deletion leaves the indices still to be
        // checked unchanged.
        for (int i = n - 1; i >= 0; --i) {
            int checked = 0;
            if (is_list_item_checked(panel, LOOKUP_LIST, i, checked) >= 0 && checked)
                delete_list_item(panel, LOOKUP_LIST, i, 1);
        }
        break;
    }
    case LOOKUP_IMPORTFILE: Excel(); break;
    // Turns the table off as well: the batch panel's own targets are undimmed and the lookup lines
    // are thrown away.
    case LOOKUP_CANCEL: {
        const int p = hd_panel();
        set_ctrl_val(p, BATCH_HD_SCANTABLE, 0);
        set_target_dimming(p, false);
        clear_list(panel, LOOKUP_LIST);
        hide_panel(panel);
        display_panel(p);
        break;
    }
    // Keeps the lines and the table setting.
    case LOOKUP_DONE:
        hide_panel(panel);
        display_panel(hd_panel());
        break;
    default: break;
    }
    return 0;
}

int LookupCallback(int, int, void*, int, int) { return 0; }

int AddlookupCallback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (control == ADDLOOKUP_ADD) {
        HdTarget t;
        read_target_range(panel, kAddedTarget, t);
        t.n_terminus = ctrl_int(panel, ADDLOOKUP_NTERM);
        t.c_terminus = ctrl_int(panel, ADDLOOKUP_CTERM);
        t.label = ctrl_string(panel, ADDLOOKUP_LABEL);
        const std::string line = hd_lookup_line(t);
        // The line is both label and value of the new lookup row; targets_of_run later parses the
        // label.
        insert_list_item(lookup_panel(), LOOKUP_LIST, -1, line, line);
    } else if (control == ADDLOOKUP_DONE) {
        // The add-line panel is discarded on Done, not hidden.
        discard_panel(panel);
    }
    return 0;
}

int AddlookuppanelCallback(int, int, void*, int, int) { return 0; }

// ---- the workbook import ------------------------------------------------------------------------

void Excel()
{
    const std::string path = choose_file(kImportTitle, "*.xlsx", "*.xlsx");
    if (path.empty())
        return;
    SheetReadResult sheet;
    {
        // The wait cursor lasts only for the read.
        WaitCursor wait;
        sheet = read_xlsx_first_sheet_file(path);
    }
    if (!sheet.ok) {
        MessagePopup(kImportTitle, path_file_name(path) + ": " + sheet.reason);
        return;
    }
    // Every import starts from empty lists and the full row limit.
    const HdSheetTargets targets = read_sheet_targets(sheet.grid);
    const int p2 = lookup2_panel();
    for (int c : {LOOKUP_2_SEQUENCE, LOOKUP_2_MAXMZ, LOOKUP_2_MINMZ, LOOKUP_2_MAXZ, LOOKUP_2_MINZ,
                  LOOKUP_2_ERROR})
        clear_list(p2, c);
    fill_list(p2, LOOKUP_2_MINMZ, targets.min_mz, false);
    fill_list(p2, LOOKUP_2_MAXMZ, targets.max_mz, false);
    fill_list(p2, LOOKUP_2_ERROR, targets.error, false);
    fill_list(p2, LOOKUP_2_MAXZ, targets.max_charge, false);
    fill_list(p2, LOOKUP_2_MINZ, targets.min_charge, false);
    fill_list(p2, LOOKUP_2_SEQUENCE, targets.sequence, true);
    // Rebuilds the lookup list from the six lists just filled.
    getGroupData();
    if (!targets.skipped_rows.empty()) {
        std::string rows;
        for (size_t i = 0; i < targets.skipped_rows.size() && i < kListedNames; ++i)
            rows += (i ? ", " : "") + std::to_string(targets.skipped_rows[i]);
        if (targets.skipped_rows.size() > kListedNames)
            rows += c_sprintf(" and %d more",
                              static_cast<int>(targets.skipped_rows.size()) - kListedNames);
        const bool one = targets.skipped_rows.size() == 1;
        MessagePopup(kImportTitle, path_file_name(path) + (one ? ": row " : ": rows ") + rows +
                                       (one ? " was left out: its" : " were left out: their") +
                                       " tolerance (column N) or charge (column O) is not a "
                                       "number.");
    }
}

void getGroupData()
{
    const int p2 = lookup2_panel();
    const int lookup = lookup_panel();
    // The lookup list is emptied first, so an import replaces any typed lines.
    clear_list(lookup, LOOKUP_LIST);
    int n = 0;
    // The row count is taken from the maximum-charge list and the other lists are read at the same
    // index.
    get_num_list_items(p2, LOOKUP_2_MAXZ, n);
    for (int i = 0; i < n; ++i) {
        HdTarget t;
        double charge = 0;
        get_list_value(p2, LOOKUP_2_MINMZ, i, t.min_mz);
        get_list_value(p2, LOOKUP_2_MAXMZ, i, t.max_mz);
        get_list_value(p2, LOOKUP_2_MAXZ, i, charge);
        get_list_value(p2, LOOKUP_2_ERROR, i, t.tolerance);
        // The maximum charge is used as both minimum and maximum; the minimum-charge list is not
        // read here.
        t.min_charge = t.max_charge = static_cast<int>(charge);
        t.n_terminus = t.c_terminus = 1;
        t.label = " ";
        const std::string line = hd_lookup_line(t);
        insert_list_item(lookup, LOOKUP_LIST, -1, line, line);
    }
}

// ---- the run ------------------------------------------------------------------------------------

void ProcessHDData(BatchFileOutcome& o, int, const std::string& path, int pick, int scan)
{
    // Nothing happens, and the file keeps its stage, when there is no spectrum, picking is off, or
    // processing fails.
    ScanParams* sp = batch_spectrum;
    if (!sp || !pick || !process_batch_file(o, *sp, process_settings, show_step))
        return;
    if (!load_peak_panels()) {
        fail_batch_file(o, "the peak panels could not be loaded");
        return;
    }
    show_step("Finding Peaks ... ...");
    float max = 0;
    // On a failed search the peak panels are discarded here, since the function returns before the
    // end.
    if (!search_batch_file(o, *sp, 0, max)) {
        discard_peak_panels();
        return;
    }
    // Envelopes are taken before the list is saved, from the peaks the finder just left in the
    // spectrum.
    record_envelopes(*sp);
    show_step("Saving Peaklist ... ...");
    // Only raw files pass their scan number; a tavix file is always saved as scan 0. A return of 0
    // marks the file written.
    if (SavePeakList(path, max, sp->source_kind == hd_kind_thermo ? scan : 0, 5, 0) == 0)
        o.stage = BatchFileStage::written;
    else
        fail_batch_file(o, "its peak list could not be written");
    // The peak panels are discarded after each file and loaded again for the next.
    discard_peak_panels();
}

void BeginHDBatchPeaks(int panel, int kind, int count)
{
    HdRunOptions opt;
    opt.kind = kind;
    opt.pick = true;
    opt.recalibrate = ctrl_int(panel, BATCH_HD_RECAL) != 0;
    add_message("\nPeak Picking Started.");
    WaitCursor wait;
    // Settings are copied before the files run, so changes made on the panel during the run do not
    // reach them.
    copy_settings(panel, opt);
    discard_peak_panels();
    stop_batch = 0;
    tally = {};
    run_targets = targets_of_run();
    run_findings.clear();
    // The maximum is at least 1, so an empty run still gives the progress control a valid range.
    set_ctrl_attr(panel, BATCH_HD_FINISHED, ATTR_MAX_VALUE, std::max(count, 1));
    set_ctrl_val(panel, BATCH_HD_FINISHED, 0);
    if (hd_silent)
        start_silent_mode(quiet_hd_panel(), panel, "HDX batch", count);
    // A copy, so the loop runs over the list as it stood at the start.
    const std::vector<std::string> list = hd_files;
    // At most count files, and never more than the list holds.
    const int files = std::min(count, static_cast<int>(list.size()));
    for (int i = 0; i < files; ++i) {
        if (stop_requested()) {
            // The count includes file i, which was not started: stopping before the third of five
            // files prints 3 of 5.
            console_printf("HDX batch stopped: %d of %d files not processed.\n", files - i, files);
            break;
        }
        BatchFileOutcome o = run_file(panel, list[static_cast<size_t>(i)], opt);
        // A file stopped inside is not tallied, and the progress is not advanced for it.
        if (o.stopped) {
            console_printf("HDX batch stopped: %d of %d files not processed.\n", files - i, files);
            break;
        }
        tally.add(std::move(o));
        update_quiet_panel(quiet_hd_panel(), tally, i, files);
        set_ctrl_val(panel, BATCH_HD_FINISHED, i + 1);
    }
    // Filled after the loop even when the run was stopped, so the files done so far still show.
    fill_results();
    if (loaded(quiethd_panel) || hd_silent)
        end_silent_mode(quiet_hd_panel(), panel);
}

// Returns 0 both when written and when the save choice was cancelled; -1 when no target can be had
// or the write fails.
int SaveBatchHD(const std::string& given, bool path_given, int row)
{
    std::string path = given;
    if (!path_given) {
        path = choose_save_file("Pick File to Save Results In", ".csv");
        if (path.empty())
            return 0;
    }
    HdTarget target;
    if (!report_target(row, target)) {
        console_print("HDX report: the lookup table holds no target line; nothing written.\n");
        return -1;
    }
    const std::string text = hd_report_text(target, result_rows(row));
    // Written atomically, so a failed write leaves any earlier file at path as it was.
    if (write_binary_file_atomic(path, text.data(), text.size()) != 0) {
        console_printf("HDX report: %s could not be written.\n", path.c_str());
        return -1;
    }
    return 0;
}

int StartBatchHD(int panel, int, int event, void*, int, int)
{
    // A second start while a run is on is ignored.
    if (event != EVENT_COMMIT || hd_running)
        return 0;
    LongRun guard(kHdRunName);
    // Another long run already holds the guard; the user is told and nothing starts.
    if (!guard) {
        show_long_run_busy();
        return 0;
    }
    guard.set_unattended();
    const UserWorkHold user_work;
    const HdRunScope scope(panel);
    add_message("\nProcessing Started. Creating File List.");
    const bool table = ctrl_int(panel, BATCH_HD_SCANTABLE) != 0;
    const bool autosave = ctrl_int(panel, BATCH_HD_AUTOSAVE) != 0;
    int lines = 0;
    get_num_list_items(lookup_panel(), LOOKUP_LIST, lines);
    // Refused only when the table is on, autosave is off and the lookup list is empty.
    if (table && !autosave && lines == 0) {
        MessagePopup("File Processing error",
                     "You must select a save file when processing multiple targets.");
        return 0;
    }
    // A fresh results panel for every start; a failed load leaves the handle 0, so every later
    // loaded() check is false.
    if (loaded(hd_results_panel))
        discard_panel(hd_results_panel);
    hd_results_panel = load_panel(0, "hd.uir", RESULTS);
    if (hd_results_panel < 0)
        hd_results_panel = 0;
    if (ctrl_int(panel, BATCH_HD_NUMDIRS) <= 0) {
        MessagePopup("Invalid Directory Chosen",
                     "The Current directory has no subdirectories.\n Please pick a new directory.");
        return 0;
    }
    const bool tavix = ctrl_int(panel, BATCH_HD_TAVIX) != 0;
    const bool pick = ctrl_int(panel, BATCH_HD_PICK) != 0;
    const int kind = tavix ? hd_kind_tavix : hd_kind_thermo;
    HdListOptions lo;
    lo.pattern = hd_file_pattern(tavix, ctrl_int(panel, BATCH_HD_XCAL) != 0, pick);
    lo.selected_only = ctrl_int(panel, BATCH_HD_SELECTED) != 0;
    lo.first = ctrl_int(panel, BATCH_HD_FIRST);
    lo.last = ctrl_int(panel, BATCH_HD_LAST);
    HdFileList list =
        BuildFileList(ctrl_string(panel, BATCH_HD_TOPDIR), ctrl_int(panel, BATCH_HD_NUMDIRS), lo);
    // Files without a scan number are left out; the popup names at most ten of them.
    if (!list.without_scan.empty())
        MessagePopup("Wrong File Type.", "Could not find scan number; these files are left out:" +
                                             listed_names(list.without_scan));
    add_message("\nSorting File List.");
    SortFileList(list.files);
    hd_files = std::move(list.files);
    const int count = static_cast<int>(hd_files.size());
    // Without picking, the run only lists the files.
    if (pick)
        BeginHDBatchPeaks(panel, kind, count);
    else
        add_message(c_sprintf("\n%d files listed.", count));

    add_message("\nResults being calculated.");
    std::string report;
    // Autosave writes only when there is a single target (table off, or at most one lookup line),
    // and always the report of row 0.
    if (autosave && (!table || lines <= 1)) {
        const std::string file = ctrl_string(panel, BATCH_HD_SAVEFILE);
        report = SaveBatchHD(file, true, 0) == 0
                     ? "\nReport written to " + file + "."
                     : "\nThe report could not be written to " + file + ".";
    }
    if (loaded(hd_results_panel)) {
        dim(hd_results_panel, RESULTS_STOP, true);
        dim(hd_results_panel, RESULTS_SAVE, false);
        dim(hd_results_panel, RESULTS_CLOSE, false);
    }
    // Without picking there is no results panel shown and no end message.
    if (!pick)
        return 0;
    if (loaded(hd_results_panel))
        display_panel(hd_results_panel);
    // Files cut short are named with their sample counts, as the general batch names them.
    const int shorts = tally.cut_short();
    // The short count is named only when some file was cut short: "7 of 9 files processed, 1
    // short, 2 failed."
    const std::string counts = shorts > 0
                                   ? c_sprintf("%d of %d files processed, %d short, %d failed.",
                                               tally.done(), count, shorts, tally.failed())
                                   : c_sprintf("%d of %d files processed, %d failed.", tally.done(),
                                               count, tally.failed());
    MessagePopup("HDX Batch", counts + tally.failures() + tally.short_files() + report);
    return 0;
}

int QuietHDBatchCallback(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // Leaves silent mode; the run goes on, shown.
    end_silent_mode(quiet_hd_panel(), hd_panel());
    return 0;
}

int ResultsCallback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case RESULTS_STOP:
        // Stops at the next check between files or scans, without the confirmation a Stop on the
        // batch panel asks for.
        stop_batch = 1;
        dim(panel, RESULTS_SAVE, false);
        dim(panel, RESULTS_CLOSE, false);
        break;
    case RESULTS_SAVE:
        // Saves the rows of lookup row 0, after asking for the path.
        if (SaveBatchHD("", false, 0) != 0)
            MessagePopup("File Save Error", "The HDX report could not be written.");
        break;
    case RESULTS_CLOSE:
        discard_panel(panel);
        // The handle is cleared only when it is the panel closed, so later loaded() checks see no
        // results panel.
        if (panel == hd_results_panel)
            hd_results_panel = 0;
        break;
    default: break;
    }
    return 0;
}

int ResultsPanelCallback(int, int, void*, int, int) { return 0; }

// Each callback is registered under a name string equal to its function name.
void register_batch_hd_callbacks()
{
    register_menu_callback("BatchHDCallback", BatchHDCallback);
    register_ctrl_callback("StartBatchHD", StartBatchHD);
    register_ctrl_callback("CancelBatchHD", CancelBatchHD);
    register_ctrl_callback("HdStopCallback", HdStopCallback);
    register_ctrl_callback("LoadDirCallback", LoadDirCallback);
    register_ctrl_callback("PickHdCallback", PickHdCallback);
    register_ctrl_callback("SelectedCallback", SelectedCallback);
    register_ctrl_callback("RecalibrateCallback", RecalibrateCallback);
    register_ctrl_callback("AutoSaveCallback", AutoSaveCallback);
    register_ctrl_callback("Filetype_Callback", Filetype_Callback);
    register_ctrl_callback("HdRelativeCallback", HdRelativeCallback);
    register_ctrl_callback("ScanCallback", ScanCallback);
    register_panel_callback("LookupCallback", LookupCallback);
    register_ctrl_callback("AddlookupCallback", AddlookupCallback);
    register_panel_callback("AddlookuppanelCallback", AddlookuppanelCallback);
    register_ctrl_callback("QuietHDBatchCallback", QuietHDBatchCallback);
    register_ctrl_callback("ResultsCallback", ResultsCallback);
    register_panel_callback("ResultsPanelCallback", ResultsPanelCallback);
}
