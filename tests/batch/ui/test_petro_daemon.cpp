// Petro Daemon: its start and exit, one job through ProcessDaemon (settings restored from the
// job file, folders, bypass, timing), the scan of the input folders on the timer, the class
// filter's switches and test button, and the menu item behind PETRODAEMON=ON. The pipeline is a
// stand-in here that records what it was given.
#include "batch/ui/petro_daemon.h"

#include "app/wiring.h"
#include "batch/batch_state.h"
#include "batch/remote_job_files.h"
#include "batch/ui/remote_job.h"
#include "datafiles/datafiles_state.h"
#include "formula/ui/assignment_pass.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "panels/petro.h"
#include "panels/remote.h"
#include "planted_files.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/base/workers.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "scratch_test.h"
#include "shell/main_menu.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "tavix_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int attr(int panel, int attribute)
{
    int v = -1;
    get_panel_attr(panel, attribute, v);
    return v;
}

int ctrl_attr(int panel, int control, int attribute)
{
    int v = -1;
    get_ctrl_attr(panel, control, attribute, v);
    return v;
}

int ring_index(int panel, int control)
{
    int index = -1;
    get_ctrl_index(panel, control, index);
    return index;
}

bool console_has(const std::string& needle)
{
    for (const std::string& line : console_lines())
        if (line.find(needle) != std::string::npos)
            return true;
    return false;
}

// What the stand-in pipeline saw of one job.
struct JobSeen {
    std::string data_path;
    int bypass = -1;
    std::string filename;
    int mode = -1;  // MODE's entry
    int nmax = -1;
    int killdaemon = -1;
    std::string user;
};

class PetroDaemon : public ScratchTest {
protected:
    PetroDaemon() : ScratchTest("batch_ui") {}
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_batch();
    }
    void SetUp() override
    {
        ScratchTest::SetUp();
        console_clear();
        hooks = {};
        hooks.retry_delay = 0;
        hooks.run_job = [this](const std::string& data, const std::string&, int, int bypass) {
            const int p = pdravo_panel;
            JobSeen s;
            s.data_path = data;
            s.bypass = bypass;
            s.filename = ctrl_string(p, PDRAVO_FILENAME);
            s.mode = ring_index(p, PDRAVO_MODE);
            s.nmax = ctrl_int(p, PDRAVO_NMAX);
            s.killdaemon = ctrl_int(p, PDRAVO_KILLDAEMON);
            int u = ring_index(p, PDRAVO_USER);
            if (u >= 0)
                get_list_label(p, PDRAVO_USER, u, s.user);
            seen.push_back(s);
            if (during_job)
                during_job();
            now += job_seconds;
            return job_result;
        };
        hooks.clock = [this] { return now; };
        hooks.state_folder = folder + "/state";
        petro_daemon_hooks() = hooks;
        parent_panel = load_panel(0, "dadereri.uir", PARENT);
        display_panel(parent_panel);
        shell_settings.petro_root = folder;
        shell_settings.petro_users = " ann, bob ";
        shell_settings.petro_interval = 3600;  // the tests tick by hand
    }
    void TearDown() override
    {
        if (petro_daemon_running())
            ExitDaemon_callback(pdaemon_panel, PDAEMON_EXIT, EVENT_COMMIT, nullptr, 0, 0);
        discard_pdravo_panel();
        discard_panel(parent_panel);
        parent_panel = 0;
        petro_daemon_hooks() = {};
        ScratchTest::TearDown();
    }
    std::string input(const std::string& user, const std::string& name, const std::string& text)
    {
        fs::create_directories(dir / "Petro Incoming" / user);
        const fs::path p = dir / "Petro Incoming" / user / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    void tick()
    {
        CheckForPetroJobs(pdaemon_panel, PDAEMON_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0);
    }

    PetroDaemonHooks hooks;
    std::vector<JobSeen> seen;
    std::function<void()> during_job;
    double now = 100;
    double job_seconds = 90;
    int job_result = 0;
};

