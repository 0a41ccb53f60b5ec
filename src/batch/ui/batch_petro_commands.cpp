/*
 * The petroleum batch: its panel's callbacks, the run over chosen .dat files and each file's
 * chain. run_petro_batch takes a LongRun guard and a UserWorkHold, asks every question (files, the
 * A term, the tolerance warning, the reference list) before the loop, then hands each file to
 * run_file: read into a per-file ScanParams, processed and searched by ProcessPetroData,
 * auto-calibrated when asked, then given its Kendrick series, formula pass and CSV. Outcomes
 * gather in tally for the end message; Stop only sets petro_stop_pending, which the loop answers
 * between files. The batch panel brings its own Formula Calculator, so the user's calculator is
 * put aside while the panel is loaded and handed back afterwards.
 */
#include "batch/ui/batch_petro_commands.h"

#include <algorithm>
#include <set>
#include <vector>

#include "batch/batch_file_steps.h"
#include "batch/batch_peak_list.h"
#include "batch/batch_state.h"
#include "batch/ui/batch_autocal_commands.h"
#include "batch/ui/batch_peak_commands.h"
#include "batch/ui/batch_popup_sink.h"
#include "batch/ui/run_panels.h"
#include "batch/ui/silent_mode.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/tavix_reader.h"
#include "formula/formula_search.h"
#include "formula/formula_state.h"
#include "formula/kendrick_export.h"
#include "formula/ui/assignment_pass.h"
#include "formula/ui/calculator_panels.h"
#include "formula/ui/kendrick_command.h"
#include "formula/ui/kendrick_save.h"
#include "panels/FormulaCalculator.h"
#include "panels/batch.h"
#include "panels/batchpetro.h"
#include "panels/dadereri.h"
#include "peaks/peaks_state.h"
#include "peaks/reference_list.h"
#include "peaks/ui/peak_list_panels.h"
#include "peaks/ui/user_work.h"
#include "platform/base/console.h"
#include "platform/base/file_choice.h"
#include "platform/base/files.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"
#include "platform/base/workers.h"
#include "platform/ui/ui.h"
#include "process/process_chain.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"

