#include "batch/ui/batch_run_commands.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "batch/batch_file_steps.h"
#include "batch/batch_peak_list.h"
#include "batch/batch_state.h"
#include "batch/ui/batch_autocal_commands.h"
#include "batch/ui/batch_peak_commands.h"
#include "batch/ui/batch_popup_sink.h"
#include "batch/ui/batch_summary_commands.h"
#include "batch/ui/qiv_commands.h"
#include "batch/ui/run_panels.h"
#include "batch/ui/silent_mode.h"
#include "datafiles/converted_binary.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/odyssey_reader.h"
#include "datafiles/tavix_reader.h"
#include "datafiles/thermo_raw.h"
#include "datafiles/ui/export_commands.h"
#include "datafiles/xmass_writer.h"
#include "panels/batch.h"
#include "panels/dadereri.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/peak_list_panels.h"
#include "peaks/ui/user_work.h"
#include "platform/base/console.h"
#include "platform/base/file_choice.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"
#include "platform/base/workers.h"
#include "platform/ui/ui.h"
#include "process/process_chain.h"
#include "shell/shell_state.h"

namespace {

constexpr const char* kBatchError = "Batch Error";

enum BatchFileType {
    type_tavix = 0,
    type_odyssey = 1,
    type_thermo = 4,
    type_xmass = 5,
    type_qiv = 7
};

BatchRunTally tally;

void dim(int panel, int control, bool dimmed)
{
    set_ctrl_attr(panel, control, ATTR_DIMMED, dimmed ? 1 : 0);
}

// The step in hand, on the batch panel and drawn at once.
void show_step(const std::string& text)
{
    if (!loaded(batch_panel))
        return;
    set_ctrl_val(batch_panel, BATCH_MESSAGE, text);
    ProcessDrawEvents();
}

constexpr const char* kStopCallback = "StopBatch_Callback";

// The Stop button while a file is in hand: the press is noted and asked about between files.
int note_stop_press(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        batch_stop_question_pending = true;
    return 0;
}

// While a file is worked on, every popup becomes a line tagged with the file: nobody may have
// to answer one in an unattended run. A question takes its default answer, so the Stop button's
// own question (asked wherever its press is handled, for example while the first Qiv file's
// layout panel waits) would be answered No for the user: its press waits for the files' end.
class FilePopupSink : public BatchPopupSink {
public:
    explicit FilePopupSink(const std::string& path)
        : BatchPopupSink(path,
                         [](const std::string& line) {
                             if (loaded(batch_panel))
                                 set_ctrl_val(batch_panel, BATCH_MESSAGE, line);
                         }),
          stop_(find_ctrl_callback(kStopCallback))
    {
        register_ctrl_callback(kStopCallback, note_stop_press);
    }
    ~FilePopupSink() { register_ctrl_callback(kStopCallback, stop_); }

private:
    CtrlCallbackPtr stop_;
};

// What a run fixed at its start.
struct RunOptions {
    int decimals = 5;
    int with_sn = 0;
    bool recalibrate = false;
    double a = 0, b = 0;
    bool silent = false;
};

// The inputs of the batch panel, dimmed for the length of a run.
constexpr int kRunInputs[] = {
    BATCH_FPSTART,       BATCH_FPEND,      BATCH_FPMINWIDTH, BATCH_FPTHRESD,     BATCH_PRECISION,
    BATCH_FPNOISETHRESD, BATCH_FPRELATIVE, BATCH_OK,         BATCH_CANCEL,       BATCH_BASELINE,
    BATCH_TRUNCATE,      BATCH_INC_TABLE,  BATCH_EXC_TABLE,  BATCH_INC_NOTCHNUM, BATCH_EXC_NOTCHNUM,
    BATCH_ZEROFILL,      BATCH_APODIZE,    BATCH_FREQ,       BATCH_NOISE,        BATCH_STATS,
    BATCH_SIGNOISE,      BATCH_MAX,        BATCH_USEINCLUDE, BATCH_USEEXCLUDE,   BATCH_SCALE,
    BATCH_RECAL,         BATCH_A,          BATCH_B,          BATCH_THRASH,       BATCH_FINDPEAKS,
    BATCH_SILENT,        BATCH_AUTOCAL};

// The controls' dimming before the run, given back at its end (the panel is discarded then,
// but a run that does not start keeps it).
std::vector<int> dimmed_before;

void dim_inputs()
{
    dimmed_before.clear();
    for (int c : kRunInputs) {
        int d = 0;
        get_ctrl_attr(batch_panel, c, ATTR_DIMMED, d);
        dimmed_before.push_back(d);
        dim(batch_panel, c, true);
    }
}

bool is_input(const std::string& path)
{
    return std::find(batch_files.begin(), batch_files.end(), path) != batch_files.end();
}

int source_kind_of(int type) { return type == type_odyssey ? 1 : type == type_thermo ? 4 : 0; }

// A Qiv file's point count is asked once, on the first file, and kept for the rest.
struct ConvertedChoiceMemo {
    std::function<int(const ConvertedChoiceRequest&, ConvertedChoice&)> previous;
    std::optional<ConvertedChoice> choice;
};

// ---- silent mode ----------------------------------------------------------------------------

void show_scans(bool visible, int count)
{
    if (loaded(batch_panel)) {
        set_ctrl_val(batch_panel, BATCH_SCANS, 0);
        set_ctrl_attr(batch_panel, BATCH_SCANS, ATTR_MAX_VALUE, std::max(count, 1));
        set_ctrl_attr(batch_panel, BATCH_SCANS, ATTR_VISIBLE, visible ? 1 : 0);
    }
    if (loaded(quietbatch_panel)) {
        set_ctrl_val(quietbatch_panel, QUIETBATCH_SCANS, 0);
        set_ctrl_attr(quietbatch_panel, QUIETBATCH_SCANS, ATTR_MAX_VALUE, std::max(count, 1));
        set_ctrl_attr(quietbatch_panel, QUIETBATCH_SCANS, ATTR_VISIBLE, visible ? 1 : 0);
    }
}

void set_scan_progress(int done)
{
    if (loaded(batch_panel))
        set_ctrl_val(batch_panel, BATCH_SCANS, done);
    if (loaded(quietbatch_panel))
        set_ctrl_val(quietbatch_panel, QUIETBATCH_SCANS, done);
}

// Events between files or scans: a Stop (button or close box) is answered here, outside any
// file's popup sink.
void between_files()
{
    ProcessSystemEvents();
    if (batch_stop_question_pending) {
        batch_stop_question_pending = false;
        StopBatch_Callback(batch_panel, BATCH_STOP, EVENT_COMMIT, nullptr, 0, 0);
    }
}

// ---- one file -------------------------------------------------------------------------------

// The name the mzML conversion of a raw file is looked for under.
std::string raw_conversion_name(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_ext ? path.substr(0, dot) : path) + ".mzML";
}

