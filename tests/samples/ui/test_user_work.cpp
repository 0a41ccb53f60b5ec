// The unattended runs leave the user's work as they found it. The user's work is README step 6
// on dom.dat: processed, its peaks found, two of them in the calibration table, petroleum mode,
// the Kendrick analysis and the formulas assigned with O up to 10 and isotopes top down. Each
// run of the table then goes by, and everything the user sees or a later command reads is
// compared with what it was before.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// The scratch folder and file reader the batch helpers use.
#include "../../datafiles/tavix_files.h"

#include "../../batch/ui/batch_ui_test.h"
#include "../../batch/ui/remote_job_test.h"
#include "acqview/ui/resolution_batch.h"
#include "batch/batch_state.h"
#include "batch/ui/batch_hd_commands.h"
#include "batch/ui/batch_petro_commands.h"
#include "batch/ui/petro_daemon.h"
#include "datafiles/datafiles_state.h"
#include "formula/formula_state.h"
#include "formula/ui/assignment_pass.h"
#include "formula_samples.h"
#include "panels/FormulaCalculator.h"
#include "panels/batch.h"
#include "panels/batchpetro.h"
#include "panels/dadereri.h"
#include "panels/hd.h"
#include "panels/petro.h"
#include "panels/ttb.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/calibration_panel.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/base/popup_responder.h"
#include "platform/base/text.h"
#include "platform/base/workers.h"
#include "platform/ui/menus.h"
#include "platform/ui/panel_registry.h"
#include "process/process_chain.h"
#include "run_samples.h"
#include "sample_data.h"
#include "sequence_samples.h"
#include "shell/process_menu.h"
#include "shell/settings_files.h"

namespace fs = std::filesystem;
using namespace batch_ui_test;

namespace {

// What the user sees or a later command reads, one "name=value" line each.
class UserView {
public:
    // Each call appends one line, so two views are equal only when they hold the same lines in the
    // same order; `user_view` must add them in a fixed order for the test's before-and-after
    // comparison to hold.
    std::vector<std::string> lines;

