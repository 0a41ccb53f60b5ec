// The README's unattended steps on the sample files, run as a user runs them: the batch panel
// with its own defaults and the changes the README names, and the Petro Daemon on the sample
// root with the sample's dadereri.ini lines, taking its jobs on its own timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The scratch folder and file reader the batch helpers use.
#include "../../datafiles/tavix_files.h"

#include "../../batch/ui/batch_ui_test.h"
#include "../../batch/ui/remote_job_test.h"
#include "batch/batch_state.h"
#include "batch/batch_summaries.h"
#include "batch/ui/batch_run_commands.h"
#include "batch/ui/petro_daemon.h"
#include "panels/batch.h"
#include "panels/dadereri.h"
#include "panels/petro.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/menus.h"
#include "run_samples.h"
#include "sample_data.h"
#include "shell/settings_files.h"

namespace fs = std::filesystem;
using namespace batch_ui_test;

namespace {

class ReadmeRuns : public WiredProgramTest {
protected:
    void SetUp() override
    {
        reset_program_state();
        console_clear();
        ASSERT_TRUE(write_run_samples(dir.path()));
        parent_panel = load_panel(0, "dadereri.uir", PARENT);
        ASSERT_GT(parent_panel, 0);
        parent_menubar = get_panel_menu_bar(parent_panel);
        display_panel(parent_panel);
    }
    void TearDown() override
    {
        if (petro_daemon_running())
            ExitDaemon_callback(pdaemon_panel, PDAEMON_EXIT, EVENT_COMMIT, nullptr, 0, 0);
        discard_pdravo_panel();
        if (batch_panel > 0 && is_panel_handle(batch_panel))
            discard_panel(batch_panel);
        batch_panel = 0;
        close_all_spectra();
        discard_panel(parent_panel);
        parent_panel = 0;
    }
    std::string file(const std::string& name) const { return dir.file(name); }

    ScratchDir dir;
};

}  // namespace

// README step 8: File > Batch File Processing > Halvoran Files... with the ten transients; the
// search from 150 to 900, Absolute pressed to make it Relative, Zerofills 3, Auto Calibrate
// ticked, Process and the reference list. The end message names the damaged and the short file,
// and A_Term.csv holds every read file's fitted A: the full ones on the true law.
TEST_F(ReadmeRuns, TheBatchNamesTheShortAndTheDamagedFileAndCalibratesTheRest)
{
    PopupResponder popups;
    std::vector<std::string> files;
    for (int k = 1; k <= sample_batch_files; ++k)
        files.push_back(file("batch/" + sample_batch_name(k)));
    popups.files(files);
    call_menu_callback(parent_menubar, PARENTMENU_FILE_BATCH_TAVIX, parent_panel);
    ASSERT_GT(batch_panel, 0);
    set_ctrl_val(batch_panel, BATCH_FPSTART, 150.0);
    set_ctrl_val(batch_panel, BATCH_FPEND, 900.0);
    ui_test_click(batch_panel, BATCH_FPRELATIVE);
    EXPECT_EQ(ctrl_double(batch_panel, BATCH_FPTHRESD), 2.0);
    EXPECT_EQ(ctrl_double(batch_panel, BATCH_FPNOISETHRESD), 1.0);
    set_ctrl_val(batch_panel, BATCH_ZEROFILL, 3);
    set_ctrl_val(batch_panel, BATCH_AUTOCAL, 1);
    popups.clear_log();
    popups.file(file("batch/calibrant.ref"));
    ui_test_click(batch_panel, BATCH_OK);

    ASSERT_FALSE(popups.log().empty());
    const PopupLogEntry end = popups.last();
    EXPECT_EQ(end.title, "Batch Finished");
    EXPECT_EQ(end.text.rfind("Batch File Processing Finished.\n9 of 10 files done, 1 short, "
                             "1 failed.\n",
                             0),
              0u)
        << end.text;
    const std::string damaged = sample_batch_name(sample_batch_unreadable_file);
    const std::string short_one = sample_batch_name(sample_batch_short_file);
    EXPECT_NE(end.text.find(damaged + ": could not be read"), std::string::npos) << end.text;
    EXPECT_NE(end.text.find(short_one + ": cut short, " +
                            std::to_string(sample_batch_short_samples) + " of " +
                            std::to_string(sample_batch_points) + " samples"),
              std::string::npos)
        << end.text;
    EXPECT_TRUE(console_has("No Data Marker Found")) << console_text();

    // One row for each file read, its list beside it; the full files within 0.1 ppm of the
    // true A whatever their headers said, the short one within half a ppm.
    const std::vector<std::string> rows = lines_of(read_all(file("batch/A_Term.csv")));
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(sample_batch_files - 1))
        << read_all(file("batch/A_Term.csv"));
    for (int k = 1; k <= sample_batch_files; ++k) {
        const std::string name = sample_batch_name(k);
        SCOPED_TRACE(name);
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const std::string& r) {
            return r.find("/" + name + ", ") != std::string::npos;
        });
        if (k == sample_batch_unreadable_file) {
            EXPECT_EQ(row, rows.end());
            continue;
        }
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->find("not calibrated"), std::string::npos) << *row;
        const double a = std::strtod(row->c_str() + row->rfind(", ") + 2, nullptr);
        const double ppm = (a / sample_true_a - 1.0) * 1e6;
        EXPECT_LT(std::abs(ppm), k == sample_batch_short_file ? 0.5 : 0.1) << *row;
        const std::string list = name.substr(0, name.size() - 4) + "_dat.pks";
        EXPECT_FALSE(list_rows(file("batch/" + list)).empty()) << list;
    }
}