// The first line of a reason meant for a popup, for a line of the end message.
std::string first_line(const std::string& text)
{
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == ':' || line.back() == ' '))
        line.pop_back();
    if (!line.empty())
        line[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
    return line;
}

const char* outcome_text(BatchFileStage stage)
{
    switch (stage) {
    case BatchFileStage::not_read: return "not read";
    case BatchFileStage::read: return "read, not searched";
    case BatchFileStage::processed: return "processed, not searched";
    case BatchFileStage::searched: return "searched";
    case BatchFileStage::written: return "peak list written";
    case BatchFileStage::converted: return "converted";
    }
    return "";
}

// After the search of a file (or scan): its calibration, summary rows and maxima.
void after_search(BatchFileOutcome& o, ScanParams& sp, const std::string& path, bool maxima)
{
    if (o.stage < BatchFileStage::searched)
        return;
    if (batch_autocal) {
        show_step("Calibrating ... ...");
        const BatchAutocalFile f = batch_autocalibrate_file(path);
        write_autocal_summary_rows(f.rows);
        if (f.list_status == 0)
            o.stage = BatchFileStage::written;
        else
            fail_batch_file(o, "its calibrated peak list could not be written");
    }
    if (maxima)
        search_file_maxima(sp, path);
}

// The hidden peak panels carry a file's rows only for auto-calibration, which reads, checks and
// rewrites them. Otherwise nobody reads them before the run discards them at its end, so they
// are neither loaded nor filled: thousands of list rows per file would cost more than the search.
void fresh_peak_panels(BatchFileOutcome& o)
{
    if (!batch_autocal)
        return;
    if (!load_peak_panels())
        fail_batch_file(o, "the peak panels could not be loaded");
}