    // A name may be added more than once, as each calibration row is, and every copy is kept in
    // order.
    void add(const std::string& name, const std::string& value)
    {
        lines.push_back(name + "=" + value);
    }
    // Numbers are written with "%.10g", so 195.0 becomes "195" and 0.05 becomes "0.05", and a
    // change below ten significant digits does not show.
    void add(const std::string& name, double value) { add(name, c_sprintf("%.10g", value)); }
    // `loaded` is asked first, so a handle with no panel reads "none" and its visibility is never
    // asked; otherwise the panel is "shown" or "hidden".
    void panel(const std::string& name, int handle)
    {
        add(name, !loaded(handle) ? "none" : panel_visible(handle) ? "shown" : "hidden");
    }
    // A panel that is not loaded adds no control lines at all; its "none" from `panel` already
    // records that. Each control is keyed by its numeric id after the panel name.
    void values(const std::string& name, int handle, std::initializer_list<int> controls)
    {
        if (!loaded(handle))
            return;
        for (const int c : controls)
            add(name + "." + std::to_string(c), ctrl_double(handle, c));
    }
    // A list's items with their checks, as a count and a digest of the text.
    void list(const std::string& name, int handle, int control)
    {
        // The same holds here: an unloaded list adds neither a count nor a digest.
        if (!loaded(handle))
            return;
        int n = 0;
        get_num_list_items(handle, control, n);
        std::string text;
        for (int i = 0; i < n; ++i) {
            std::string label;
            int on = 0;
            get_list_label(handle, control, i, label);
            is_list_item_checked(handle, control, i, on);
            // A checked item gets "[x]" after its label, so checking another peak changes the
            // digest even when every label stays the same.
            text += label + (on ? "[x]\n" : "\n");
        }
        add(name + " items", n);
        // The digest is `std::hash` of the joined text; both views are taken in the same run of
        // the test, so equal lists give equal digests.
        add(name + " text", std::to_string(std::hash<std::string>{}(text)));
    }
};

// Reads the settings, the spectra and the panels that the user's work touches, without changing
// any of them, so it can be taken before and after each run.
UserView user_view()
{
    UserView v;
    // All the processing settings go on one line; a change to any one of them makes the whole line
    // differ.
    const ProcessSettings& p = process_settings;
    v.add("process", c_sprintf("%d %d %d %d %d", p.truncations, p.apodization, p.zero_fills,
                               p.transform_mode, p.process_option));
    const PeakSearchSettings& s = search_settings;
    v.add("search",
          c_sprintf("%.6f %.6f %g %g %g %d %g %g %g %d %d %d", s.search_low_mz, s.search_high_mz,
                    s.min_peak_width, s.peak_threshold, s.noise_threshold, s.relative_thresholds,
                    s.sn_threshold, s.noise_factor, s.noise_window, s.sn_mode, s.whole_range_noise,
                    s.mz_decimals));
    v.add("autocal limit",
          c_sprintf("%g %d", shell_settings.autocal_error_limit, shell_settings.autocal_units));
    v.add("petroleum mode", c_sprintf("%d %d", petro_mode, ctrl_int(parent_panel, PARENT_PETRO)));
    // The spectrum in front is named by its path, or "none" when the active slot holds no record.
    v.add("current", record_in_use(active_panel) ? panels[active_panel].spectrum.path : "none");
    std::string open;
    // Open spectra are joined with ";" in slot order, so a spectrum a run leaves open or closes,
    // or a spectrum moved to another slot, changes the line.
    for (int i = 0; i < kSpectrumSlots; ++i)
        if (record_in_use(i))
            open += panels[i].spectrum.path + ";";
    v.add("open spectra", open);

    v.panel("Peaks Found", peaklist2_panel);
    v.list("Peaks Found", peaklist2_panel, PEAKLIST2_NUMBER);
    // Records which spectrum the Peaks Found list belongs to, as well as what it shows.
    v.add("peak list of", peak_list_source.path);

    // Each calibration row becomes its own "calibrant" line, and the fit's terms are read only
    // when the panel is loaded.
    const int cal = registered_panel("dadereri.uir", CALIBRATE);
    v.panel("Calibrate", cal);
    if (loaded(cal)) {
        for (const CalibrantRow& r : read_calibration_table(cal))
            v.add("calibrant", c_sprintf("%d %.6f %.6f", r.peak_number, r.theoretical, r.measured));
        v.values("Calibrate", cal,
                 {CALIBRATE_ATERM, CALIBRATE_BTERM, CALIBRATE_RMS, CALIBRATE_POINTS});
    }
    const int analyze = registered_panel("dadereri.uir", ANALYZE);
    v.panel("Find Peak Options", analyze);
    v.values("Find Peak Options", analyze,
             {ANALYZE_FPSTART, ANALYZE_FPEND, ANALYZE_FPRELTHRESD, ANALYZE_FPNOISETHRESD,
              ANALYZE_SNRATIO, ANALYZE_SHOULTHRESD, ANALYZE_FPRELATIVE});
    const int process = registered_panel("dadereri.uir", PROCESS);
    v.panel("Process Options", process);
    v.values("Process Options", process, {PROCESS_AUTO_PROCESS, PROCESS_ZEROFILL});

    v.panel("Kendrick Peaks Found", kendrick_list_panel);
    v.list("Kendrick Peaks Found", kendrick_list_panel, KENDRICK_NUMBER);
    v.panel("Petro Panels", petro_panel);
    v.values("Petro Panels", petro_panel, {PETRO_PERCENT});
    v.panel("Formula Calculator", molecal_panel);
    v.values("Formula Calculator", molecal_panel,
             {MOLECAL_O_MAX, MOLECAL_TOPDOWN, MOLECAL_MASS_ACCURACY});
    // Assigned Kendrick records are counted over both the odd and the even list, beside their
    // sizes, so formulas lost or added by a run show here.
    int assigned = 0;
    for (const KendrickList* list : {&odd_kendrick, &even_kendrick})
        for (const KendrickRecord& r : list->array)
            assigned += r.assigned > 0 ? 1 : 0;
    v.add("Kendrick", c_sprintf("%d %d %d", Odd_count, Even_count, assigned));
    return v;
}

class UserWork : public WiredProgramTest {
protected:
    // The program's shared state is reset first, so globals left by an earlier test cannot reach
    // this one's view.
    void SetUp() override
    {
        reset_program_state();
        console_clear();
        ASSERT_TRUE(write_run_samples(dir.path()));
        ASSERT_TRUE(write_sequence_samples(dir.path()));
        ASSERT_TRUE(write_formula_samples(fs::path(dir.path()) / "formula"));
        parent_panel = load_panel(0, "dadereri.uir", PARENT);
        ASSERT_GT(parent_panel, 0);
        parent_menubar = get_panel_menu_bar(parent_panel);
        display_panel(parent_panel);
        // The site: the daemon's lines of the samples, packed scans read with our archiver.
        const std::string site = file("site");
        fs::create_directories(site);
        // The site's dadereri.ini holds the sample's daemon lines plus PETROINTERVAL=0.05;
        // `ReadINI` must find it before any run that starts the daemon.
        std::ofstream(site + "/dadereri.ini", std::ios::binary)
            << read_all(file("remote/dadereri-lines.txt")) << "PETROINTERVAL=0.05\n";
        ASSERT_TRUE(ReadINI(shell_settings, site).found);
        // The archiver flag and `temp_dir` point packed scans at the `unpacked` scratch folder;
        // TearDown clears both, so the next test starts without them.
        winzip_on = 1;
        temp_dir = unpacked.path();
        fs::create_directories(file("petro"));
        // The crude is copied out of Petro Incoming before any run, because the daemon empties
        // that folder, and the petroleum batch reads this copy whatever order the runs come in.
        fs::copy_file(file("remote/root/Petro Incoming/lab/crude.dat"), file("petro/crude.dat"));
    }
    void TearDown() override
    {
        // A test that failed with the daemon still running stops it through its own Exit callback
        // before the panels are discarded.
        if (petro_daemon_running())
            ExitDaemon_callback(pdaemon_panel, PDAEMON_EXIT, EVENT_COMMIT, nullptr, 0, 0);
        discard_pdravo_panel();
        close_all_spectra();
        winzip_on = 0;
        temp_dir.clear();
        discard_panel(parent_panel);
        parent_panel = 0;
    }
    std::string file(const std::string& name) const { return dir.file(name); }