namespace {

// The outcomes of the current or last run; emptied at the start of each run, read by the end
// message and last_petro_tally.
BatchRunTally tally;
// The last search of BatchFindPeaksExt met a range without points.
bool last_range_error = false;

// Does nothing when the panel is not loaded, so runs and callbacks can call it after the panel has
// gone.
void dim(int panel, int control, bool dimmed)
{
    if (loaded(panel))
        set_ctrl_attr(panel, control, ATTR_DIMMED, dimmed ? 1 : 0);
}

// The series boxes in the order the list is looked for, with their files.
struct SeriesBox {
    int control;
    const char* file;
};
// GetCalFilenamefromPanel takes the first checked box in this order: with O2 and SO3 both checked,
// the O2 file is the one named.
constexpr SeriesBox kSeries[] = {
    {BATCHPETRO_O2, "1DBE O2 cal file.ref"},
    {BATCHPETRO_O2_3, "3O2.ref"},
    {BATCHPETRO_N1_8Z, "-8Z N1 Negion.ref"},
    {BATCHPETRO_SO3, "4DBE SO3 cal file.ref"},
    {BATCHPETRO_SO4, "1DBE SO4 cal file.ref"},
    {BATCHPETRO_N1_6Z, "-6Z N1 Pos ion Cal.ref"},
    {BATCHPETRO_O2_2, "2 O2.ref"},
};

// The step in hand, drawn at once.
void show_step(const std::string& text)
{
    // Does nothing once the panel has gone; drawing at once lets the text appear while the run
    // keeps control.
    if (!loaded(batchpetro_panel))
        return;
    set_ctrl_val(batchpetro_panel, BATCHPETRO_MESSAGE, text);
    ProcessDrawEvents();
}

// What the run fixed at its start.
struct PetroOptions {
    bool recalibrate = false;
    // The two terms of the calibration law, used only when recalibrate is set; the run refuses an
    // A of 0 or less.
    double a = 0, b = 0;
    bool silent = false;
    int diagnostics = 0;
    double formula_limit = 0;  // MOLCAL_LIMIT, ppm
};

bool is_input(const std::string& path)
{
    // An exact string match against the run's inputs, used to refuse any output that would take an
    // input's name.
    return std::find(batch_files.begin(), batch_files.end(), path) != batch_files.end();
}

// The data path the Kendrick CSV is named after: a packed file's name without ".Z", so that
// x.dat.Z gives x_preprocessed.csv as x.dat does.
std::string csv_data_path(const std::string& path)
{
    // The size test keeps a name of just ".Z" as it is; both cases of the suffix are stripped, so
    // "run.dat.Z" gives "run.dat".
    if (path.size() > 2) {
        const std::string ext = path.substr(path.size() - 2);
        if (ext == ".Z" || ext == ".z")
            return path.substr(0, path.size() - 2);
    }
    return path;
}

// ---- one file -------------------------------------------------------------------------------

// The panels the assignment pass shows at its end belong to the interactive work: the run puts
// them away again, so that nothing waits on the screen of an unattended run.
void hide_formula_panels()
{
    // Panels are only hidden, not discarded, and only those loaded.
    for (int p : {kendrick_list_panel, petro_panel, molecal_panel})
        if (loaded(p))
            hide_panel(p);
}

// The Kendrick analysis, the formula pass and the Kendrick CSV of batch_spectrum.
void assign_and_save(BatchFileOutcome& o, const std::string& path, const PetroOptions& opt,
                     std::set<std::string>& csv_written)
{
    // The spectrum that run_file put in hand for this file.
    ScanParams& sp = *batch_spectrum;
    const int diag = opt.diagnostics;
    if (diag)
        console_print("performing KendrickCalculate\n");
    // The Kendrick analysis gets a copy; ReleaseCopy releases it on every way out of this
    // function, the early failures included.
    ScanParams copy = sp;
    // The analysis is of this copy, which goes when the file is done: from then on it names no
    // spectrum, whatever is later made at the copy's address.
    const struct ReleaseCopy {
        const ScanParams* copy;
        ~ReleaseCopy() { release_kendrick_source(copy); }
    } release{&copy};
    if (KendrickCalculate(sp.peak_count, &copy, diag, peaklist2_panel) != 0) {
        fail_batch_file(o, "its Kendrick series could not be built");
        return;
    }
    // The calculator is loaded on demand through its own callback; if it still is not loaded the
    // file fails before any assignment.
    if (!loaded(molecal_panel)) {
        batchformulacal_callback(0, 0, EVENT_COMMIT, nullptr, 0, 0);
        if (!loaded(molecal_panel)) {
            fail_batch_file(o, "the Formula Calculator could not be loaded");
            return;
        }
    }
    {
        // The run's own presses pass the long-run guard.
        LongRunOwnPress own;
        // A positive trap voltage selects positive mode, zero or negative selects negative; the
        // charge is then committed as if pressed, the batch panel's limits pushed into the
        // calculator, and the assignment run.
        const int mode = sp.trap_voltage > 0 ? MOLECAL_POS : MOLECAL_NEG;
        set_ctrl_val(molecal_panel, mode, 1);
        set_charge(molecal_panel, mode, EVENT_COMMIT, nullptr, 0, 0);
        if (diag)
            console_print("performing calc_form2\n");
        UpdateFormCalc_calback(batchpetro_panel, BATCHPETRO_UPFORMCALC, EVENT_COMMIT, nullptr, 0,
                               0);
        calc_form(molecal_panel, MOLECAL_CALC_FORM, EVENT_COMMIT, nullptr, 0, 0);
    }
    hide_formula_panels();
    const std::string named_after = csv_data_path(path);
    // Named after the data path without ".Z"; an empty name fails the file before any writing.
    const std::string csv = kendrick_csv_name(1, named_after);
    if (csv.empty()) {
        fail_batch_file(o, "its name is too short to name a Kendrick CSV file");
        return;
    }
    if (is_input(csv)) {
        fail_batch_file(o, "its Kendrick CSV file would replace an input file: not written");
        return;
    }
    // A name already written in this run only gets a warning line; the new CSV still replaces the
    // earlier file's.
    if (!csv_written.insert(csv).second)
        console_print(batch_file_label(path) + ": its Kendrick CSV file " + batch_file_label(csv) +
                      " replaces that of an earlier file of this run.\n");
    if (diag)
        console_printf(" Input filename = %s\n", path.c_str());
    show_step("Output Results ... ...");
    std::string name;
    // SaveKendrick is given its own copy of the spectrum rather than sp.
    ScanParams csv_copy = sp;
    if (SaveKendrick(1, named_after, csv_copy, diag, &name, 1) != 0) {
        fail_batch_file(o, "its Kendrick CSV file could not be written");
        return;
    }
    if (diag)
        console_printf("csvfilename = %s\n", name.c_str());
}

void autocalibrate(BatchFileOutcome& o, const std::string& path, const PetroOptions& opt)
{
    // Without peaks there is nothing to calibrate, so the file fails before the input-name check.
    if (batch_spectrum->peak_count <= 0) {
        fail_batch_file(o, "no peaks");
        return;
    }
    if (is_input(batch_autocal_peak_list_name(path))) {
        fail_batch_file(o, "its peak list would replace an input file: not written");
        return;
    }
    show_step("Auto Calibration ... ...");
    // The file's list is calibrated against batch_reference_masses with the calibration S/N
    // threshold; only a written list moves the file to the written stage.
    const BatchAutocalFile f = batch_autocalibrate_file(path, true, petro_cal_sn);
    if (opt.diagnostics) {
        console_print("performing SaveAutocalPeaklist\n");
        console_print("finished AutocalPeaklist\n");
        if (loaded(peaklist2_panel))
            display_panel(peaklist2_panel);
    }
    if (f.list_status != 0)
        fail_batch_file(o, "its calibrated peak list could not be written");
    else
        o.stage = BatchFileStage::written;
}

BatchFileOutcome run_file(const std::string& path, const PetroOptions& opt,
                          std::set<std::string>& csv_written)
{
    BatchFileOutcome o;
    o.path = path;
    ScanParams sp;
    // For this file sp is the spectrum the later steps reach through batch_spectrum; it goes with
    // the file.
    const BatchSpectrumScope in_hand(sp);
    if (loaded(batchpetro_panel))
        set_ctrl_val(batchpetro_panel, BATCHPETRO_FILENAME, batch_file_label(path));
    show_step("Get Data ... ...");
    // Kept so that the run's silent setting can be put back after the file.
    const int silent = silent_batch;
    // A file cut short is read on, its missing samples as 0: noted, so that the end message
    // names it instead of counting it among the files done.
    ShortBlockNote short_note(o);
    guard_batch_file(o, [&] {
        // Messages raised while the file is handled become lines for this path; each is also shown
        // on the panel's message field.
        BatchPopupSink sink(path, [](const std::string& line) {
            if (loaded(batchpetro_panel))
                set_ctrl_val(batchpetro_panel, BATCHPETRO_MESSAGE, line);
        });
        if (!load_peak_panels()) {
            fail_batch_file(o, "the peak panels could not be loaded");
        } else {
            // Reset before each read.
            batch_file_type = 0;
            if (Get_Tavix_Data(path, &sp) != 0) {
                fail_batch_file(o, sink.failure("could not be read"));
            } else {
                o.stage = BatchFileStage::read;
                // The two-term law from the panel replaces the file's calibration before any
                // processing.
                if (opt.recalibrate)
                    set_two_term_law(sp, opt.a, opt.b);
                // Source kind 0 marks the spectrum as a grid spectrum for the writers.
                sp.source_kind = 0;
                ProcessPetroData(o, batchpetro_panel, path, batch_autocal, opt.diagnostics);
                // Auto-calibration writes the file's list itself; ProcessPetroData returns before
                // its own writing in that mode.
                if (!o.failed && batch_autocal && !batch_reference_masses.empty())
                    autocalibrate(o, path, opt);
                // The formula pass runs only for a file that has not failed and has peaks.
                if (!o.failed && sp.peak_count > 0)
                    assign_and_save(o, path, opt, csv_written);
            }
        }
    });
    // A reader that meets an unknown format leaves silent mode; the run stays as it was set.
    silent_batch = silent;
    // Run after every file, failed or not: the calculator's panels hidden, the peak panels
    // discarded, and a done line said.
    hide_formula_panels();
    discard_peak_panels();
    say_batch_file_done(o, "done");
    return o;
}

// ---- the run --------------------------------------------------------------------------------

void copy_settings(int panel, PetroOptions& opt)
{
    // Only truncation, apodization and zero filling are read; process_option stays as it was.
    process_settings.truncations = ctrl_int(panel, BATCHPETRO_TRUNCATE);
    process_settings.apodization = ctrl_int(panel, BATCHPETRO_APODIZE);
    process_settings.zero_fills = ctrl_int(panel, BATCHPETRO_ZEROFILL);
    opt.recalibrate = ctrl_int(panel, BATCHPETRO_RECAL) != 0;
    opt.a = ctrl_double(panel, BATCHPETRO_A);
    opt.b = ctrl_double(panel, BATCHPETRO_B);
    search_settings.search_low_mz = ctrl_double(panel, BATCHPETRO_FPSTART);
    search_settings.search_high_mz = ctrl_double(panel, BATCHPETRO_FPEND);
    search_settings.min_peak_width = ctrl_int(panel, BATCHPETRO_FPMINWIDTH);
    petro_cal_sn = static_cast<float>(ctrl_double(panel, BATCHPETRO_CSNTHRESD));
    petro_peak_sn = static_cast<float>(ctrl_double(panel, BATCHPETRO_PSNTHRESD));
    opt.silent = ctrl_int(panel, BATCHPETRO_SILENT) != 0;
    batch_autocal = ctrl_int(panel, BATCHPETRO_AUTOCAL);
    opt.diagnostics = ctrl_int(panel, BATCHPETRO_DEBUG);
    opt.formula_limit = ctrl_double(panel, BATCHPETRO_MOLCAL_LIMIT);
}

// The reference masses of an auto-calibrating run into batch_reference_masses. False (the
// run does not start) when no list is chosen or it cannot be read.
bool read_references(int panel)
{
    // n counts User Selected and each checked series box; none checked refuses the run with a
    // popup.
    const int n = CountCalFilesfromPanel(panel);
    if (n == 0) {
        MessagePopup("Operator Error",
                     "Auto Calibrate needs a reference list: check one series or User Selected.");
        return false;
    }
    std::string path;
    // User Selected alone: the path from the field, else from a dialog; a cancelled dialog stops
    // the start without a message.
    if (n == 1 && ctrl_int(panel, BATCHPETRO_USER)) {
        get_ctrl_val(panel, BATCHPETRO_CALFILENAME, path);
        if (path.empty()) {
            path = choose_file("Select a file for calibration.", "*.ref", "*.ref");
            if (path.empty())
                return false;
        }
    } else if (n == 1) {
        GetCalFilenamefromPanel(panel, path);
    }
    // The error limit and units are set before the list is read, and stay set even when the read
    // fails.
    shell_settings.autocal_error_limit = ctrl_double(panel, BATCHPETRO_LIMIT);
    shell_settings.autocal_units = 1;
    int count = 0;
    std::vector<double> masses;
    if (openCalFile(count, masses, path) < 0)
        return false;
    // With an empty path no popup is shown, so a cancelled choice ends quietly.
    if (count <= 0) {
        // Several boxes and the list dialog cancelled, or a list without masses.
        if (!path.empty())
            MessagePopup("Calibration error", no_reference_masses_text(path));
        return false;
    }
    // The masses are kept only when the read gave at least one.
    batch_reference_masses = masses;
    return true;
}

// The user's Formula Calculator, put away while the batch panel has one of its own.
int users_calculator = -1;
bool users_calculator_shown = false;

void set_users_calculator_aside()
{
    if (!loaded(molecal_panel))
        return;
    // Its visibility is noted so it can be shown again; molecal_panel becomes -1, so the next load
    // through batchformulacal_callback makes the batch panel's own calculator.
    users_calculator = molecal_panel;
    int visible = 0;
    get_panel_attr(molecal_panel, ATTR_VISIBLE, visible);
    users_calculator_shown = visible != 0;
    hide_panel(molecal_panel);
    molecal_panel = -1;
}

// Once the batch panel has gone, and no run holds the user's work any more.
void give_back_users_calculator()
{
    // Waits while the batch panel is loaded or a run still holds the user's work.
    if (loaded(batchpetro_panel) || user_work_held())
        return;
    // Handed back only when no other calculator is loaded; either way the saved handle is then
    // forgotten.
    if (loaded(users_calculator) && !loaded(molecal_panel)) {
        molecal_panel = users_calculator;
        if (users_calculator_shown)
            display_panel(molecal_panel);
    }
    users_calculator = -1;
}

// The panel and its Formula Calculator go together.
void discard_petro_panels()
{
    // The calculator goes first, then the batch panel, so give_back_users_calculator finds the
    // batch panel gone.
    for (int* p : {&molecal_panel, &batchpetro_panel})
        discard_run_panel(*p);
    give_back_users_calculator();
}

void restore_controls()
{
    for (int c : {BATCHPETRO_OK, BATCHPETRO_UPFORMCALC, BATCHPETRO_CANCEL})
        dim(batchpetro_panel, c, false);
}

void end_run(const PetroOptions& opt, int files)
{
    // Clears what the run shared with other code: the inputs, the references and both run flags.
    batch_files.clear();
    batch_reference_masses.clear();
    petro_running = false;
    petro_stop_pending = false;
    if (loaded(batchpetro_panel)) {
        // The search bounds are written back to the panel from search_settings.
        set_ctrl_val(batchpetro_panel, BATCHPETRO_FPSTART, search_settings.search_low_mz);
        set_ctrl_val(batchpetro_panel, BATCHPETRO_FPEND, search_settings.search_high_mz);
        restore_controls();
    }
    if (opt.silent)
        end_silent_mode(quiet_batch_panel(), batchpetro_panel);
    else
        show_run_windows(batchpetro_panel);
    // The one popup after the first file: the end message with the tally over all chosen files.
    MessagePopup("Batch Finished", "Batch File Processing Finished.\n" + tally.summary(files));
    // The UserWorkHold of run_petro_batch is still held here, so the user's calculator is handed
    // back only by StartPetroBatch after the run returns.
    discard_petro_panels();
}

void run_petro_batch(int panel)
{
    // Held from the first question to the end message: another batch, THRASH or a command
    // whose settings the run uses is refused meanwhile.
    LongRun guard(kPetroRunName);
    // Another long run holds the guard: the user is told and nothing starts.
    if (!guard) {
        show_long_run_busy();
        return;
    }
    guard.refuse_as(kBatchRunName);
    guard.set_unattended();
    // The Formula Calculator that came with the batch panel is the run's own: it carries the
    // limits Update Form Calc gave it.
    const int calculator = molecal_panel;
    const UserWorkHold user_work;
    molecal_panel = calculator;
    set_active_entry(-1);
    std::vector<std::string> chosen = choose_files(
        "Please select petroleum files for batch processing", "*.dat", "*.dat; *.Z; *.z; *.new");
    // No files chosen ends the start with no message; the guard and hold are released on return.
    if (chosen.empty())
        return;

    PetroOptions opt;
    copy_settings(panel, opt);
    if (opt.recalibrate && opt.a <= 0) {
        MessagePopup("Batch Error", "Recalibrate needs an A term above 0.");
        return;
    }
    // Asked here, once: the run itself never waits on it.
    if (tolerance_needs_warning(search_settings.search_high_mz, opt.formula_limit) &&
        ask_tolerance_warning(program_reporter(), 0) == 1)
        return;
    // Cleared first, so a run without auto-calibration holds no references from an earlier run.
    batch_reference_masses.clear();
    if (batch_autocal && !read_references(panel))
        return;

    // batch_files now holds the inputs that is_input checks outputs against.
    batch_files = std::move(chosen);
    const int files = static_cast<int>(batch_files.size());
    petro_running = true;
    petro_stop_pending = false;
    tally = {};
    WaitCursor wait;
    for (int c : {BATCHPETRO_OK, BATCHPETRO_UPFORMCALC, BATCHPETRO_CANCEL})
        dim(panel, c, true);
    // The progress bar's maximum is at least 1.
    set_ctrl_attr(panel, BATCHPETRO_FINISHED, ATTR_MAX_VALUE, std::max(files, 1));
    set_ctrl_val(panel, BATCHPETRO_FINISHED, 0);
    silent_batch = opt.silent ? 1 : 0;
    if (opt.silent)
        start_silent_mode(quiet_batch_panel(), panel, "Petroleum batch", files);

    std::set<std::string> csv_written;
    // The loop walks its own copy of the inputs.
    const std::vector<std::string> list = batch_files;
    for (int i = 0; i < files; ++i) {
        // Events are handled before each file, so Stop and redraws are taken between files.
        ProcessSystemEvents();
        tally.add(run_file(list[static_cast<size_t>(i)], opt, csv_written));
        update_quiet_panel(quiet_batch_panel(), tally, i, files);
        if (loaded(batchpetro_panel))
            set_ctrl_val(batchpetro_panel, BATCHPETRO_FINISHED, i + 1);
        // A Stop pressed during the file is answered here, by its own question.
        ProcessSystemEvents();
        // A Stop seen after a file gets its confirmation here; a "no" clears the flag and the run
        // goes on. Stopping after the 4th of 10 files says 6 of 10 not processed.
        if (petro_stop_pending) {
            petro_stop_pending = false;
            if (ConfirmPopup("", "Are you sure you want to stop the process?")) {
                if (i + 1 < files)
                    console_printf("Petroleum batch stopped: %d of %d files not processed.\n",
                                   files - i - 1, files);
                break;
            }
        }
    }
    end_run(opt, files);
}

}  // namespace