// README step 9: the three lines of remote/dadereri-lines.txt in dadereri.ini, read at start-up;
// Phase Seek > Petro Daemon; the daemon's timer takes both jobs of the user's input folder. The
// crude oil ends in Processed Petro with its list, picture and tables, the calibrant sent by
// mistake in Petro Failed with its report. Its looks come every 50 ms here instead of every 10 s.
TEST_F(ReadmeRuns, TheDaemonFilesBothJobsWhereTheReadmeSays)
{
    const std::string site = file("site");
    fs::create_directories(site);
    std::ofstream(site + "/dadereri.ini", std::ios::binary)
        << read_all(file("remote/dadereri-lines.txt")) << "PETROINTERVAL=0.05\n";
    PopupResponder popups;
    ASSERT_TRUE(ReadINI(shell_settings, site).found);
    EXPECT_EQ(shell_settings.petro_daemon, 1);
    call_menu_callback(parent_menubar, PARENTMENU_PHASESEEK_PETRODAEMON, parent_panel);
    ASSERT_TRUE(petro_daemon_running());

    const fs::path root = file("remote/root");
    const fs::path incoming = root / "Petro Incoming" / sample_remote_user;
    const fs::path processed = root / "Processed Petro" / sample_remote_user;
    const fs::path failed = root / "Petro Failed" / sample_remote_user;
    const std::string good = sample_remote_good_job, bad = sample_remote_failing_job;
    // Both jobs done: the input folder empty and the failed job's report written last.
    const auto done = [&] {
        return sorted_entries(incoming).empty() && fs::exists(failed / (bad + "_err0r.txt")) &&
               fs::exists(processed / (good + ".dat"));
    };
    // The event loop runs as the program's does; a hung daemon fails the test after 10 minutes.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (!done() && std::chrono::steady_clock::now() < give_up)
        ui_test_process(50);
    ASSERT_TRUE(done()) << console_text();
    EXPECT_TRUE(petro_daemon_running());

    EXPECT_EQ(sorted_entries(processed),
              (std::vector<std::string>{good + ".dat", good + ".jpg", good + ".pks", good + ".txt",
                                        good + "_preprocessed.csv", good + "_processed.csv"}));
    EXPECT_FALSE(list_rows((processed / (good + ".pks")).string()).empty());
    // Its formulas: a table of assigned rows, not only its header.
    EXPECT_GT(lines_of(read_all((processed / (good + "_processed.csv")).string())).size(), 10u);
    EXPECT_EQ(sorted_entries(failed), (std::vector<std::string>{bad + ".dat", bad + ".jpg",
                                                                bad + ".txt", bad + "_err0r.txt"}));
    EXPECT_EQ(read_all((failed / (bad + "_err0r.txt")).string()).rfind("Error Code = -2\r\n", 0),
              0u);
    // Unattended: nothing waited on a popup.
    EXPECT_TRUE(popups.log().empty()) << popups.last().text;

    // Exit Daemon brings the main window back.
    ui_test_click(pdaemon_panel, PDAEMON_EXIT);
    ui_test_process(20);
    EXPECT_FALSE(petro_daemon_running());
    EXPECT_TRUE(panel_visible(parent_panel));
}
