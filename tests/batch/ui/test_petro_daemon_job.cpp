// Petro Daemon end to end: two users' jobs taken by the timer's ticks and run through the whole
// pipeline on the petroleum transient. A magnitude job calibrates and leaves its picture, inputs,
// peak list and tables in its user's output folder; a job whose classes are all forbidden leaves
// its report in its user's fail folder.
#include "../../shell/spectrum_windows.h"
#include "../remote_job_fixture.h"
#include "app/wiring.h"
#include "batch/batch_state.h"
#include "batch/ui/petro_daemon.h"
#include "batch/ui/remote_job.h"
#include "datafiles/datafiles_state.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "panels/petro.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/base/console.h"
#include "platform/base/files.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"
#include "remote_job_test.h"
#include "shell/process_menu.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"
#include "tavix_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class PetroDaemonJobs : public WiredProgramTest {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("tavix_petro_daemon_jobs_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        reset_program_state();
        discard_pdravo_panel();
        petro_daemon_hooks() = {};
        parent_panel = load_panel(0, "dadereri.uir", PARENT);
        shell_settings.petro_root = (dir / "root").string();
        shell_settings.petro_users = "ana,ben";
        shell_settings.petro_interval = 3600;
        shell_settings.autocal_error_limit = 5.0;
        console_clear();
    }
    void TearDown() override
    {
        if (petro_daemon_running())
            ExitDaemon_callback(pdaemon_panel, PDAEMON_EXIT, EVENT_COMMIT, nullptr, 0, 0);
        discard_pdravo_panel();
        discard_panel(parent_panel);
        parent_panel = 0;
        fs::remove_all(dir);
    }
    // The petroleum transient, its file's A 3 ppm off, and the job file beside it.
    void job(const std::string& user, const std::string& params)
    {
        const fs::path in = dir / "root" / "Petro Incoming" / user;
        fs::create_directories(in);
        ASSERT_TRUE(write_remote_job_file((in / "job.dat").string(), 3.0));
        std::ofstream(in / "job.txt", std::ios::binary) << params;
    }
    void tick()
    {
        CheckForPetroJobs(pdaemon_panel, PDAEMON_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0);
    }

    fs::path dir;
};

TEST_F(PetroDaemonJobs, TwoUsersJobsEndInTheirFolders)
{
    // Magnitude jobs with the full window a lab takes for them: without side lobes the search
    // has only the ions to walk through.
    const std::string common = "Analysis Mode=1\r\nApodization=2\r\nZero Fills=0\r\n"
                               "Truncations=0\r\nRemove DC Offset=0\r\n1H Minimum%=1\r\n"
                               "14N Maximum%=1\r\n16O Maximum%=2\r\nAuto Calibration=5\r\n";
    // The class filter judges the assignment of the first.
    job("ana", common + "Recal HC=1\r\nClass Filter=1\r\n");
    // O3 to O16 have no key and are off by default: every class of the second is forbidden.
    job("ben", common + "Recal HC=0\r\nRecal S1=0\r\nRecal N1=0\r\nRecal O1=0\r\nRecal O2=0\r\n");
    fs::last_write_time(dir / "root" / "Petro Incoming" / "ben" / "job.dat",
                        fs::file_time_type::clock::now() + std::chrono::seconds(5));
    ASSERT_EQ(RunPetroDaemon(), 0);
    // Each job's files are opened once: the job file by the daemon, whose reading the job moves.
    std::map<std::string, int> opened;
    user_file_open_hook() = [&opened](int, const std::string& name) {
        ++opened[path_file_name(name)];
    };

    tick();
    tick();  // ana's job, the older one
    const double minutes = ctrl_double(pdaemon_panel, PDAEMON_TIMER2);
    EXPECT_GT(minutes, 0);
    tick();  // ben's
    EXPECT_EQ(ctrl_double(pdaemon_panel, PDAEMON_TIMER2), minutes);

    const fs::path root = dir / "root";
    EXPECT_EQ(sorted_entries(root / "Processed Petro" / "ana"),
              (std::vector<std::string>{"job.dat", "job.jpg", "job.pks", "job.txt",
                                        "job_preprocessed.csv", "job_processed.csv"}));
    EXPECT_EQ(sorted_entries(root / "Petro Failed" / "ben"),
              (std::vector<std::string>{"job.dat", "job.jpg", "job.txt", "job_err0r.txt"}));
    std::ifstream report(root / "Petro Failed" / "ben" / "job_err0r.txt");
    std::stringstream text;
    text << report.rdbuf();
    EXPECT_EQ(text.str(), "Error Code = -2\r\nNo Suitable Calibration Class was found.\r\n");
    EXPECT_TRUE(sorted_entries(root / "Petro Incoming" / "ana").empty());
    EXPECT_TRUE(sorted_entries(root / "Petro Incoming" / "ben").empty());
    EXPECT_TRUE(sorted_entries(root / "Processed Petro" / "ben").empty());
    EXPECT_TRUE(petro_daemon_running());
    user_file_open_hook() = {};
    EXPECT_EQ(opened, (std::map<std::string, int>{{"job.dat", 2}, {"job.txt", 2}}));
}