const BatchRunTally& last_petro_tally() { return tally; }

// Settings are built from the arguments here, not from the batch panel's notches: no include or
// exclude ranges.
int BatchFindPeaksExt(ScanParams* spectrum, float* max, int panel, double low, double high,
                      float sn_factor, float, float rejection_threshold, double min_width,
                      int sn_mode, int diagnostics)
{
    BatchSearchSettings s;
    s.low_mz = low;
    s.high_mz = high;
    s.min_peak_width = min_width;
    s.peak_threshold = batch_peak_threshold;
    s.noise_threshold = static_cast<float>(search_settings.noise_threshold);
    s.relative_thresholds = search_settings.relative_thresholds;
    s.sn_mode = sn_mode != 0;
    s.sn_factor = sn_factor;
    s.rejection_threshold = rejection_threshold;
    s.diagnostics = diagnostics != 0;
    s.autocal = batch_autocal != 0;
    // The scale of the scaled heights is the panel's, whether or not Rescale Data is on; the
    // peak lists written after the search take the same factor.
    double scale = batch_scale;
    // The petroleum panel's Scale Factor, when it can be read, replaces batch_scale for this
    // search and for the lists written after it.
    if (loaded(batchpetro_panel) && get_ctrl_val(batchpetro_panel, BATCHPETRO_SCALE, scale) >= 0)
        batch_scale = scale;
    s.scale = batch_scale;
    // Events are handled after the estimate step, so the panel stays responsive during long
    // searches.
    s.after_estimate = [] { ProcessSystemEvents(); };
    const BatchSearchResult r = batch_find_peaks_ext(*spectrum, s);
    // Set on every call, so ProcessPetroData reads the state of this search, not of an earlier
    // one.
    last_range_error = r.range_error;
    // A range without points is shown in a popup; the spectrum loses its peaks and 0 is returned.
    if (r.range_error) {
        MessagePopup(r.title, r.message);
        spectrum->peaks.clear();
        spectrum->peak_count = 0;
        return 0;
    }
    take_batch_search(spectrum, max, panel, r);
    // With diagnostics the console is cleared and the standard-I/O window hidden after each
    // search.
    if (diagnostics) {
        console_clear();
        set_stdio_window_visible(false);
    }
    return r.count;
}