void read_transient_file(BatchFileOutcome& o, ScanParams& sp, const std::string& path,
                         const RunOptions& opt, const FilePopupSink& sink)
{
    int rc = -1;
    switch (batch_file_type) {
    case type_tavix: rc = Get_Tavix_Data(path, &sp); break;
    case type_qiv: rc = Get_Qiv_Data(path, &sp); break;
    case type_odyssey: rc = Get_Odyssey_Data(path, &sp); break;
    default: break;
    }
    sp.source_kind = source_kind_of(batch_file_type);
    if (rc != 0) {
        fail_batch_file(o, sink.failure("could not be read"));
        return;
    }
    o.stage = BatchFileStage::read;
    fresh_peak_panels(o);
    if (o.failed)
        return;
    if (opt.recalibrate)
        set_two_term_law(sp, opt.a, opt.b);
    ProcessData(o, path, 0, opt.decimals, batch_find_peaks_on, opt.with_sn);
    after_search(o, sp, path, batch_file_type != type_odyssey);
}

// A Thermo raw file: every scan processed and listed in turn. Stop ends the scans.
void read_thermo_file(BatchFileOutcome& o, const std::string& path, const RunOptions& opt)
{
    // A raw file is read through its mzML conversion beside it: say so when it is missing.
    if (mzml_conversion_path(path).empty()) {
        fail_batch_file(o, "holds no readable scan: no mzML conversion of it (" +
                               batch_file_label(raw_conversion_name(path)) + ") lies beside it");
        return;
    }
    int n = 0;
    std::string why;
    {
        FilePopupSink sink(path);
        n = GetNumberFilesinRaw(path, &why);
    }
    if (n <= 0) {
        fail_batch_file(o, "holds no readable scan" +
                               (why.empty() ? std::string() : ": " + first_line(why)));
        return;
    }
    show_scans(true, n);
    RawScanSteps steps;
    steps.stop_before = [](int) {
        between_files();
        return stop_batch != 0;
    };
    steps.within_sink = [&path](const std::function<void()>& body) {
        FilePopupSink sink(path);
        body();
    };
    steps.work = [&](BatchFileOutcome& scan, ScanParams& sp, int s) {
        fresh_peak_panels(scan);
        if (!scan.failed)
            ProcessData(scan, path, s, opt.decimals, batch_find_peaks_on, opt.with_sn);
        after_search(scan, sp, path, false);
    };
    steps.after_scan = [](int s) { set_scan_progress(s + 1); };
    for_each_raw_scan(o, n, steps);
    show_scans(false, 0);
}

BatchFileOutcome run_file(const std::string& path, const RunOptions& opt)
{
    BatchFileOutcome o;
    o.path = path;
    ScanParams sp;
    sp.source_kind = source_kind_of(batch_file_type);
    const BatchSpectrumScope in_hand(sp);
    if (loaded(batch_panel))
        set_ctrl_val(batch_panel, BATCH_FILENAME, batch_file_label(path));
    show_step("Get Data ... ...");
    prepare_file_regions();
    const int silent = silent_batch;
    // A file cut short is read on, its missing samples as 0: it is noted here, so that the end
    // message can name it rather than count it among the files done without a word.
    ShortBlockNote short_note(o);
    guard_batch_file(o, [&] {
        if (batch_file_type == type_thermo) {
            read_thermo_file(o, path, opt);
        } else {
            FilePopupSink sink(path);
            read_transient_file(o, sp, path, opt, sink);
        }
    });
    // A reader that meets an unknown format leaves silent mode; the run stays as it was set.
    silent_batch = silent;
    // A file the stop left before any of its scans has no row, as the files after it.
    if (!o.stopped)
        write_max_peak_row(path);
    // One line per file: with the failures above, the standard-I/O window keeps the run's log.
    say_batch_file_done(o, outcome_text(o.stage));
    return o;
}

// ---- the run --------------------------------------------------------------------------------

void copy_settings(int panel, RunOptions& opt)
{
    copy_batch_settings(panel, {BATCH_BASELINE, BATCH_TRUNCATE, BATCH_APODIZE, BATCH_ZEROFILL,
                                BATCH_FPSTART, BATCH_FPEND, BATCH_FPMINWIDTH, BATCH_FPTHRESD,
                                BATCH_FPNOISETHRESD, BATCH_FPRELATIVE, BATCH_SCALE});
    opt.recalibrate = ctrl_int(panel, BATCH_RECAL) != 0;
    opt.a = ctrl_double(panel, BATCH_A);
    opt.b = ctrl_double(panel, BATCH_B);
    batch_find_peaks_on = ctrl_int(panel, BATCH_FINDPEAKS);
    opt.silent = ctrl_int(panel, BATCH_SILENT) != 0;
    opt.decimals = ctrl_int(panel, BATCH_PRECISION);
    opt.with_sn = ctrl_int(panel, BATCH_SIGNOISE);
    batch_autocal = ctrl_int(panel, BATCH_AUTOCAL);
}