TEST_F(PetroDaemon, StartsOnlyWithItsSiteAndExitsToTheMainWindow)
{
    {
        PopupResponder popups;
        shell_settings.petro_root.clear();
        EXPECT_EQ(RunPetroDaemon(), -1);
        EXPECT_EQ(popups.count("PETROROOT"), 1);
        shell_settings.petro_root = folder;
        shell_settings.petro_users = " , ";
        EXPECT_EQ(RunPetroDaemon(), -1);
        EXPECT_EQ(popups.count("PETROUSERS"), 1);
        shell_settings.petro_users = "ann,../bob";
        EXPECT_EQ(RunPetroDaemon(), -1);
        EXPECT_EQ(popups.count("\"../bob\""), 1);
        EXPECT_FALSE(petro_daemon_running());
        EXPECT_EQ(attr(parent_panel, ATTR_VISIBLE), 1);
    }

    shell_settings.petro_users = " ann, bob ";
    shell_settings.petro_output = "Done";
    ASSERT_EQ(RunPetroDaemon(), 0);
    ASSERT_TRUE(petro_daemon_running());
    EXPECT_EQ(attr(pdaemon_panel, ATTR_VISIBLE), 1);
    EXPECT_EQ(attr(pdaemon_panel, ATTR_TOP), 100);
    EXPECT_EQ(attr(pdaemon_panel, ATTR_LEFT), 100);
    EXPECT_EQ(attr(parent_panel, ATTR_VISIBLE), 0);
    EXPECT_EQ(ctrl_attr(pdaemon_panel, PDAEMON_TIMER, ATTR_ENABLED), 1);
    double interval = 0;
    get_ctrl_attr(pdaemon_panel, PDAEMON_TIMER, ATTR_INTERVAL, interval);
    EXPECT_EQ(interval, 3600);
    // The job panel is loaded, hidden, with the site's folders and users.
    ASSERT_GT(pdravo_panel, 0);
    EXPECT_EQ(attr(pdravo_panel, ATTR_VISIBLE), 0);
    EXPECT_EQ(ctrl_string(pdravo_panel, PDRAVO_LOCALDR), folder);
    EXPECT_EQ(ctrl_string(pdravo_panel, PDRAVO_OUTPUTDIR), "Done");
    EXPECT_EQ(ctrl_string(pdravo_panel, PDRAVO_INPUTDIR), "Petro Incoming");
    int users = 0;
    get_num_list_items(pdravo_panel, PDRAVO_USER, users);
    EXPECT_EQ(users, 2);
    ui_test_click(pdaemon_panel, PDAEMON_VIEW);
    EXPECT_EQ(attr(pdravo_panel, ATTR_VISIBLE), 1);
    ui_test_click(pdravo_panel, PDRAVO_EXIT);
    EXPECT_EQ(attr(pdravo_panel, ATTR_VISIBLE), 0);

    // The close box ends the daemon like its Exit button.
    const int daemon = pdaemon_panel;
    ui_test_close_panel(daemon);
    ui_test_process(20);
    EXPECT_FALSE(petro_daemon_running());
    EXPECT_FALSE(is_panel_handle(daemon));
    EXPECT_EQ(pdravo_panel, 0);
    EXPECT_EQ(attr(parent_panel, ATTR_VISIBLE), 1);
}

TEST_F(PetroDaemon, AJobRunsOnItsFileOverTheDefaults)
{
    ASSERT_EQ(RunPetroDaemon(), 0);
    // Left over from an earlier job or a user's change: the defaults come back first.
    set_ctrl_val(pdravo_panel, PDRAVO_NMAX, 9);
    set_ctrl_val(pdravo_panel, PDRAVO_KILLDAEMON, 1);
    set_ctrl_index(pdravo_panel, PDRAVO_USER, 1);
    const std::string txt =
        input("bob", "sample01.txt", "Analysis Mode=1\r\n  14N Maximum%=3\r\nAnalysis Mode=7\r\n");
    const std::string dat = input("bob", "sample01.dat", "data");

    EXPECT_EQ(ProcessDaemon("sample01.dat", txt, dat, 0, "", 0, 0), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].data_path, dat);
    EXPECT_EQ(seen[0].bypass, 0);
    EXPECT_EQ(seen[0].filename, "sample01.dat");
    EXPECT_EQ(seen[0].mode, 1);  // magnitude; the out-of-range line is ignored
    EXPECT_EQ(seen[0].nmax, 3);
    EXPECT_EQ(seen[0].killdaemon, 0);
    EXPECT_EQ(seen[0].user, "bob");
    EXPECT_TRUE(console_has("Job file line 3 ignored"));
    EXPECT_TRUE(fs::is_directory(dir / "Processed Petro" / "bob"));
    EXPECT_TRUE(fs::is_directory(dir / "Petro Failed" / "bob"));
    EXPECT_EQ(ctrl_string(pdaemon_panel, PDAEMON_CURRENT), "sample01.dat");
    // 90 s on the clock: 1.5 minutes.
    EXPECT_DOUBLE_EQ(ctrl_double(pdaemon_panel, PDAEMON_TIMER2), 1.5);

    // A failed job keeps the last time; folders that exist are no error.
    job_result = -2;
    job_seconds = 30;
    EXPECT_EQ(ProcessDaemon("sample01.dat", txt, dat, 0, "", 0, 0), -3);
    EXPECT_DOUBLE_EQ(ctrl_double(pdaemon_panel, PDAEMON_TIMER2), 1.5);

    // A job file that cannot be read twice: -4 and no run.
    EXPECT_EQ(ProcessDaemon("gone.dat", (dir / "gone.txt").string(), dat, 0, "", 0, 0), -4);
    EXPECT_EQ(seen.size(), 2u);

    // A fail folder that cannot be made (a file stands in its way): no run, -3.
    fs::remove_all(dir / "Petro Failed");
    std::ofstream(dir / "Petro Failed") << "x";
    EXPECT_EQ(ProcessDaemon("sample01.dat", txt, dat, 0, "", 0, 0), -3);
    EXPECT_EQ(seen.size(), 2u);
}

// The status panel is what the daemon is watched for: every status line brings it back over the
// panels the job's steps show, and so does the end of a job. A failed job's status says so
// rather than naming the step it failed in.
TEST_F(PetroDaemon, TheStatusStaysInFrontAndAFailedJobSaysSo)
{
    ASSERT_EQ(RunPetroDaemon(), 0);
    const std::string txt = input("ann", "s1.txt", "Analysis Mode=1\r\n");
    const std::string dat = input("ann", "s1.dat", "data");
    int active_after_status = -1;
    during_job = [&] {
        display_panel(pdravo_panel);  // a step's panel over the status panel
        UpdatePDaemonStatus("Begin PeakPicking");
        active_after_status = get_active_panel();
        display_panel(pdravo_panel);  // the last step leaves its panel in front
    };
    EXPECT_EQ(ProcessDaemon("s1.dat", txt, dat, 0, "", 0, 0), 0);
    EXPECT_EQ(active_after_status, pdaemon_panel);
    ui_test_process(10);
    EXPECT_EQ(get_active_panel(), pdaemon_panel);
    EXPECT_EQ(ctrl_string(pdaemon_panel, PDAEMON_FILEACTION), "Begin PeakPicking");

    during_job = [] { UpdatePDaemonStatus("Begin PeakPicking"); };
    for (int code : {-44, -2, -1}) {
        job_result = code;
        EXPECT_EQ(ProcessDaemon("s1.dat", txt, dat, 0, "", 0, 0), -3);
        EXPECT_EQ(ctrl_string(pdaemon_panel, PDAEMON_FILEACTION),
                  "Failed error " + std::to_string(-code));
    }
}