int ProcessPetroData(BatchFileOutcome& o, int, const std::string& path, int autocal,
                     int diagnostics)
{
    // Nothing is done without a spectrum in hand; 0 is returned with the outcome untouched.
    ScanParams* sp = batch_spectrum;
    if (!sp)
        return 0;
    // A file that already holds a spectrum fails here: the chain needs a transient to process.
    if (sp->domain != domain_transient) {
        fail_batch_file(o, "holds a spectrum, not a transient: no peak list, no CSV");
        return 0;
    }
    show_step("Processing Data ... ...");
    if (Process_Data(sp, process_settings) != process_done) {
        fail_batch_file(o, "could not be processed");
        return 0;
    }
    o.stage = BatchFileStage::processed;
    show_step("Finding Peaks ... ...");
    // Still a transient after processing means no transform took place, so no search follows.
    if (sp->domain == domain_transient) {
        fail_batch_file(o, "was not transformed");
        return 0;
    }
    float max = 0;
    // The search takes the panel's bounds and width, the calibration S/N as sn_factor, S/N mode
    // on, rejection threshold 0.
    const int count = BatchFindPeaksExt(sp, &max, peak_values_panel, search_settings.search_low_mz,
                                        search_settings.search_high_mz, petro_cal_sn, petro_peak_sn,
                                        0.0f, search_settings.min_peak_width, 1, diagnostics);
    sp->peak_count = count;
    batch_spectrum_max = max;
    // A range error fails the file, naming the bounds; the auto-calibration and formula steps are
    // skipped.
    if (last_range_error) {
        // The file gets no peaks and no further steps.
        fail_batch_file(o,
                        c_sprintf("its search range m/z %.2f to %.2f lies outside its spectrum",
                                  search_settings.search_low_mz, search_settings.search_high_mz));
        return 0;
    }
    o.stage = BatchFileStage::searched;
    // In the auto-calibration mode the list is written by autocalibrate, not here.
    if (autocal)
        return count;
    show_step("Saving Peaklist ... ...");
    const std::string list = batch_peak_list_name(path, 0, 0);
    if (is_input(list)) {
        fail_batch_file(o, "its peak list would replace an input file: not written");
        return count;
    }
    // Five decimals and no S/N column.
    if (SavePeakList(path, max, 0, 5, 0) != 0) {
        fail_batch_file(o, "its peak list could not be written");
        return count;
    }
    o.stage = BatchFileStage::written;
    // With zero peaks the list is still written, then the file fails.
    if (count == 0)
        fail_batch_file(o, "no peaks");
    return count;
}