void end_run(const RunOptions& opt, int files)
{
    finish_batch_summaries();
    batch_files.clear();
    batch_run_search_settings.reset();
    discard_peak_panels();
    if (loaded(batch_panel)) {
        set_ctrl_val(batch_panel, BATCH_FPSTART, search_settings.search_low_mz);
        set_ctrl_val(batch_panel, BATCH_FPEND, search_settings.search_high_mz);
    }
    if (opt.silent)
        end_silent_mode(quiet_batch_panel(), batch_panel);
    // A stopped run says so, and how far it got: the files a stop left out are not "finished".
    const int worked = static_cast<int>(tally.outcomes().size());
    const std::string head =
        stop_batch
            ? c_sprintf("Batch File Processing stopped after %d of %d files.\n", worked, files)
            : std::string("Batch File Processing Finished.\n");
    MessagePopup("Batch Finished", head + tally.summary(files));
    discard_run_panel(batch_panel);
    batch_running = false;
}

void run_batch(int panel)
{
    // Held from the first question to the end message: another batch, THRASH or a command
    // whose settings the run uses is refused meanwhile.
    LongRun guard(kBatchRunName);
    if (!guard) {
        show_long_run_busy();
        return;
    }
    const UserWorkHold user_work;
    RunOptions opt;
    copy_settings(panel, opt);
    if (opt.recalibrate && opt.a <= 0) {
        MessagePopup(kBatchError, "Recalibrate needs an A term above 0.");
        return;
    }
    const BatchSummarySettings summary = read_batch_summary_settings(panel);
    if (start_max_peak_summary(summary, batch_files) != 0 ||
        (batch_autocal && start_autocal_summaries(batch_files) != 0)) {
        discard_batch_summaries();
        return;
    }
    start_file_groups(summary, batch_files);

    // From here on nobody need be at the screen: a refusal must not stop the files.
    guard.set_unattended();
    batch_running = true;
    stop_batch = 0;
    batch_stop_question_pending = false;
    tally = {};
    WaitCursor wait;
    dim_inputs();
    batch_run_search_settings = batch_search_settings(opt.with_sn);
    discard_peak_panels();
    const int files = static_cast<int>(batch_files.size());
    silent_batch = opt.silent ? 1 : 0;
    if (opt.silent)
        start_silent_mode(quiet_batch_panel(), batch_panel, "Batch", files);

    ConvertedChoiceMemo memo{datafiles_hooks().choose_converted_layout, std::nullopt};
    datafiles_hooks().choose_converted_layout = [&memo](const ConvertedChoiceRequest& req,
                                                        ConvertedChoice& choice) {
        if (memo.choice) {
            choice = *memo.choice;
            return 0;
        }
        if (!memo.previous)
            return -1;
        const int rc = memo.previous(req, choice);
        if (rc == 0)
            memo.choice = choice;
        return rc;
    };

    const std::vector<std::string> list = batch_files;
    for (int i = 0; i < files; ++i) {
        between_files();
        if (stop_batch) {
            console_printf("Batch stopped: %d of %d files not processed.\n", files - i, files);
            break;
        }
        BatchFileOutcome o = run_file(list[static_cast<size_t>(i)], opt);
        if (o.stopped) {
            console_printf("Batch stopped: %d of %d files not processed.\n", files - i, files);
            break;
        }
        tally.add(std::move(o));
        update_quiet_panel(quiet_batch_panel(), tally, i, files);
        if (loaded(batch_panel))
            set_ctrl_val(batch_panel, BATCH_FINISHED, i + 1);
        // A Stop pressed during the file is answered here, by its own question.
        between_files();
    }
    datafiles_hooks().choose_converted_layout = memo.previous;
    end_run(opt, files);
}

// ---- TAVIX to XMASS -------------------------------------------------------------------------