TEST_F(PetroDaemon, BypassUsesThePanelAsItStands)
{
    ASSERT_EQ(RunPetroDaemon(), 0);
    set_ctrl_val(pdravo_panel, PDRAVO_NMAX, 9);
    set_ctrl_val(pdravo_panel, PDRAVO_BYPASSDEBUG, 1);
    ui_test_click(pdravo_panel, PDRAVO_BYPASSDEBUG);  // off again by the click
    EXPECT_EQ(bypass_debug, 0);
    set_ctrl_val(pdravo_panel, PDRAVO_BYPASSDEBUG, 1);
    const std::string dat = input("ann", "sample01.dat", "data");

    EXPECT_EQ(ProcessDaemon("sample01.dat", "none.txt", dat, 0, "", 0, 0), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].bypass, 1);
    EXPECT_EQ(seen[0].nmax, 9);
    // The whole name: the pipeline takes the extension off once.
    EXPECT_EQ(seen[0].filename, "sample01.dat");
    EXPECT_FALSE(fs::exists(dir / "Processed Petro"));
    EXPECT_EQ(bypass_debug, 0);

    // GO (or BYPASS) makes only the next job a bypass job.
    set_ctrl_val(pdravo_panel, PDRAVO_BYPASSDEBUG, 0);
    ui_test_click(pdravo_panel, PDRAVO_GO);
    EXPECT_EQ(bypass_debug, 1);
    ProcessDaemon("sample01.dat", "none.txt", dat, 0, "", 0, 0);
    EXPECT_EQ(seen.back().bypass, 1);
    EXPECT_EQ(bypass_debug, 0);
}

TEST_F(PetroDaemon, TheScanTakesOneReadyJobPerTick)
{
    ASSERT_EQ(RunPetroDaemon(), 0);
    std::vector<std::string> checked;
    petro_daemon_hooks().check_job = [&checked](const std::string& user, const std::string& name) {
        checked.push_back(user + "/" + name);
        return name == "bad name.dat" ? -5 : 0;
    };
    input("ann", "a1.txt", "Analysis Mode=1\n");
    input("ann", "a1.dat", "data");
    input("bob", "bad name.txt", "");
    input("bob", "bad name.dat", "data");
    input("bob", "b1.dat", "data");  // its ".txt" comes later
    fs::last_write_time(dir / "Petro Incoming" / "bob" / "bad name.dat",
                        fs::file_time_type::clock::now() - std::chrono::hours(1));

    tick();  // first sight
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(ctrl_int(pdaemon_panel, PDAEMON_FILES), 3);
    // The oldest is refused by the job check: not run, left where it is, not taken again.
    tick();
    EXPECT_EQ(checked, std::vector<std::string>{"bob/bad name.dat"});
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(petro_job_scan.handled((dir / "Petro Incoming" / "bob" / "bad name.dat").string()));
    // Then ann's job, with her user chosen; a tick during the job does nothing.
    during_job = [this] { tick(); };
    tick();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].user, "ann");
    EXPECT_EQ(seen[0].mode, 1);
    EXPECT_EQ(ctrl_int(pdaemon_panel, PDAEMON_FILES), 1);
    // Its files were not moved by the stand-in: marked, never run again.
    tick();
    tick();
    EXPECT_EQ(seen.size(), 1u);

    // EXIT during a job: the daemon closes once the job is over.
    input("bob", "b1.txt", "");
    during_job = [] {
        ExitDaemon_callback(pdaemon_panel, PDAEMON_EXIT, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_TRUE(petro_daemon_running());
    };
    tick();
    tick();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].user, "bob");
    EXPECT_FALSE(petro_daemon_running());
    EXPECT_EQ(attr(parent_panel, ATTR_VISIBLE), 1);
}

// Jobs dated 1970 by one user hold back no other user's job: one tick takes one job, and the
// users take turns.
TEST_F(PetroDaemon, OldDatedJobsOfOneUserHoldBackNoOther)
{
    const auto epoch = std::chrono::file_clock::from_sys(std::chrono::sys_seconds{});
    for (int i = 1; i <= 5; ++i)
        for (const char* ext : {".dat", ".txt"}) {
            input("ann", "old" + std::to_string(i) + ext, "Analysis Mode=1\n");
            fs::last_write_time(dir / "Petro Incoming" / "ann" / ("old" + std::to_string(i) + ext),
                                epoch);
        }
    input("bob", "b1.dat", "data");
    input("bob", "b1.txt", "Analysis Mode=1\n");
    ASSERT_EQ(RunPetroDaemon(), 0);
    for (int i = 0; i < 4; ++i)
        tick();
    std::vector<std::string> users;
    for (const JobSeen& s : seen)
        users.push_back(s.user);
    EXPECT_EQ(users, (std::vector<std::string>{"ann", "bob", "ann"}));
}