void BatchPetroCallback(int, int, void*, int)
{
    if (refuse_during_long_run())
        return;
    // The parent panel's Petro switch decides; with the switch off nothing is shown.
    if (loaded(parent_panel))
        get_ctrl_val(parent_panel, PARENT_PETRO, petro_batch_mode);
    if (!petro_batch_mode)
        return;
    // A panel already loaded is only brought forward.
    if (loaded(batchpetro_panel)) {
        display_panel(batchpetro_panel);
        return;
    }
    if (!load_run_panel(batchpetro_panel, "batchpetro.uir", BATCHPETRO, "Batch Error",
                        "The petroleum batch panel could not be loaded."))
        return;
    // The user's calculator is put aside before the batch panel's own is loaded.
    set_users_calculator_aside();
    batchformulacal_callback(0, 0, EVENT_COMMIT, nullptr, 0, 0);
    display_panel(batchpetro_panel);
}

int StartPetroBatch(int panel, int, int event, void*, int, int)
{
    // A second press during a run is ignored.
    if (event != EVENT_COMMIT || petro_running)
        return 0;
    run_petro_batch(panel);
    // Needed here because the run's user-work hold has only now been released.
    give_back_users_calculator();
    return 0;
}

int CancelPetroBatch(int, int, int event, void*, int, int)
{
    return cancel_or_stop(event, petro_running, petro_stop_pending, discard_petro_panels);
}