void convert_to_xmass(const std::vector<std::string>& chosen)
{
    LongRun guard(kBatchRunName);
    if (!guard) {
        show_long_run_busy();
        return;
    }
    guard.set_unattended();
    batch_running = true;
    tally = {};
    std::vector<std::string> files = chosen;
    SortByName(files);
    {
        WaitCursor wait;
        for (const std::string& path : files) {
            ProcessSystemEvents();
            BatchFileOutcome o;
            o.path = path;
            try {
                FilePopupSink sink(path);
                ScanParams rec;
                const std::string base = path.size() > 4 ? path.substr(0, path.size() - 4) : "";
                if (Get_Tavix_Data(path, &rec) != 0) {
                    fail_batch_file(o, sink.failure("could not be read"));
                } else if (base.empty() ||
                           std::find(files.begin(), files.end(), base) != files.end()) {
                    fail_batch_file(o, "its data set would replace an input file");
                } else if (write_xmass_data_set(path, rec, true) != 0) {
                    fail_batch_file(o, "its data set could not be written");
                } else {
                    o.stage = BatchFileStage::converted;
                }
            } catch (const std::exception& e) {
                fail_batch_file(o, std::string("stopped by an error: ") + e.what());
            }
            tally.add(o);
        }
    }
    batch_running = false;
    MessagePopup("Conversion Complete",
                 "TAVIX files converted to XMASS data structures\n" +
                     tally.conversion_summary(static_cast<int>(files.size())));
}

struct MenuEntry {
    int item;
    int type;
    const char* spec;
    const char* types;
    const char* title;
};
constexpr MenuEntry kMenu[] = {
    {PARENTMENU_FILE_BATCH_TAVIX, type_tavix, "*.dat", "*.dat;*.Z;*.new",
     "Open Multiple TAVIX Files"},
    {PARENTMENU_FILE_BATCH_ODYSSEY, type_odyssey, "*.dat", "*.z;*.Z; *.dat;*.new",
     "Open Multiple Odyssey Files"},
    {PARENTMENU_FILE_BATCH_XCALIBUR, type_thermo, "*.raw", "*.raw",
     "Open Multiple Xcalibur Raw Files"},
    {PARENTMENU_FILE_BATCH_QIV, type_qiv, "*.bin", "*.bin", "Open Multiple Converted Qiv Files"},
    {PARENTMENU_FILE_BATCH_XMASS, type_xmass, "*.dat", "*.dat;*.Z",
     "Convert Multiple TAVIX --> XMASS"},
};

}  // namespace

const BatchRunTally& last_batch_tally() { return tally; }

void ProcessData(BatchFileOutcome& o, const std::string& path, int scan, int decimals,
                 int find_peaks, int with_sn)
{
    ScanParams* sp = batch_spectrum;
    if (!sp || !process_batch_file(o, *sp, process_settings, show_step) || !find_peaks)
        return;
    show_step("Finding Peaks ... ...");
    float max = 0;
    if (!search_batch_file(o, *sp, with_sn, max))
        return;
    if (batch_autocal)
        return;
    show_step("Saving Peaklist ... ...");
    const int list_scan = sp->source_kind == 4 ? scan : 0;
    if (is_input(batch_peak_list_name(path, sp->source_kind, list_scan))) {
        fail_batch_file(o, "its peak list would replace an input file");
        return;
    }
    if (SavePeakList(path, max, list_scan, decimals, with_sn) == 0)
        o.stage = BatchFileStage::written;
    else
        fail_batch_file(o, "its peak list could not be written");
}

void MenuBatchCallback(int, int item, void*, int)
{
    if (refuse_during_long_run())
        return;
    if (item == PARENTMENU_FILE_BATCH_QIVSPECIAL) {
        open_qiv_special();
        return;
    }
    const MenuEntry* entry = nullptr;
    for (const MenuEntry& e : kMenu)
        if (e.item == item)
            entry = &e;
    if (!entry)
        return;
    // A second panel would refill the list under the run of the first.
    if (batch_running || loaded(batch_panel)) {
        MessagePopup(kBatchError,
                     "A batch is open already: let it finish, or cancel it, before starting "
                     "another.");
        return;
    }
    std::vector<std::string> chosen = choose_files(entry->title, entry->spec, entry->types);
    if (entry->type == type_xmass) {
        convert_to_xmass(chosen);
        return;
    }
    if (chosen.empty())
        return;
    batch_file_type = entry->type;
    batch_files = std::move(chosen);
    SortByName(batch_files);
    BatchFileProcessing();
}