    // Runs the menu item's callback as if the user had chosen it from the main window's bar.
    void menu(int item) { call_menu_callback(parent_menubar, item, parent_panel); }

    // README step 6 as far as the formulas.
    void users_work()
    {
        dom = open_spectrum_path(tavix_opener(), file("formula/dom.dat"), parent_panel);
        ASSERT_GE(dom, 0);
        ASSERT_EQ(process_current_spectrum(), 0);
        const int analyze = panel_handle("dadereri.uir", ANALYZE);
        set_ctrl_val(analyze, ANALYZE_FPSTART, 195.0);
        set_ctrl_val(analyze, ANALYZE_FPEND, 605.0);
        find_peaks_command();
        ASSERT_GT(peaklist2_panel, 0) << popups.last().text;
        // The first two peaks of the list are checked, and Calibrate puts them in the calibration
        // table.
        check_list_item(peaklist2_panel, PEAKLIST2_NUMBER, 0, 1);
        check_list_item(peaklist2_panel, PEAKLIST2_NUMBER, 1, 1);
        ui_test_click(peaklist2_panel, PEAKLIST2_CALIBRATE);
        // Clicking the button turns petroleum mode on; the assertion makes sure the click did not
        // leave it off.
        ui_test_click(parent_panel, PARENT_PETRO);
        ASSERT_EQ(ctrl_int(parent_panel, PARENT_PETRO), 1);
        ui_test_click(peaklist2_panel, PEAKLIST2_KENDRICK);
        ASSERT_GT(petro_panel, 0);
        ui_test_click(petro_panel, PETRO_FORMLA_CALCULATOR);
        ASSERT_GT(molecal_panel, 0);
        set_ctrl_val(molecal_panel, MOLECAL_O_MAX, 10);
        set_ctrl_val(molecal_panel, MOLECAL_TOPDOWN, 1);
        ui_test_click(molecal_panel, MOLECAL_CALC_FORM);
        // A second spectrum, opened last, and dom.dat in front again: what a run closes of its
        // own must not leave the last one opened in front.
        ASSERT_GE(open_spectrum_path(tavix_opener(), file("batch/run_03.dat"), parent_panel), 0);
        // dom.dat is brought back to front after run_03.dat, so a run that restores "the last one
        // opened" instead of the user's front spectrum changes "current".
        set_active_entry(dom);
    }