// The pipeline's own check before the job file is read: a link is refused with its report in
// the user's fail folder and stays where it is; the job beside it runs.
TEST_F(PetroDaemon, ALinkedJobIsRefusedWithItsReport)
{
    ASSERT_EQ(RunPetroDaemon(), 0);
    const std::string real = input("ann", "real.dat", "data");
    input("ann", "real.txt", "Analysis Mode=1\n");
    fs::create_directories(dir / "Petro Incoming" / "bob");
    fs::create_symlink(real, dir / "Petro Incoming" / "bob" / "link.dat");
    input("bob", "link.txt", "Analysis Mode=1\n");
    tick();
    tick();  // the real job, the older one
    tick();  // the link
    tick();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].data_path, real);
    std::ifstream report(dir / "Petro Failed" / "bob" / "link_err0r.txt");
    std::string line;
    std::getline(report, line);
    EXPECT_EQ(line, "Error Code = -5\r");
    EXPECT_TRUE(fs::is_symlink(dir / "Petro Incoming" / "bob" / "link.dat"));
    EXPECT_TRUE(fs::exists(dir / "Petro Incoming" / "bob" / "link.txt"));
}

int console_count(const std::string& needle)
{
    int n = 0;
    for (const std::string& line : console_lines())
        n += line.find(needle) != std::string::npos ? 1 : 0;
    return n;
}

// A user's job folder that is a link leading outside the root: an input folder is not looked
// into, a job whose output folder leads outside is refused with its report in the fail folder;
// the scan says so once, not at every tick.
TEST_F(PetroDaemon, LinkedUserFoldersAreRefusedAndSaidOnce)
{
    // Beside the scratch folder, which is the job root here.
    const fs::path outside = folder + "_outside";
    fs::remove_all(outside);
    fs::create_directories(outside / "ann");
    std::ofstream(outside / "ann" / "a1.dat") << "data";
    std::ofstream(outside / "ann" / "a1.txt") << "Analysis Mode=1\n";
    fs::create_directories(dir / "Petro Incoming");
    fs::create_symlink(outside / "ann", dir / "Petro Incoming" / "ann");
    fs::create_directories(dir / "Processed Petro");
    fs::create_symlink(outside, dir / "Processed Petro" / "bob");
    input("bob", "b1.dat", "data");
    input("bob", "b1.txt", "Analysis Mode=1\n");
    ASSERT_EQ(RunPetroDaemon(), 0);
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(console_count("Petro Incoming/ann leads outside the job root"), 1);
    EXPECT_EQ(console_count("the job \"b1\" of bob was refused"), 1);
    std::string report;
    ASSERT_TRUE(read_whole_file((dir / "Petro Failed" / "bob" / "b1_err0r.txt").string(), report));
    EXPECT_EQ(report.rfind("Error Code = -5\r\n", 0), 0u);
    // Nothing was moved or written outside; the jobs stay.
    EXPECT_TRUE(fs::exists(outside / "ann" / "a1.dat"));
    EXPECT_TRUE(fs::exists(outside / "ann" / "a1.txt"));
    EXPECT_TRUE(fs::exists(dir / "Petro Incoming" / "bob" / "b1.dat"));
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);

    // Made by ProcessDaemon itself: a fail folder leading outside is not used either.
    fs::remove(dir / "Processed Petro" / "bob");
    fs::remove_all(dir / "Petro Failed" / "bob");
    fs::create_symlink(outside, dir / "Petro Failed" / "bob");
    set_ctrl_index(pdravo_panel, PDRAVO_USER, 1);
    EXPECT_EQ(ProcessDaemon("b1.dat", (dir / "Petro Incoming" / "bob" / "b1.txt").string(),
                            (dir / "Petro Incoming" / "bob" / "b1.dat").string(), 0, "", 0, 0),
              -3);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(console_has("Petro Failed/bob leads outside the job root"));
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    fs::remove_all(outside);
}

// What the scan cannot take leaves a trace in the log: a job in the folder of a user the site
// does not list and a ".txt" without its ".dat", each said once; a ".txt" left over from a job
// already moved is deleted. A job file's unknown line is logged with the job.
TEST_F(PetroDaemon, TheLogNamesWhatTheScanCannotTake)
{
    input("eve", "e1.dat", "data");
    input("eve", "e1.txt", "");
    input("ann", "waiting.txt", "Analysis Mode=1\n");
    input("ann", "moved.txt", "Analysis Mode=1\n");
    fs::create_directories(dir / "Processed Petro" / "ann");
    std::ofstream(dir / "Processed Petro" / "ann" / "moved.dat") << "data";
    std::ofstream(dir / "Processed Petro" / "ann" / "moved.txt") << "Analysis Mode=1\n";
    input("bob", "b1.dat", "data");
    input("bob", "b1.txt", "Analysis Mode=1\r\nBogus Key=5\r\n");
    ASSERT_EQ(RunPetroDaemon(), 0);
    for (int i = 0; i < 4; ++i)
        tick();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(console_has("Job file line 2 ignored: no known key in \"Bogus Key=5\""));
    EXPECT_EQ(console_count("Petro Incoming/eve/e1.dat waits in the folder of \"eve\", who is "
                            "not a user of this site"),
              1);
    EXPECT_EQ(console_count("waiting.txt has no .dat beside it"), 1);
    EXPECT_TRUE(fs::exists(dir / "Petro Incoming" / "ann" / "waiting.txt"));
    EXPECT_EQ(console_count("moved.txt was left over from a job already moved"), 1);
    EXPECT_FALSE(fs::exists(dir / "Petro Incoming" / "ann" / "moved.txt"));
    EXPECT_TRUE(fs::exists(dir / "Processed Petro" / "ann" / "moved.txt"));
    EXPECT_TRUE(fs::exists(dir / "Petro Incoming" / "eve" / "e1.dat"));
}