int StopPetroBatch_callback(int, int, int event, void*, int, int)
{
    // Only sets the flag; the run answers it between files.
    if (event == EVENT_COMMIT && petro_running)
        petro_stop_pending = true;
    return 0;
}

int AutocalPetro_Callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // Auto-calibration off dims User Selected, the limit and every series box.
    const bool off = dim_while_off(panel, BATCHPETRO_AUTOCAL, {BATCHPETRO_USER, BATCHPETRO_LIMIT});
    for (const SeriesBox& s : kSeries)
        dim(panel, s.control, off);
    return 0;
}

int RescalePetro_Callback(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        dim_while_off(panel, BATCHPETRO_RESCALE, {BATCHPETRO_SCALE});
    return 0;
}

int UserCal_Callback(int panel, int, int event, void*, int, int)
{
    // Only a commit that leaves User Selected checked asks for a file.
    if (event != EVENT_COMMIT || !ctrl_int(panel, BATCHPETRO_USER))
        return 0;
    const std::string path = choose_file("Select file for Calibration", "*.*", "*.*");
    if (!path.empty())
        set_ctrl_val(panel, BATCHPETRO_CALFILENAME, path);
    return 0;
}

int UpdateFormCalc_calback(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || !loaded(batchpetro_panel))
        return 0;
    // The calculator is loaded on demand; if that fails nothing more is done.
    if (!loaded(molecal_panel))
        batchformulacal_callback(0, 0, EVENT_COMMIT, nullptr, 0, 0);
    const int m = molecal_panel;
    if (!loaded(m))
        return 0;
    // The calculator is set up for the batch: its own buttons dimmed, Continue shown, mass
    // accuracy and S/N limit taken from the batch panel.
    for (int c : {MOLECAL_CALC_FORM, MOLECAL_NEG, MOLECAL_NEU, MOLECAL_POS, MOLECAL_QUIT})
        dim(m, c, true);
    set_ctrl_attr(m, MOLECAL_CONTINUE, ATTR_VISIBLE, 1);
    set_ctrl_val(m, MOLECAL_MASS_ACCURACY, ctrl_double(batchpetro_panel, BATCHPETRO_MOLCAL_LIMIT));
    set_ctrl_val(m, MOLECAL_ASSIGN_SN, ctrl_double(batchpetro_panel, BATCHPETRO_MOLCAL_SNLIM));
    display_panel(m);
    return 0;
}