    // README step 8, Auto Calibrate ticked; `during` acts once the run reports `line`.
    void readme_batch(const std::string& line = {}, const std::function<void()>& during = {})
    {
        std::vector<std::string> files;
        for (int k = 1; k <= sample_batch_files; ++k)
            files.push_back(file("batch/" + sample_batch_name(k)));
        popups.files(files);
        menu(PARENTMENU_FILE_BATCH_TAVIX);
        ASSERT_GT(batch_panel, 0);
        set_ctrl_val(batch_panel, BATCH_FPSTART, 150.0);
        set_ctrl_val(batch_panel, BATCH_FPEND, 900.0);
        ui_test_click(batch_panel, BATCH_FPRELATIVE);
        set_ctrl_val(batch_panel, BATCH_ZEROFILL, 3);
        set_ctrl_val(batch_panel, BATCH_AUTOCAL, 1);
        popups.file(file("batch/calibrant.ref"));
        // A missing `during` becomes a no-op, so `OnConsoleLine` always holds something it can
        // call.
        const std::function<void()> action = during ? during : std::function<void()>([] {});
        // With no line given, a one-character control string is watched for instead, and
        // `act.done()` is checked only when `during` was given.
        OnConsoleLine act(line.empty() ? "\x01" : line, action);
        ui_test_click(batch_panel, BATCH_OK);
        // The click returns only after the whole batch, so the last popup must already be its end
        // message.
        ASSERT_EQ(popups.last().title, "Batch Finished") << popups.last().text;
        if (during)
            EXPECT_TRUE(act.done());
    }

    void petro_batch()
    {
        menu(PARENTMENU_FILE_BATCH_PETRO);
        ASSERT_GT(batchpetro_panel, 0);
        set_ctrl_val(batchpetro_panel, BATCHPETRO_AUTOCAL, 1);
        // The callback is called by hand after the value is set, so the panel reacts to Auto
        // Calibrate as it would to the user's commit.
        AutocalPetro_Callback(batchpetro_panel, BATCHPETRO_AUTOCAL, EVENT_COMMIT, nullptr, 0, 0);
        // The crude's own ions as the reference list, chosen as the user's file.
        const std::vector<SampleRemoteIon> ions = sample_remote_ions();
        // The reference file has a comment line, then one m/z per line with six decimals and CRLF
        // endings.
        std::string refs = "; crude\r\n";
        for (const SampleRemoteIon& ion : ions)
            refs += c_sprintf("%.6f\r\n", ion.mz);
        std::ofstream(file("petro/crude.ref"), std::ios::binary) << refs;
        set_ctrl_val(batchpetro_panel, BATCHPETRO_USER, 1);
        set_ctrl_val(batchpetro_panel, BATCHPETRO_CALFILENAME, file("petro/crude.ref"));
        // The search runs from 1 below the first ion to 1 above the last: ions at 300.5 and 700.2
        // would give 299.5 to 701.2.
        set_ctrl_val(batchpetro_panel, BATCHPETRO_FPSTART, ions.front().mz - 1);
        set_ctrl_val(batchpetro_panel, BATCHPETRO_FPEND, ions.back().mz + 1);
        popups.files({file("petro/crude.dat")});
        ui_test_click(batchpetro_panel, BATCHPETRO_OK);
        ASSERT_EQ(popups.last().title, "Batch Finished") << popups.last().text;
    }