// A job whose inputs could not be moved is not marked as handled: a later scan takes it again,
// as after a restart. Any other failure leaves it alone until then.
TEST_F(PetroDaemon, AJobWhoseInputsWereNotMovedIsTakenAgain)
{
    input("ann", "a1.dat", "data");
    input("ann", "a1.txt", "Analysis Mode=1\n");
    ASSERT_EQ(RunPetroDaemon(), 0);
    job_result = kJobNotMoved;
    tick();
    tick();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(ctrl_string(pdaemon_panel, PDAEMON_FILEACTION), "Failed error 8");
    EXPECT_TRUE(console_has("a1.dat stays in Petro Incoming/ann and is taken again"));
    EXPECT_FALSE(petro_job_scan.handled((dir / "Petro Incoming" / "ann" / "a1.dat").string()));
    job_result = -2;
    tick();
    tick();
    EXPECT_EQ(seen.size(), 2u);
    tick();
    tick();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(petro_job_scan.handled((dir / "Petro Incoming" / "ann" / "a1.dat").string()));
}

// The daemon killed after a job's inputs were copied whole into its output folder but before
// they were deleted, with a hidden copy of another job and a staging folder left behind: the
// daemon started again does not run the job a second time, deletes its inputs, says so, and
// clears the leftovers. A job of another user waiting meanwhile still runs.
TEST_F(PetroDaemon, AJobMovedBeforeAKillIsNotRunAgainAndLeftoversGo)
{
    input("ann", "a1.dat", "data");
    input("ann", "a1.txt", "Analysis Mode=1\n");
    const fs::path out = dir / "Processed Petro" / "ann";
    fs::create_directories(out);
    struct Killed {};
    user_file_remove_hook() = [](int, const std::string&) { throw Killed{}; };
    EXPECT_THROW(MoveSourceFilestoProcessedDir((out / "a1").string(),
                                               (dir / "Petro Incoming" / "ann" / "a1").string()),
                 Killed);
    user_file_remove_hook() = {};
    const std::string dead = ".tavix-999999999-abcdefgh.part";
    std::ofstream(out / dead) << "half a copy";
    fs::create_directories(dir / "work" / dead);
    fs::permissions(dir / "work", fs::perms::owner_all);
    std::ofstream(dir / "work" / dead / "a0.dat") << "staged";
    temp_dir = (dir / "work").string();
    input("bob", "b1.dat", "data");
    input("bob", "b1.txt", "Analysis Mode=1\n");

    ASSERT_EQ(RunPetroDaemon(), 0);
    EXPECT_FALSE(fs::exists(out / dead));
    EXPECT_FALSE(fs::exists(dir / "work" / dead));
    EXPECT_TRUE(console_has("2 file(s) left by a daemon stopped mid-job removed"));
    for (int i = 0; i < 4; ++i)
        tick();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].user, "bob");
    EXPECT_TRUE(fs::is_empty(dir / "Petro Incoming" / "ann"));
    EXPECT_TRUE(fs::exists(out / "a1.dat"));
    EXPECT_TRUE(fs::exists(out / "a1.txt"));
    EXPECT_TRUE(console_has("a1.dat was done before the daemon stopped"));
}

// A job whose inputs are never moved (a folder standing at a result's name, a full disk) is run
// three times, then fails as any failed job does: its inputs and report go to the fail folder,
// one line gives the count, and it is not run again. Where the fail folder cannot take the
// inputs either, the report still goes there and the inputs stay, not taken again.
TEST_F(PetroDaemon, AJobWhoseInputsAreNeverMovedFailsAfterThreeRuns)
{
    input("ann", "a1.dat", "data");
    input("ann", "a1.txt", "Analysis Mode=1\n");
    input("bob", "b1.dat", "data");
    input("bob", "b1.txt", "Analysis Mode=1\n");
    fs::create_directories(dir / "Petro Failed" / "bob" / "b1.dat");
    ASSERT_EQ(RunPetroDaemon(), 0);
    job_result = kJobNotMoved;
    for (int i = 0; i < 30; ++i)
        tick();
    const auto runs = [this](const std::string& user) {
        return std::count_if(seen.begin(), seen.end(),
                             [&user](const JobSeen& s) { return s.user == user; });
    };
    EXPECT_EQ(runs("ann"), 3);
    EXPECT_EQ(runs("bob"), 3);
    EXPECT_EQ(console_count("a1.dat stays in Petro Incoming/ann and is taken again (run 2 of 3)"),
              1);

    const fs::path ann_fail = dir / "Petro Failed" / "ann";
    std::string report;
    ASSERT_TRUE(read_whole_file((ann_fail / "a1_err0r.txt").string(), report));
    EXPECT_EQ(report.rfind("Error Code = -8\r\n", 0), 0u) << report;
    EXPECT_TRUE(fs::exists(ann_fail / "a1.dat"));
    EXPECT_TRUE(fs::exists(ann_fail / "a1.txt"));
    EXPECT_FALSE(fs::exists(dir / "Petro Incoming" / "ann" / "a1.dat"));
    EXPECT_EQ(console_count("Petro Daemon: the inputs of a1.dat could not be moved in 3 runs; the "
                            "job has failed (error -8): its files and its report are in Petro "
                            "Failed/ann."),
              1);

    ASSERT_TRUE(read_whole_file((dir / "Petro Failed" / "bob" / "b1_err0r.txt").string(), report));
    EXPECT_EQ(report.rfind("Error Code = -8\r\n", 0), 0u) << report;
    EXPECT_TRUE(fs::exists(dir / "Petro Incoming" / "bob" / "b1.dat"));
    EXPECT_TRUE(fs::exists(dir / "Petro Incoming" / "bob" / "b1.txt"));
    EXPECT_EQ(console_count("the inputs of b1.dat could not be moved in 3 runs; the job has failed "
                            "(error -8): its report is in Petro Failed/bob; its files stay in "
                            "Petro Incoming/bob and are not taken again."),
              1);
    EXPECT_TRUE(petro_job_scan.handled((dir / "Petro Incoming" / "bob" / "b1.dat").string()));
}