// The daemon leaves the user's work as it found it: after a job and Exit Daemon, Find Peaks on
// the user's spectrum searches with the user's settings and lists what it listed before (no
// peak with S/N under 0), petroleum mode is off again, the peak-search panel the job showed is
// gone with the job's values, and the user's Peaks Found window is back.
TEST_F(PetroDaemonJobs, ExitDaemonLeavesTheUsersSettingsAsTheyWere)
{
    const std::string mine = (dir / "mine.dat").string();
    fs::create_directories(dir);
    ASSERT_TRUE(write_remote_job_file(mine, 0.0));
    PopupResponder popups;
    const int entry = open_spectrum_path(tavix_opener(), mine, parent_panel);
    ASSERT_GE(entry, 0) << popups.last().text;
    process_current_spectrum();
    ASSERT_EQ(panels[entry].spectrum.domain, domain_frequency_mz) << popups.last().text;
    // The user's search: 200 to 800 on the peak-search panel, relative thresholds.
    const int analyze = panel_handle("dadereri.uir", ANALYZE);
    set_ctrl_val(analyze, ANALYZE_FPSTART, 200.0);
    set_ctrl_val(analyze, ANALYZE_FPEND, 800.0);
    PeakSearchSettings& s = search_settings;
    s.relative_thresholds = 1;
    s.peak_threshold = 20;
    s.noise_threshold = 5;
    s.sn_mode = 0;
    find_peaks_command();
    const PeakSearchSettings user = s;
    ASSERT_EQ(user.search_low_mz, 200.0);
    std::vector<double> before;
    for (const PeakRecord& p : panels[entry].spectrum.peaks)
        before.push_back(p.mz);
    ASSERT_FALSE(before.empty()) << popups.last().text;
    const int list = peaklist2_panel;
    hide_panel(analyze);

    job("ana", "Analysis Mode=1\r\nApodization=2\r\nZero Fills=0\r\nTruncations=0\r\n"
               "Remove DC Offset=0\r\n1H Minimum%=1\r\n14N Maximum%=1\r\n16O Maximum%=2\r\n"
               "Auto Calibration=5\r\nRecal HC=1\r\n");
    ASSERT_EQ(RunPetroDaemon(), 0);
    tick();
    tick();
    ASSERT_EQ(sorted_entries(dir / "root" / "Petro Incoming" / "ana"), std::vector<std::string>{});
    ExitDaemon_callback(pdaemon_panel, PDAEMON_EXIT, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_FALSE(petro_daemon_running());

    EXPECT_EQ(s.search_low_mz, user.search_low_mz);
    EXPECT_EQ(s.search_high_mz, user.search_high_mz);
    EXPECT_EQ(s.relative_thresholds, user.relative_thresholds);
    EXPECT_EQ(s.peak_threshold, user.peak_threshold);
    EXPECT_EQ(s.noise_threshold, user.noise_threshold);
    EXPECT_EQ(s.sn_mode, user.sn_mode);
    EXPECT_EQ(petro_mode, 0);
    EXPECT_EQ(ctrl_int(parent_panel, PARENT_PETRO), 0);
    int shown = 1;
    get_panel_attr(analyze, ATTR_VISIBLE, shown);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(ctrl_double(analyze, ANALYZE_FPSTART), 200.0);
    EXPECT_EQ(ctrl_double(analyze, ANALYZE_FPEND), 800.0);
    EXPECT_EQ(peaklist2_panel, list);
    get_panel_attr(list, ATTR_VISIBLE, shown);
    EXPECT_EQ(shown, 1);

    ASSERT_TRUE(record_in_use(entry));
    set_active_entry(entry);
    find_peaks_command();
    std::vector<double> after;
    for (const PeakRecord& p : panels[entry].spectrum.peaks) {
        after.push_back(p.mz);
        EXPECT_GE(p.sn, 0.0) << p.mz;
    }
    EXPECT_EQ(after, before);
    close_all_spectra();
}

}  // namespace