    void hd_batch()
    {
        menu(PARENTMENU_FILE_BATCH_HD);
        const int hd = panel_handle("hd.uir", BATCH_HD);
        ASSERT_GT(hd, 0);
        set_ctrl_val(hd, BATCH_HD_SCANTABLE, 0);
        set_ctrl_val(hd, BATCH_HD_PICK, 1);
        set_ctrl_val(hd, BATCH_HD_SELECTED, 0);
        set_ctrl_val(hd, BATCH_HD_AUTOSAVE, 0);
        // The folder popup answers Load with hd/tree.
        popups.dir(file("hd/tree"));
        ui_test_click(hd, BATCH_HD_LOAD);
        set_ctrl_val(hd, BATCH_HD_MIN_MZ, 430.0);
        set_ctrl_val(hd, BATCH_HD_MAX_MZ, 440.0);
        ui_test_click(hd, BATCH_HD_OK);
        ASSERT_EQ(popups.last().title, "HDX Batch") << popups.last().text;
        // The panel is hidden when the batch is done, so it does not stay on screen for the
        // following runs.
        hide_panel(hd);
    }

    void resolution_batch()
    {
        const int ttb = ttb_batch_panel_handle();
        ASSERT_GT(ttb, 0);
        fs::create_directories(file("ttb"));
        set_ctrl_val(ttb, TTBBATCH_FOLDER, file("ttb"));
        set_ctrl_val(ttb, TTBBATCH_QUIET, 1);
        set_ctrl_val(ttb, TTBBATCH_CLOSEEACH, 1);
        // The Go callback is called directly with a commit event; the test then only checks that
        // the expected output file was written.
        GoBatchTTB_callback(ttb, TTBBATCH_GO, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_TRUE(fs::exists(file("ttb/9T_damp50_Magnitude_256KP_space06_charge1_ratio02/"
                                    "finaloutput.csv")))
            << console_text();
        hide_panel(ttb);
    }

    // README step 9, then Exit Daemon.
    void daemon()
    {
        menu(PARENTMENU_PHASESEEK_PETRODAEMON);
        ASSERT_TRUE(petro_daemon_running());
        const fs::path incoming = file("remote/root/Petro Incoming/lab");
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        // Events are processed in 50 ms steps until the input folder is empty, for at most 10
        // minutes.
        while (!sorted_entries(incoming).empty() && std::chrono::steady_clock::now() < give_up)
            ui_test_process(50);
        ASSERT_TRUE(sorted_entries(incoming).empty()) << console_text();
        // The daemon gets another 200 ms of events after its input empties, before Exit is
        // clicked.
        ui_test_process(200);
        ui_test_click(pdaemon_panel, PDAEMON_EXIT);
        ui_test_process(20);
        ASSERT_FALSE(petro_daemon_running());
    }

    void daemon_inside_batch()
    {
        // `during` fires when the console shows "No Data Marker Found", while the batch is still
        // running, and the daemon is asked to start then; `refused` records that it did not.
        bool refused = false;
        readme_batch("No Data Marker Found", [&] {
            menu(PARENTMENU_PHASESEEK_PETRODAEMON);
            refused = !petro_daemon_running();
        });
        EXPECT_TRUE(refused);
        EXPECT_TRUE(console_has("Busy: ")) << console_text();
        EXPECT_FALSE(petro_daemon_running());
    }

    // Another spectrum of the user's, its Peaks Found the one in front.
    void open_other()
    {
        other = open_spectrum_path(tavix_opener(), file("batch/run_02.dat"), parent_panel);
        ASSERT_GE(other, 0);
        ASSERT_EQ(process_current_spectrum(), 0);
        find_peaks_command();
        ASSERT_GT(peaklist2_panel, 0);
    }
    void close_other()
    {
        // The spectrum is made active first, because File > Close acts on the one in front.
        set_active_entry(other);
        menu(PARENTMENU_FILE_CLOSE);
    }

    // One scratch folder holds the samples and outputs, the other is `temp_dir` for unpacked
    // scans.
    ScratchDir dir, unpacked;
    PopupResponder popups;
    // Both stay -1 until their spectrum is opened.
    int dom = -1, other = -1;
};

// Calibrate's panel, Find Peaks' list and Calculate Formula's result on dom.dat.
struct NextCommands {
    std::vector<std::string> calibrate, peaks;
    std::string formulas;
};

}  // namespace

TEST_F(UserWork, EveryRunLeavesItAsItFoundIt)
{
    users_work();
    ASSERT_FALSE(HasFatalFailure());
    // The snapshot is taken once, after the user's work, and every run below is compared with this
    // same snapshot.
    const std::vector<std::string> before = user_view().lines;

    struct Run {
        const char* name;
        std::function<void()> run;
    };
    const Run runs[] = {
        {"README step 8 with Auto Calibrate", [&] { readme_batch(); }},
        {"petroleum batch with Auto Calibrate", [&] { petro_batch(); }},
        {"H/D batch", [&] { hd_batch(); }},
        {"resolution test", [&] { resolution_batch(); }},
        {"daemon over the sample root", [&] { daemon(); }},
        {"daemon started inside a batch", [&] { daemon_inside_batch(); }},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        popups.clear_log();
        r.run();
        // A fatal failure in one run ends the loop, so later runs never start on a broken state.
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(user_view().lines, before);
    }

    // A spectrum the user closes during a batch takes its Peaks Found with it, as a close
    // without a batch does.
    {
        SCOPED_TRACE("spectrum closed during a batch");
        open_other();
        close_other();
        // The expected view is made by opening and closing the other spectrum without a batch, so
        // the close during the batch must leave exactly that.
        const std::vector<std::string> closed = user_view().lines;
        open_other();
        readme_batch("No Data Marker Found", [&] { close_other(); });
        EXPECT_FALSE(record_in_use(other));
        EXPECT_EQ(user_view().lines, closed);
    }
}

// The user's next Calibrate, Find Peaks and Calculate Formula after the runs give what they
// give in a program where no run went by.
TEST_F(UserWork, TheNextCommandsGiveWhatAFreshProgramGives)
{
    users_work();
    ASSERT_FALSE(HasFatalFailure());
    // Runs Calibrate, Find Peaks and Calculate Formula on dom.dat and records the calibration
    // rows, the A term to four decimals, each peak's m/z and the formula fit.
    const auto next = [&] {
        NextCommands n;
        set_active_entry(dom);
        menu(PARENTMENU_ANALYZE_CALIBRATE);
        const int cal = registered_panel("dadereri.uir", CALIBRATE);
        for (const CalibrantRow& r : read_calibration_table(cal))
            n.calibrate.push_back(
                c_sprintf("%d %.6f %.6f", r.peak_number, r.theoretical, r.measured));
        n.calibrate.push_back(c_sprintf("%.4f", ctrl_double(cal, CALIBRATE_ATERM)));
        find_peaks_command();
        for (const PeakRecord& p : panels[dom].spectrum.peaks)
            n.peaks.push_back(c_sprintf("%.6f", p.mz));
        ui_test_click(molecal_panel, MOLECAL_CALC_FORM);
        n.formulas = c_sprintf("%g %g", ctrl_double(kendrick_list_panel, KENDRICK_RMS),
                               ctrl_double(petro_panel, PETRO_PERCENT));
        return n;
    };
    // The "fresh" result is taken in this same program before any run, right after the user's
    // work.
    const NextCommands fresh = next();
    ASSERT_FALSE(fresh.peaks.empty());

    readme_batch();
    petro_batch();
    resolution_batch();
    daemon();
    ASSERT_FALSE(HasFatalFailure());
    // The same three commands after the four runs must give the same calibration rows, peaks and
    // formula fit.
    const NextCommands after = next();
    EXPECT_EQ(after.calibrate, fresh.calibrate);
    EXPECT_EQ(after.peaks, fresh.peaks);
    EXPECT_EQ(after.formulas, fresh.formulas);
}