void BatchFileProcessing()
{
    if (!load_run_panel(batch_panel, "batch.uir", BATCH, kBatchError,
                        "The batch panel could not be loaded.")) {
        batch_files.clear();
        return;
    }
    set_ctrl_attr(batch_panel, BATCH_FINISHED, ATTR_MAX_VALUE,
                  std::max(1, static_cast<int>(batch_files.size())));
    set_ctrl_val(batch_panel, BATCH_SCALE, 1.0);
    show_threshold_mode(batch_panel, BATCH_FPRELATIVE, BATCH_FPTHRESD, BATCH_FPNOISETHRESD);
    if (batch_file_type == type_thermo)
        for (int c : {BATCH_RECAL, BATCH_AUTOCAL, BATCH_TRUNCATE, BATCH_ZEROFILL, BATCH_APODIZE,
                      BATCH_SCALE, BATCH_BASELINE, BATCH_A, BATCH_B})
            dim(batch_panel, c, true);
    display_panel(batch_panel);
}

int StartBatch(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || batch_running)
        return 0;
    run_batch(panel);
    return 0;
}

int CancelBatch(int, int, int event, void*, int, int)
{
    return cancel_or_stop(event, batch_running, batch_stop_question_pending, [] {
        batch_files.clear();
        discard_run_panel(batch_panel);
    });
}

int RELvABSCallBack(int panel, int, int event, void*, int, int)
{
    return commit_threshold_mode(panel, event, BATCH_FPRELATIVE, BATCH_FPTHRESD,
                                 BATCH_FPNOISETHRESD);
}

int QuietBatchCallback(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    end_silent_mode(quiet_batch_panel(), batch_panel);
    if (loaded(batch_panel))
        set_ctrl_val(batch_panel, BATCH_SILENT, 0);
    return 0;
}

void DimPeakBatchPanel(int on)
{
    if (!loaded(batch_panel))
        return;
    for (int c :
         {BATCH_FPSTART, BATCH_FPEND, BATCH_FPMINWIDTH, BATCH_FPTHRESD, BATCH_FPNOISETHRESD,
          BATCH_SILENT, BATCH_FPRELATIVE, BATCH_PRECISION, BATCH_USEEXCLUDE, BATCH_USEINCLUDE})
        dim(batch_panel, c, !on);
    dim(batch_panel, BATCH_THRASH, on != 0);
    if (on) {
        set_ctrl_attr(batch_panel, BATCH_FPMINWIDTH, ATTR_LABEL_TEXT, "Minimum Peak Width");
        show_threshold_mode(batch_panel, BATCH_FPRELATIVE, BATCH_FPTHRESD, BATCH_FPNOISETHRESD);
    }
}

void DimThrashBatchPanel(int on)
{
    if (!loaded(batch_panel))
        return;
    for (int c : {BATCH_FPSTART, BATCH_FPEND, BATCH_FPMINWIDTH, BATCH_FPTHRESD})
        dim(batch_panel, c, !on);
    dim(batch_panel, BATCH_FPNOISETHRESD, true);
    dim(batch_panel, BATCH_FPRELATIVE, true);
    dim(batch_panel, BATCH_FINDPEAKS, on != 0);
    dim(batch_panel, BATCH_SILENT, !on);
    if (on) {
        set_ctrl_attr(batch_panel, BATCH_FPMINWIDTH, ATTR_LABEL_TEXT, "Minimum Signal to Noise");
        set_ctrl_attr(batch_panel, BATCH_FPTHRESD, ATTR_LABEL_TEXT, "Fit Threshold:");
    }
}

int FindPeaksCallback(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        DimPeakBatchPanel(ctrl_int(panel, BATCH_FINDPEAKS));
    return 0;
}

int ThrashPeaksCallback(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        DimThrashBatchPanel(ctrl_int(panel, BATCH_THRASH));
    return 0;
}

void register_batch_run_callbacks()
{
    register_menu_callback("MenuBatchCallback", MenuBatchCallback);
    register_ctrl_callback("StartBatch", StartBatch);
    register_ctrl_callback("CancelBatch", CancelBatch);
    register_ctrl_callback("RELvABSCallBack", RELvABSCallBack);
    register_ctrl_callback("QuietBatchCallback", QuietBatchCallback);
    register_ctrl_callback("FindPeaksCallback", FindPeaksCallback);
    register_ctrl_callback("ThrashPeaksCallback", ThrashPeaksCallback);
}