// A job that finds a batch holding the program (the timer ticks while the batch processes
// events) is not run meanwhile, which is said once, and is taken once the batch has ended. A job
// the pipeline itself found the program busy for is taken again as well.
TEST_F(PetroDaemon, AJobWaitsWhileABatchRuns)
{
    input("ann", "a1.dat", "data");
    input("ann", "a1.txt", "Analysis Mode=1\n");
    ASSERT_EQ(RunPetroDaemon(), 0);
    {
        LongRun batch("Batch File Processing");
        ASSERT_TRUE(batch);
        for (int i = 0; i < 6; ++i)
            tick();
        EXPECT_TRUE(seen.empty());
        EXPECT_EQ(console_count("the jobs wait until the program is free (busy: Batch File "
                                "Processing is running)"),
                  1);
        EXPECT_FALSE(petro_job_scan.handled((dir / "Petro Incoming" / "ann" / "a1.dat").string()));
    }
    job_result = kJobBusy;
    tick();
    tick();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(console_has("a1.dat stays in Petro Incoming/ann and is taken again once the "
                            "program is free"));
    EXPECT_FALSE(petro_job_scan.handled((dir / "Petro Incoming" / "ann" / "a1.dat").string()));
    job_result = 0;
    tick();
    tick();
    EXPECT_EQ(seen.size(), 2u);
}

// A job file that cannot be read when the job starts (a folder, FIFO or link put there after the
// checks, or one over 1 MiB) refuses the job at once with its report; the job stays where it is
// and is not taken again. A job file that is gone leaves the job waiting for one.
TEST_F(PetroDaemon, AnUnreadableJobFileIsReportedAtOnceAndStays)
{
    ASSERT_EQ(RunPetroDaemon(), 0);
    // The job check, which would refuse most of them, stands aside here: the file may also be
    // put there between the check and the reading.
    petro_daemon_hooks().check_job = [](const std::string&, const std::string&) { return 0; };
    const fs::path in = dir / "Petro Incoming" / "ann";
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> kinds = {
        {"a folder", [](const fs::path& p) { fs::create_directories(p); }},
        {"a FIFO", [](const fs::path& p) { plant_at("fifo", p, ""); }},
        {"a link", [this](const fs::path& p) { plant_at("outside", p, dir / "a0.txt"); }},
        {"over 1 MiB",
         [](const fs::path& p) {
             std::ofstream(p, std::ios::binary) << std::string((1 << 20) + 1, '\n');
         }},
    };
    input("ann", "a0.txt", "Analysis Mode=1\n");
    int n = 0;
    for (const auto& [kind, put] : kinds) {
        SCOPED_TRACE(kind);
        const std::string job = "a" + std::to_string(++n);
        input("ann", job + ".dat", "data");
        put(in / (job + ".txt"));
        console_clear();
        tick();
        tick();
        EXPECT_TRUE(seen.empty());
        EXPECT_TRUE(console_has("could not be read"));
        std::string report;
        ASSERT_TRUE(read_whole_file((dir / "Petro Failed" / "ann" / (job + "_err0r.txt")).string(),
                                    report));
        EXPECT_EQ(report, "Error Code = -5\r\nThe job name or its files were refused.\r\n");
        EXPECT_TRUE(petro_job_scan.handled((in / (job + ".dat")).string()));
        console_clear();
        tick();
        tick();
        EXPECT_FALSE(console_has("could not be read"));
        EXPECT_TRUE(fs::exists(in / (job + ".dat")));
        fs::remove_all(in / (job + ".txt"));
        fs::remove(in / (job + ".dat"));
    }

    // Gone between the scan and the reading: no report, and the job is taken once it has one.
    input("ann", "g1.dat", "data");
    input("ann", "g1.txt", "Analysis Mode=1\n");
    tick();
    EXPECT_EQ(
        ProcessDaemon("g1.dat", (in / "g2.txt").string(), (in / "g1.dat").string(), 0, "", 0, 0),
        -4);
    EXPECT_TRUE(console_has("the job file " + (in / "g2.txt").string() + " is gone"));
    EXPECT_FALSE(fs::exists(dir / "Petro Failed" / "ann" / "g1_err0r.txt"));
    tick();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].filename, "g1.dat");
}