int ContinueBatchPetro_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // The element choices are saved only when asked; the limits go back to the batch panel before
    // the calculator is hidden.
    if (ctrl_int(panel, MOLECAL_SAVEELEMENTS))
        SetElementsPreferences(panel);
    if (loaded(batchpetro_panel)) {
        set_ctrl_val(batchpetro_panel, BATCHPETRO_MOLCAL_LIMIT,
                     ctrl_double(panel, MOLECAL_MASS_ACCURACY));
        set_ctrl_val(batchpetro_panel, BATCHPETRO_MOLCAL_SNLIM,
                     ctrl_double(panel, MOLECAL_ASSIGN_SN));
    }
    hide_panel(panel);
    return 0;
}

int RecalPetro_Callback(int, int, int, void*, int, int) { return 0; }

int CountCalFilesfromPanel(int panel)
{
    // User Selected and every checked series box count one each: User and O2 checked give 2.
    int n = ctrl_int(panel, BATCHPETRO_USER) != 0 ? 1 : 0;
    for (const SeriesBox& s : kSeries)
        n += ctrl_int(panel, s.control) != 0 ? 1 : 0;
    return n;
}

std::string GetCalFilenamefromPanel(int panel, std::string& path)
{
    // The first checked series box in kSeries order gives the file in petro_ref_folder; with none
    // checked the path is empty.
    path.clear();
    for (const SeriesBox& s : kSeries)
        if (ctrl_int(panel, s.control)) {
            path = join_path(petro_ref_folder, s.file);
            break;
        }
    return path;
}

void register_batch_petro_callbacks()
{
    // Each callback is registered under the name the panels refer to.
    register_menu_callback("BatchPetroCallback", BatchPetroCallback);
    register_ctrl_callback("StartPetroBatch", StartPetroBatch);
    register_ctrl_callback("CancelPetroBatch", CancelPetroBatch);
    register_ctrl_callback("StopPetroBatch_callback", StopPetroBatch_callback);
    register_ctrl_callback("AutocalPetro_Callback", AutocalPetro_Callback);
    register_ctrl_callback("RescalePetro_Callback", RescalePetro_Callback);
    register_ctrl_callback("UserCal_Callback", UserCal_Callback);
    register_ctrl_callback("UpdateFormCalc_calback", UpdateFormCalc_calback);
    register_ctrl_callback("ContinueBatchPetro_callback", ContinueBatchPetro_callback);
    register_ctrl_callback("RecalPetro_Callback", RecalPetro_Callback);
}