// A corrected job renamed over the names during the run is a job of its own: taken by a later
// scan, not marked as handled with the job that ran.
TEST_F(PetroDaemon, AJobRenamedOverDuringItsRunIsTakenAgain)
{
    input("ann", "a1.dat", "data");
    input("ann", "a1.txt", "Analysis Mode=1\n");
    ASSERT_EQ(RunPetroDaemon(), 0);
    during_job = [this] {
        during_job = {};
        input("ann", "new.dat", "corrected data");
        input("ann", "new.txt", "Analysis Mode=0\n");
        fs::rename(dir / "Petro Incoming" / "ann" / "new.dat",
                   dir / "Petro Incoming" / "ann" / "a1.dat");
        fs::rename(dir / "Petro Incoming" / "ann" / "new.txt",
                   dir / "Petro Incoming" / "ann" / "a1.txt");
    };
    tick();
    tick();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(console_has("a new a1.dat came into Petro Incoming/ann during the job"));
    EXPECT_FALSE(petro_job_scan.handled((dir / "Petro Incoming" / "ann" / "a1.dat").string()));
    tick();
    tick();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].mode, 0);
    // That one stays (the stand-in moves nothing): marked, not run again.
    tick();
    tick();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(petro_job_scan.handled((dir / "Petro Incoming" / "ann" / "a1.dat").string()));
}

// The runs of a job whose inputs cannot be moved are counted across restarts of the daemon, in
// its own folder: three runs in all, then the job fails. A state folder that others may enter is
// not used, and says so.
TEST_F(PetroDaemon, UnmovedRunsAreCountedAcrossRestarts)
{
    input("ann", "a1.dat", "data");
    input("ann", "a1.txt", "Analysis Mode=1\n");
    job_result = kJobNotMoved;
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        ASSERT_EQ(RunPetroDaemon(), 0);
        tick();
        tick();
        ExitDaemon_callback(pdaemon_panel, PDAEMON_EXIT, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_EQ(seen.size(), static_cast<size_t>(start));
    }
    EXPECT_TRUE(console_has("a1.dat stays in Petro Incoming/ann and is taken again (run 2 of 3)"));
    EXPECT_TRUE(console_has("the inputs of a1.dat could not be moved in 3 runs; the job has "
                            "failed (error -8): its files and its report are in Petro Failed/ann"));
    EXPECT_TRUE(fs::exists(dir / "Petro Failed" / "ann" / "a1_err0r.txt"));
    // Nothing is kept once no job is counted.
    EXPECT_TRUE(fs::is_empty(dir / "state"));

    input("bob", "b1.dat", "data");
    input("bob", "b1.txt", "Analysis Mode=1\n");
    fs::permissions(dir / "state", fs::perms::all);
    ASSERT_EQ(RunPetroDaemon(), 0);
    tick();
    tick();
    EXPECT_TRUE(console_has("is no folder of this account's alone"));
    ExitDaemon_callback(pdaemon_panel, PDAEMON_EXIT, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(RunPetroDaemon(), 0);
    tick();
    tick();
    EXPECT_TRUE(console_has("b1.dat stays in Petro Incoming/bob and is taken again (run 1 of 3)"));
    EXPECT_TRUE(fs::is_empty(dir / "state"));
}

// A job whose inputs are never moved fails into its fail folder as every job does: one that is
// gone is made again, one that is a link to a folder inside the root is followed.
TEST_F(PetroDaemon, AnUnmovedJobFailsIntoAMissingOrLinkedFailFolder)
{
    input("ann", "a1.dat", "data");
    input("ann", "a1.txt", "Analysis Mode=1\n");
    input("bob", "b1.dat", "data");
    input("bob", "b1.txt", "Analysis Mode=1\n");
    fs::create_directories(dir / "Shared" / "bob");
    fs::create_directories(dir / "Petro Failed");
    fs::create_directory_symlink(dir / "Shared" / "bob", dir / "Petro Failed" / "bob");
    during_job = [this] {
        if (seen.back().user == "ann")
            fs::remove_all(dir / "Petro Failed" / "ann");
    };
    ASSERT_EQ(RunPetroDaemon(), 0);
    job_result = kJobNotMoved;
    for (int i = 0; i < 12; ++i)
        tick();
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(sorted_entries(dir / "Petro Failed" / "ann"),
              (std::vector<std::string>{"a1.dat", "a1.txt", "a1_err0r.txt"}));
    EXPECT_EQ(sorted_entries(dir / "Shared" / "bob"),
              (std::vector<std::string>{"b1.dat", "b1.txt", "b1_err0r.txt"}));
    EXPECT_TRUE(fs::is_empty(dir / "Petro Incoming" / "ann"));
    EXPECT_TRUE(fs::is_empty(dir / "Petro Incoming" / "bob"));
}

// Names the panels cannot carry as text, or that would make log lines of their own, are refused
// for their name: the report goes under the cleaned name, the log shows the name escaped.
TEST_F(PetroDaemon, NamesThatAreNoTextAreRefusedAndShownEscaped)
{
    const std::string latin1 = "r\xe9sum\xe9";
    const std::string forged = "a\nPetro Daemon: forged";
    for (const std::string& name : {latin1, forged}) {
        input("ann", name + ".dat", "data");
        input("ann", name + ".txt", "Analysis Mode=1\n");
    }
    ASSERT_EQ(RunPetroDaemon(), 0);
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(sorted_entries(dir / "Petro Failed" / "ann"),
              (std::vector<std::string>{"a_Petro_Daemon__forged_err0r.txt", "r_sum__err0r.txt"}));
    EXPECT_TRUE(console_has("\"r\\xe9sum\\xe9.dat\" is not UTF-8 text"));
    EXPECT_TRUE(console_has("a\\x0aPetro Daemon: forged.dat stays in Petro Incoming/ann"));
    for (const std::string& line : console_lines())
        EXPECT_NE(line.rfind("Petro Daemon: forged", 0), 0u) << line;
}

TEST_F(PetroDaemon, ClassFilterSwitchesAndTestButton)
{
    const int p = pdravo_panel_handle();
    // The porphyrin switches free their class boxes and clear them when switched off.
    set_ctrl_val(p, PDRAVO_VPORPHORIN, 1);
    call_ctrl_callback(p, PDRAVO_VPORPHORIN, EVENT_COMMIT, 0, 0);
    EXPECT_EQ(ctrl_attr(p, PDRAVO_N4V1O4, ATTR_DIMMED), 0);
    set_ctrl_val(p, PDRAVO_N4V1O4, 1);
    ui_test_click(p, PDRAVO_VPORPHORIN);
    EXPECT_EQ(ctrl_int(p, PDRAVO_VPORPHORIN), 0);
    EXPECT_EQ(ctrl_attr(p, PDRAVO_N4V1O4, ATTR_DIMMED), 1);
    EXPECT_EQ(ctrl_int(p, PDRAVO_N4V1O4), 0);
    ui_test_click(p, PDRAVO_NIPORPHORIN);
    EXPECT_EQ(ctrl_attr(p, PDRAVO_N4NI1, ATTR_DIMMED), 0);
    set_ctrl_index(p, PDRAVO_CALMAIN, 3);
    call_ctrl_callback(p, PDRAVO_CALMAIN, EVENT_COMMIT, 0, 0);
    EXPECT_EQ(ctrl_attr(p, PDRAVO_FIT, ATTR_DIMMED), 0);
    set_ctrl_index(p, PDRAVO_CALMAIN, 1);
    call_ctrl_callback(p, PDRAVO_CALMAIN, EVENT_COMMIT, 0, 0);
    EXPECT_EQ(ctrl_attr(p, PDRAVO_FIT, ATTR_DIMMED), 1);

    // The job's filter, as the assignment asks it: N up to 2 by default, reference from the
    // calibration class, one excess atom allowed.
    ASSERT_TRUE(assignment_class_check());
    ASSERT_TRUE(remote_job_steps().BodyFilterSetup);
    remote_job_steps().BodyFilterSetup("N1 \x1b");
    const std::uint32_t job_limits = body_limits;
    EXPECT_EQ(body_field(job_limits, 0), 1u);
    EXPECT_EQ(assignment_class_check()("N2 O1 "), -3);
    EXPECT_EQ(assignment_class_check()("HC"), 1);

    // The test button judges TESTCLASS on limits of its own and says so.
    PopupResponder popups;
    ui_test_click(p, PDRAVO_TESTBODY);
    EXPECT_EQ(popups.last().title, "Class Filter");
    EXPECT_EQ(popups.last().text,
              "N4V1O4: rejected (-16), vanadium in the class while vanadyl porphyrins are not "
              "allowed");
    set_ctrl_val(p, PDRAVO_TESTCLASS, "N1 ");
    ui_test_click(p, PDRAVO_TESTBODY);
    EXPECT_EQ(popups.last().text, "N1 : accepted");
    EXPECT_EQ(body_limits, job_limits);
}

// Phase Seek > Petro Daemon is there only with PETRODAEMON=ON, and it starts the daemon.
class PetroDaemonItem : public ScratchTest {
protected:
    PetroDaemonItem() : ScratchTest("batch_ui") {}
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_program();
    }
    // Runs the program on a dadereri.ini with `extra`; reports whether item 113 was on the bar
    // and whether choosing it started the daemon.
    std::pair<bool, bool> item(const std::string& extra)
    {
        write("dadereri.ini", "TEMP=" + folder + "\r\nHIGHMASS=3000\r\nPETROROOT=" + folder +
                                  "\r\nPETROUSERS=ann\r\n" + extra);
        if (is_panel_handle(consent_panel))
            discard_panel(consent_panel);
        reset_program_state();
        PopupResponder popups;
        bool present = false, started = false;
        std::function<void()> check;
        check = [&] {
            int visible = 0;
            if (consent_panel > 0)
                get_panel_attr(consent_panel, ATTR_VISIBLE, visible);
            if (!visible) {
                ui_post(check);
                return;
            }
            present = is_menu_item(parent_menubar, PARENTMENU_PHASESEEK_PETRODAEMON);
            if (present) {
                call_menu_callback(parent_menubar, PARENTMENU_PHASESEEK_PETRODAEMON, parent_panel);
                started = petro_daemon_running();
                if (started)
                    ExitDaemon_callback(pdaemon_panel, PDAEMON_EXIT, EVENT_COMMIT, nullptr, 0, 0);
            }
            ui_test_click(consent_panel, COPYRIGHT_EXIT);
        };
        ui_post(check);
        EXPECT_EQ(run_tavix_analysis(folder, 0), 0);
        return {present, started};
    }
};

TEST_F(PetroDaemonItem, AbsentWithoutTheSwitchAndStartsTheDaemonWithIt)
{
    EXPECT_EQ(item(""), std::make_pair(false, false));
    EXPECT_EQ(item("PETRODAEMON=OFF\r\n"), std::make_pair(false, false));
    EXPECT_EQ(item("PETRODAEMON=ON\r\n"), std::make_pair(true, true));
}

}  // namespace
