// A remote job through ProcessPetroDravo with the step table stubbed: the order of its steps and
// status texts, its result files, the picture and the moves, the failure codes with their
// reports, bypass, the refusal of names and files that submitters choose, the daemon's exit, the
// user's spectra left alone, the popup sink and the long-run guard held for the job.
#include "../../phase/ui/phasing_pair_fixture.h"

#include "batch/batch_state.h"
#include "batch/remote_job_files.h"
#include "batch/ui/remote_job.h"
#include "datafiles/datafiles_state.h"
#include "deadline.h"
#include "panels/phase_optimize.h"
#include "panels/remote.h"
#include "phase/excite_script.h"
#include "phase/phased_transform.h"
#include "phase/ui/phase_optimize_panel.h"
#include "planted_files.h"
#include "platform/base/files.h"
#include "platform/base/workers.h"
#include "tavix_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& path)
{
    std::string text;
    EXPECT_TRUE(read_whole_file(path.string(), text)) << path;
    return text;
}

bool console_has(const std::string& text)
{
    for (const std::string& line : console_lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

using Strings = std::vector<std::string>;

class RemoteJob : public PhasingPair {
protected:
    void SetUp() override
    {
        PhasingPair::SetUp();
        root = dir / "root";
        in = root / "Petro Incoming" / "ana";
        out = root / "Processed Petro" / "ana";
        failed = root / "Petro Failed" / "ana";
        for (const fs::path& f : {in, out, failed})
            fs::create_directories(f);
        remote_job_site.root = root.string();
        remote_job_site.users = {"ana", "ben"};
        discard_pdravo_panel();
        p = pdravo_panel_handle();
        ASSERT_GT(p, 0);
        set_ctrl_val(p, PDRAVO_FILENAME, "job.dat");
        data = write("root/Petro Incoming/ana/job.dat", standard_chirp(1 << 12));
        ASSERT_EQ(write_text_file_atomic((in / "job.txt").string(), "Analysis Mode=1\r\n"), 0);
        stub_steps();
    }
    void TearDown() override
    {
        user_file_open_hook() = {};
        remote_job_steps() = {};
        discard_pdravo_panel();
        PhasingPair::TearDown();
    }

    // Every step records its call; the search leaves three peaks on the phased spectrum and
    // the class check accepts "HC".
    void stub_steps()
    {
        RemoteJobSteps& s = remote_job_steps();
        s = {};
        s.UpdatePDaemonStatus = [this](const std::string& t) { statuses.push_back(t); };
        s.PhaseRemote = [this](int partner) {
            calls.push_back("PhaseRemote " + std::to_string(partner));
        };
        s.ApplyPhase = [this](int d, int f) {
            calls.push_back("ApplyPhase " + std::to_string(d) + " " + std::to_string(f));
            return apply_phase_result;
        };
        s.PeakPickParallel = [this] {
            calls.push_back("PeakPickParallel");
            ScanParams& sp = panels[phased_data].spectrum;
            sp.peaks = {PeakRecord{10, 1000, 0, 0.01}, PeakRecord{20, 1100, 0, 0.01},
                        PeakRecord{30, 1200, 0, 0.01}};
            sp.peak_count = 3;
            if (during_search)
                during_search();
            return pick_result;
        };
        s.RecalData = [this](int normal) {
            calls.push_back("RecalData " + std::to_string(normal));
            return 0;
        };
        s.VerifyAllowedClass = [this](std::string& cls, int, const std::string&) {
            calls.push_back("VerifyAllowedClass");
            cls = "HC\x1b";
            return allowed;
        };
        s.UpdatePeakListCal = [this](int walking, int type) {
            calls.push_back("UpdatePeakListCal " + std::to_string(walking) + " " +
                            std::to_string(type));
            return 0;
        };
        s.ApplyClassConstraint = [this](const std::string& cls) {
            calls.push_back("ApplyClassConstraint " + cls);
            return 1;
        };
        s.AssignMolForms = [this](int filter) {
            calls.push_back("AssignMolForms " + std::to_string(filter));
            return 0;
        };
        s.ExitDaemon = [this] { ++exits; };
    }

    void choose(int control, int index) { set_ctrl_index(p, control, index); }
    int run(int bypass = 0) { return ProcessPetroDravo(data, 0, 0, "", 0, p, bypass); }

    fs::path root, in, out, failed;
    std::string data;
    int p = 0;
    Strings statuses;
    Strings calls;
    int pick_result = 0;
    int apply_phase_result = 0;
    int allowed = 1;
    int exits = 0;
    std::function<void()> during_search;
};

// The status texts of a job that got through the class check, by calibration type.
Strings status_sequence(bool absorption, int type, bool moves)
{
    Strings s = {"Begin Phasing"};
    if (absorption)
        s.push_back("Apply Phase");
    for (const char* t :
         {"Begin PeakPicking", "Begin Kendrick", "Begin FillMolPanels",
          "Begin AssignMostAbundantKendrick", "Begin RecalNormal", "Begin VerifyAllowedClass",
          "Begin UpdatePeakListCalNormal", "Begin ReKendrick"})
        s.push_back(t);
    if (type > 0)
        for (const char* t : {"Begin AssignMostAbundantKendrickWalking", "Begin RecalWalking",
                              "Begin ApplyClassConstraint", "Begin UpdatePeakListCalWalking",
                              "Begin ReKendrickWalking"})
            s.push_back(t);
    if (type > 2)
        for (const char* t : {"Begin Recal3Term", "Begin ApplyClassConstraint",
                              "Begin UpdatePeakListCal3", "Begin ReKendrick3"})
            s.push_back(t);
    for (const char* t : {"Begin PrintPeaklist", "Begin PrintKendrick", "Begin AssignMolForms",
                          "Begin PrintMolAssigns"})
        s.push_back(t);
    if (moves)
        for (const char* t : {"Begin SaveImageFile Success", "Begin MoveSourceFilestoProcessedDir",
                              "Begin PrintSuccessFile", "Begin EmailClientSuccess"})
            s.push_back(t);
    return s;
}

}  // namespace

TEST_F(RemoteJob, AMagnitudeJobWritesItsResultsAndMovesItsInputs)
{
    choose(PDRAVO_MODE, 1);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(statuses, status_sequence(false, 0, true));
    // One record, not phased by a step; everything it opened is closed again.
    EXPECT_EQ(calls.front(), "PhaseRemote 0");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ApplyPhase 0 1"), 0);
    EXPECT_EQ(open_entries(), 0);
    EXPECT_EQ(remote_job_running, 0);
    EXPECT_EQ(petro_mode, 1);
    EXPECT_EQ(remote_class, "HC\x1b");
    EXPECT_EQ(sorted_entries(out), (Strings{"job.dat", "job.jpg", "job.pks", "job.txt",
                                            "job_preprocessed.csv", "job_processed.csv"}));
    EXPECT_TRUE(sorted_entries(in).empty());
    EXPECT_TRUE(sorted_entries(failed).empty());
    EXPECT_EQ(read(out / "job.txt"), "Analysis Mode=1\r\n");
    const std::string pks = read(out / "job.pks");
    EXPECT_EQ(pks.rfind("There were 3 Peaks found", 0), 0u);
    EXPECT_TRUE(console_has("ProcessPetro SUCCEEDED!!!!!"));
    EXPECT_TRUE(console_has("outputfilebase = " + (out / "job").string()));
    EXPECT_EQ(exits, 0);
}

TEST_F(RemoteJob, CalibrationTypesRunTheirPasses)
{
    struct Case {
        int type;
        Strings cal_calls;
    };
    const std::vector<Case> cases = {
        {0, {"UpdatePeakListCal 0 0"}},
        {1, {"UpdatePeakListCal 0 0", "UpdatePeakListCal 1 1"}},
        {2, {"UpdatePeakListCal 0 0", "UpdatePeakListCal 1 2"}},
        {3, {"UpdatePeakListCal 0 0", "UpdatePeakListCal 1 3", "UpdatePeakListCal 1 3"}},
        {4, {"UpdatePeakListCal 0 0", "UpdatePeakListCal 1 4", "UpdatePeakListCal 1 4"}},
    };
    for (const Case& c : cases) {
        statuses.clear();
        calls.clear();
        choose(PDRAVO_CALMAIN, c.type);
        EXPECT_EQ(run(1), 0) << c.type;
        EXPECT_EQ(statuses, status_sequence(true, c.type, false)) << c.type;
        Strings cal;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(cal),
                     [](const std::string& s) { return s.rfind("UpdatePeakListCal", 0) == 0; });
        EXPECT_EQ(cal, c.cal_calls) << c.type;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "ApplyClassConstraint HC\x1b"),
                  c.type == 0  ? 0
                  : c.type < 3 ? 1
                               : 2);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "RecalData 0"), c.type > 0 ? 1 : 0);
        // An absorption job is phased.
        EXPECT_EQ(calls.front(), "PhaseRemote 1");
        EXPECT_EQ(calls[1], "ApplyPhase 0 1");
        EXPECT_EQ(open_entries(), 0);
    }
}

TEST_F(RemoteJob, FailuresMoveTheInputsAndReportTheirCode)
{
    struct Case {
        std::string what;
        std::function<void()> arrange;
        int code;
        std::string report;
        bool picture;
    };
    const std::vector<Case> cases = {
        {"notch", [this] { pick_result = -10; }, -10, "Error Code = -10\r\n", true},
        {"noise", [this] { pick_result = -44; }, -44,
         "Error Code = -44\r\nPeak Picking parameters too low. See Administrator.\r\n", true},
        {"class", [this] { allowed = 0; }, -2,
         "Error Code = -2\r\nNo Suitable Calibration Class was found.\r\n", true},
        {"phase", [this] { apply_phase_result = -6; }, -6,
         "Error Code = -6\r\nThe phase optimisation failed.\r\n", true},
        {"unwritable", [this] { fs::create_directories(out / "job.pks"); }, -7,
         "Error Code = -7\r\nA result file could not be written.\r\n", true},
        // Written after the peak list and the first table: those are not left behind.
        {"unwritable later", [this] { fs::create_directories(out / "job_processed.csv"); }, -7,
         "Error Code = -7\r\nA result file could not be written.\r\n", true},
        {"unreadable", [this] { ASSERT_EQ(write_text_file_atomic(data, "not a data file\n"), 0); },
         -1, "Error Code = -1\r\nThe data file could not be read.\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(failed);
        fs::create_directories(failed);
        data = write("root/Petro Incoming/ana/job.dat", standard_chirp(1 << 12));
        ASSERT_EQ(write_text_file_atomic((in / "job.txt").string(), "job\r\n"), 0);
        pick_result = apply_phase_result = 0;
        allowed = 1;
        statuses.clear();
        c.arrange();
        EXPECT_EQ(run(), c.code);
        EXPECT_EQ(read(failed / "job_err0r.txt"), c.report);
        Strings expected = {"job.dat", "job.txt", "job_err0r.txt"};
        if (c.picture)
            expected.insert(expected.begin() + 1, "job.jpg");
        EXPECT_EQ(sorted_entries(failed), expected);
        EXPECT_TRUE(sorted_entries(in).empty());
        // One outcome per job: nothing of it in the output folder but what stood in the way.
        for (const std::string& left : sorted_entries(out))
            EXPECT_TRUE(fs::is_directory(out / left)) << left;
        EXPECT_EQ(open_entries(), 0);
        EXPECT_TRUE(console_has("Process Petro FAILED"));
        if (c.code == -2)
            EXPECT_EQ(statuses.back(), "Failed error 2");
        fs::remove_all(out);
        fs::create_directories(out);
    }
}

TEST_F(RemoteJob, BypassTouchesNoInputAndWritesOnlyTheTables)
{
    pick_result = -44;
    EXPECT_EQ(run(1), -44);
    EXPECT_TRUE(console_has("Process Petro FAILED"));
    EXPECT_TRUE(sorted_entries(failed).empty());
    EXPECT_TRUE(sorted_entries(out).empty());
    EXPECT_EQ(sorted_entries(in), (Strings{"job.dat", "job.txt"}));

    pick_result = 0;
    choose(PDRAVO_CALMAIN, 0);
    set_ctrl_val(p, PDRAVO_SAVE3, 1);
    set_ctrl_val(p, PDRAVO_SAVEMEP, 1);
    set_ctrl_val(p, PDRAVO_SAVESNEP, 1);
    EXPECT_EQ(run(1), 0);
    EXPECT_TRUE(console_has("ProcessPetro SUCCEEDED!!!!!"));
    EXPECT_EQ(sorted_entries(out),
              (Strings{"job.pks", "job_preprocessed.csv", "job_processed.csv", "job_save3.csv"}));
    EXPECT_EQ(sorted_entries(in), (Strings{"job.dat", "job.txt"}));
    EXPECT_TRUE(sorted_entries(failed).empty());
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Begin RefinePetro"), 1);
}

TEST_F(RemoteJob, RefusedNamesAndFilesMoveNothing)
{
    fs::create_symlink(in / "job.dat", in / "linked.dat");
    ASSERT_EQ(write_text_file_atomic((in / "linked.txt").string(), "job\r\n"), 0);
    ASSERT_EQ(write_text_file_atomic((in / "plain.dat").string(), "x"), 0);
    fs::create_symlink(in / "job.txt", in / "plain.txt");
    struct Case {
        std::string file;
        std::string report;  // the report's name in the fail folder
    };
    const std::vector<Case> cases = {
        {"../x.dat", ".._x_err0r.txt"},
        {"a/b.dat", "a_b_err0r.txt"},
        {".dat", "_err0r.txt"},
        {"x.txt", "x.txt_err0r.txt"},
        {std::string(300, 'n') + ".dat", std::string(200, 'n') + "_err0r.txt"},
        {"linked.dat", "linked_err0r.txt"},
        {"plain.dat", "plain_err0r.txt"},
    };
    const Strings inputs = sorted_entries(in);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove_all(failed);
        fs::create_directories(failed);
        statuses.clear();
        calls.clear();
        set_ctrl_val(p, PDRAVO_FILENAME, c.file);
        EXPECT_EQ(run(), kJobRefused);
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(sorted_entries(failed), Strings{c.report});
        EXPECT_EQ(read(failed / c.report),
                  "Error Code = -5\r\nThe job name or its files were refused.\r\n");
        EXPECT_EQ(sorted_entries(in), inputs);
        EXPECT_TRUE(sorted_entries(out).empty());
        EXPECT_EQ(sorted_entries(root),
                  (Strings{"Petro Failed", "Petro Incoming", "Processed Petro"}));
        EXPECT_EQ(remote_job_running, 0);
    }
    // A user the site does not list gets a line, nothing else.
    fs::remove_all(failed);
    fs::create_directories(failed);
    set_ctrl_val(p, PDRAVO_FILENAME, "job.dat");
    remote_job_site.users = {"ben"};
    console_clear();
    EXPECT_EQ(run(), kJobRefused);
    EXPECT_TRUE(console_has("\"ana\" is not a user of this site"));
    EXPECT_TRUE(sorted_entries(failed).empty());
    EXPECT_EQ(sorted_entries(in), inputs);
}

TEST_F(RemoteJob, KillDaemonReadAtTheStartClosesTheDaemonAfterTheJob)
{
    set_ctrl_val(p, PDRAVO_KILLDAEMON, 1);
    // Cleared during the job, as the daemon does: the value read at the start holds.
    during_search = [this] { set_ctrl_val(p, PDRAVO_KILLDAEMON, 0); };
    EXPECT_EQ(run(1), 0);
    EXPECT_EQ(exits, 1);
    during_search = {};
    EXPECT_EQ(run(1), 0);
    EXPECT_EQ(exits, 1);
}

TEST_F(RemoteJob, TheUsersSpectrumIsNeitherPicturedNorClosed)
{
    const std::string own = write("own.dat", standard_chirp(1 << 12));
    ASSERT_EQ(PhaseTAVIXSingle(own, 1, 0, 0), phasing_loaded);
    ASSERT_TRUE(panels[0].in_use);
    choose(PDRAVO_MODE, 1);
    int pictured = -1;
    during_search = [&] { pictured = phased_data; };
    EXPECT_EQ(run(), 0);
    EXPECT_NE(pictured, 0);
    EXPECT_TRUE(panels[0].in_use);
    EXPECT_EQ(panels[0].spectrum.path, own);
    EXPECT_EQ(open_entries(), 1);
    EXPECT_TRUE(fs::exists(out / "job.jpg"));
}

TEST_F(RemoteJob, HoldsTheLongRunGuardAndTheSinkForTheWholeJob)
{
    bool user_refused = false, own_passes = false, close_refused = false;
    std::string holder;
    during_search = [&] {
        holder = long_run_holder();
        own_passes = !refuse_during_long_run(kBatchRunName);
        // What the user does while the job processes events.
        LongRunEventsScope user;
        user_refused = refuse_during_long_run(kBatchRunName);
        close_refused = refuse_claimed_entry(phased_data);
        MessagePopup("Peak Find Results", "No Peaks Found in Search Region");
    };
    PopupResponder popups;
    EXPECT_EQ(run(1), 0);
    EXPECT_EQ(holder, kRemoteJobRunName);
    EXPECT_TRUE(own_passes);
    EXPECT_TRUE(user_refused);
    EXPECT_TRUE(close_refused);
    EXPECT_TRUE(popups.log().empty());
    EXPECT_TRUE(console_has("No Peaks Found in Search Region"));
    EXPECT_EQ(long_run_holder(), "");

    // A job does not start beside another long run.
    {
        LongRun other("THRASH");
        EXPECT_EQ(run(1), kJobBusy);
    }
    EXPECT_EQ(sorted_entries(in), (Strings{"job.dat", "job.txt"}));
}

TEST_F(RemoteJob, MethodOneChoosesTheScoreOfAnMzWindowRun)
{
    const auto saved = phase_optimize_hooks().score_method;
    phase_optimize_hooks().score_method = remote_job_score_method;
    PopupResponder popups;
    const SyntheticChirp c = standard_chirp(1 << 12);
    ASSERT_EQ(PhaseTAVIXSingle(write("pair.dat", c), 1, 1, 1), phasing_loaded);
    ScanParams& sp = panels[phased_data].spectrum;
    ScanParams& pp = panels[partner_data].spectrum;
    ASSERT_EQ(Fourier_Transform_Phased(&sp, 0), 0);
    ASSERT_EQ(Fourier_Transform_Phased(&pp, 0), 0);
    sp.data = sp.real;
    pp.data = sp.imag;
    sp.domain = pp.domain = domain_frequency_mz;
    double high = 0, low = 0;
    ASSERT_EQ(GetExciteMaxMinfromScript(&high, &low, sp, 0, 0, 0), 0);
    const int opt = phaseopt_panel_handle();
    set_ctrl_val(opt, PHASEOPT_SILENT, 1);
    set_ctrl_val(opt, PHASEOPT_NUMSTEPS, 12);
    set_ctrl_val(opt, PHASEOPT_INITIALPHASE_D, 0.0);
    set_ctrl_val(opt, PHASEOPT_FINALPHASE_D, 330.0);
    UpdateSinglePhase_Callback(opt, PHASEOPT_INITIALPHASE_D, EVENT_COMMIT, nullptr, 0, 0);
    set_ctrl_val(opt, PHASEOPT_BEGINMZ, static_cast<int>(std::floor(low)));
    set_ctrl_val(opt, PHASEOPT_ENDMZ, static_cast<int>(std::ceil(high)));
    set_ctrl_val(opt, PHASEOPT_ALLPOINTS, 1);
    auto method_of_run = [&] {
        console_clear();
        EXPECT_EQ(BatchCalculatePhaseOptimization(opt, sp.points, &sp), 0);
        for (int m : {-1, 0, 1})
            if (console_has("method1 = " + std::to_string(m)))
                return m;
        return -2;
    };
    // Loaded by the fixture: its box decides.
    set_ctrl_val(p, PDRAVO_METHOD1, 1);
    EXPECT_EQ(method_of_run(), 1);
    set_ctrl_val(p, PDRAVO_METHOD1, 0);
    EXPECT_EQ(method_of_run(), 0);
    // Discarded: the run's own method.
    discard_pdravo_panel();
    EXPECT_EQ(method_of_run(), -1);
    phase_optimize_hooks().score_method = saved;
}

// A link planted at a result's name in the output or fail folder is replaced by the result; the
// file it points to, outside the job folders, stays as it was.
TEST_F(RemoteJob, PlantedLinksInTheJobFoldersAreReplacedNotFollowed)
{
    const fs::path victims = dir / "victims";
    fs::create_directories(victims);
    const auto plant = [&](const fs::path& folder, const Strings& names) {
        for (const std::string& name : names) {
            ASSERT_EQ(write_text_file_atomic((victims / name).string(), "victim " + name), 0);
            fs::create_symlink(victims / name, folder / name);
        }
    };
    const auto check = [&](const fs::path& folder, const Strings& names) {
        for (const std::string& name : names) {
            EXPECT_FALSE(fs::is_symlink(folder / name)) << name;
            EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
            EXPECT_EQ(read(victims / name), "victim " + name) << name;
        }
    };
    const Strings results = {
        "job.pks", "job.jpg", "job.dat", "job.txt", "job_preprocessed.csv", "job_processed.csv"};
    plant(out, results);
    choose(PDRAVO_MODE, 1);
    EXPECT_EQ(run(), 0);
    check(out, results);
    EXPECT_EQ(read(out / "job.txt"), "Analysis Mode=1\r\n");
    EXPECT_EQ(read(out / "job.pks").rfind("There were 3 Peaks found", 0), 0u);

    // A failed job's picture, inputs and report in the fail folder.
    data = write("root/Petro Incoming/ana/job.dat", standard_chirp(1 << 12));
    ASSERT_EQ(write_text_file_atomic((in / "job.txt").string(), "job\r\n"), 0);
    fs::remove_all(victims);
    fs::create_directories(victims);
    const Strings failures = {"job.jpg", "job.dat", "job.txt", "job_err0r.txt"};
    plant(failed, failures);
    pick_result = -44;
    EXPECT_EQ(run(), -44);
    check(failed, failures);
    EXPECT_EQ(read(failed / "job_err0r.txt").rfind("Error Code = -44\r\n", 0), 0u);
}

// A user's job folder that is a link leading outside the root is refused before anything is
// read or written: the job's files stay and nothing lands outside.
TEST_F(RemoteJob, UserFoldersLeadingOutsideTheRootAreRefused)
{
    const fs::path outside = dir / "outside";
    for (const fs::path& folder : {in, out, failed}) {
        SCOPED_TRACE(folder.string());
        // The input folder's link leads to the job's own files, moved out of the root.
        if (folder == in)
            fs::rename(in, outside);
        else
            fs::create_directories(outside);
        fs::remove_all(folder);
        fs::create_symlink(outside, folder);
        const Strings before = sorted_entries(outside);
        calls.clear();
        console_clear();
        EXPECT_EQ(run(), kJobRefused);
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(sorted_entries(outside), before);
        EXPECT_TRUE(console_has("leads outside the job root"));
        fs::remove(folder);
        if (folder == in) {
            fs::rename(outside, in);
        } else {
            fs::remove_all(outside);
            fs::create_directories(folder);
        }
    }
    EXPECT_EQ(sorted_entries(in), (Strings{"job.dat", "job.txt"}));
    EXPECT_TRUE(sorted_entries(out).empty());
}

// A job whose inputs could not be moved into the output folder has not succeeded: it says so in
// the log and the status, writes no error report, and what is left of its inputs stays where the
// next scan takes it again.
TEST_F(RemoteJob, InputsThatCannotBeMovedFailTheJob)
{
    struct Case {
        std::string what;
        std::function<void()> arrange;
        Strings inputs_after;
    };
    const std::vector<Case> cases = {
        {"a folder in the way of the copy",
         [this] { fs::create_directories(out / "job.dat"); },
         {"job.dat", "job.txt"}},
        {"a folder in the way of the parameter file's copy",
         [this] { fs::create_directories(out / "job.txt"); },
         {"job.dat", "job.txt"}},
    };
    choose(PDRAVO_MODE, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(in);
        data = write("root/Petro Incoming/ana/job.dat", standard_chirp(1 << 12));
        ASSERT_EQ(write_text_file_atomic((in / "job.txt").string(), "job\r\n"), 0);
        statuses.clear();
        console_clear();
        during_search = {};
        c.arrange();
        EXPECT_EQ(run(), kJobNotMoved);
        EXPECT_FALSE(console_has("SUCCEEDED"));
        EXPECT_TRUE(console_has("Process Petro FAILED: the inputs of job.dat could not be moved"));
        EXPECT_TRUE(console_has("taken again on the next scan"));
        EXPECT_EQ(statuses.back(), "Failed error 8");
        EXPECT_TRUE(sorted_entries(failed).empty());
        EXPECT_EQ(sorted_entries(in), c.inputs_after);
        // One outcome: no result of the job is left in the output folder, only what stood in
        // the way.
        Strings out_after = sorted_entries(out);
        EXPECT_EQ(out_after.size(), 1u);
        EXPECT_TRUE(fs::is_directory(out / out_after.front()));
        EXPECT_EQ(open_entries(), 0);
        fs::remove_all(out);
        fs::create_directories(out);
    }
}

// Each input is deleted only when it is still the file the job read: a corrected pair renamed
// over the names during the run stays for the next scan, whether the job ends done or failed,
// and the job's own pair goes where the job ended. Inputs the submitter deleted during the run
// are no failure: the job read them and says so.
TEST_F(RemoteJob, OnlyTheFilesTheJobReadAreMovedAndDeleted)
{
    choose(PDRAVO_MODE, 1);
    const std::string corrected = write("corrected.dat", standard_chirp(1 << 13));
    const std::string corrected_bytes = read(corrected);
    const auto renamed_over = [this, &corrected] {
        fs::copy_file(corrected, in / "new.dat");
        ASSERT_EQ(write_text_file_atomic((in / "new.txt").string(), "corrected\r\n"), 0);
        fs::rename(in / "new.dat", in / "job.dat");
        fs::rename(in / "new.txt", in / "job.txt");
    };
    struct Case {
        std::string what;
        std::function<void()> during;
        int pick;
        bool left_there;  // the corrected pair stays in the input folder
        std::string said;
    };
    const std::vector<Case> cases = {
        {"renamed over, done", renamed_over, 0, true, "a new " + in.string() + "/job.dat came in"},
        {"renamed over, failed", renamed_over, -44, true,
         "a new " + in.string() + "/job.txt came in"},
        {"deleted",
         [this] {
             fs::remove(in / "job.dat");
             fs::remove(in / "job.txt");
         },
         0, false, in.string() + "/job.dat had been removed from the input folder during the job"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const fs::path& f : {in, out, failed}) {
            fs::remove_all(f);
            fs::create_directories(f);
        }
        data = write("root/Petro Incoming/ana/job.dat", standard_chirp(1 << 12));
        const std::string submitted = read(data);
        ASSERT_EQ(write_text_file_atomic((in / "job.txt").string(), "job\r\n"), 0);
        pick_result = c.pick;
        during_search = c.during;
        console_clear();
        EXPECT_EQ(run(), c.pick);
        const fs::path ended = c.pick == 0 ? out : failed;
        EXPECT_EQ(read(ended / "job.dat"), submitted);
        EXPECT_EQ(read(ended / "job.txt"), "job\r\n");
        EXPECT_TRUE(console_has(c.said));
        EXPECT_FALSE(console_has("could not be moved"));
        if (c.left_there) {
            EXPECT_EQ(sorted_entries(in), (Strings{"job.dat", "job.txt"}));
            EXPECT_EQ(read(in / "job.dat"), corrected_bytes);
            EXPECT_EQ(read(in / "job.txt"), "corrected\r\n");
        } else {
            EXPECT_TRUE(sorted_entries(in).empty());
        }
    }
}

// Names of 200 to 255 bytes: a job whose every result's name fits is run whole, its transient
// read through the whole path of its copy; a longer one is refused with its report under a
// shortened name, and nothing of it is moved.
TEST_F(RemoteJob, LongNamesRunWholeOrAreRefusedWithAReport)
{
    choose(PDRAVO_MODE, 1);
    struct Case {
        size_t length;  // without ".dat"
        int code;
    };
    for (const Case& c :
         {Case{200, 0}, Case{238, 0}, Case{239, kJobRefused}, Case{251, kJobRefused}}) {
        SCOPED_TRACE(c.length);
        for (const fs::path& f : {in, out, failed}) {
            fs::remove_all(f);
            fs::create_directories(f);
        }
        const std::string name(c.length, 'n');
        data = write("root/Petro Incoming/ana/" + name + ".dat", standard_chirp(1 << 12));
        ASSERT_EQ(write_text_file_atomic((in / (name + ".txt")).string(), "job\r\n"), 0);
        set_ctrl_val(p, PDRAVO_FILENAME, name + ".dat");
        calls.clear();
        std::string read_from;
        bool there = false;
        during_search = [&] {
            read_from = panels[phased_data].spectrum.path;
            there = fs::exists(read_from);
        };
        EXPECT_EQ(run(), c.code);
        if (c.code == 0) {
            EXPECT_TRUE(read_from.ends_with("/" + name + ".dat")) << read_from;
            EXPECT_TRUE(there) << read_from;
            EXPECT_EQ(sorted_entries(out),
                      (Strings{name + ".dat", name + ".jpg", name + ".pks", name + ".txt",
                               name + "_preprocessed.csv", name + "_processed.csv"}));
            EXPECT_TRUE(sorted_entries(in).empty());
            EXPECT_TRUE(sorted_entries(failed).empty());
        } else {
            EXPECT_TRUE(calls.empty());
            EXPECT_TRUE(sorted_entries(out).empty());
            EXPECT_EQ(sorted_entries(failed), Strings{std::string(200, 'n') + "_err0r.txt"});
            EXPECT_EQ(sorted_entries(in), (Strings{name + ".dat", name + ".txt"}));
            EXPECT_TRUE(console_has("is too long"));
        }
    }
}

// The formula assignment's "Overlimit error" lines are counted during a job and said in one line.
TEST_F(RemoteJob, OverlimitLinesAreSaidOnceWithTheirCount)
{
    remote_job_steps().AssignMolForms = [](int) {
        for (int i = 0; i < 2500; ++i)
            console_printf("Overlimit error : Odd_array %i ppm error equals 9.0\n", i);
        return 0;
    };
    choose(PDRAVO_MODE, 1);
    EXPECT_EQ(run(1), 0);
    int overlimit_lines = 0;
    for (const std::string& line : console_lines())
        overlimit_lines += line.rfind("Overlimit error", 0) == 0 ? 1 : 0;
    EXPECT_EQ(overlimit_lines, 0);
    EXPECT_TRUE(console_has("Remote job job.dat: 2500 \"Overlimit error\" lines"));
}

namespace {

mode_t mode_of(const fs::path& p)
{
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

}  // namespace

// A FIFO, a link to /dev/zero or a link to another transient put at the job's data or parameter
// file, before the job, between its checks and the one opening of the file, or while the job
// runs: the job never waits, no byte of the other transient reaches a result, and the job ends as
// its files allow: refused before the transient was read, done from the copy it read after.
TEST_F(RemoteJob, FilesPutAtTheInputsNeverBlockTheJobNorReachItsResults)
{
    const std::string outside = write("outside.dat", standard_chirp(1 << 13));
    const std::string outside_bytes = read(outside);
    choose(PDRAVO_MODE, 1);
    enum class When { before, after_the_checks, during_the_job };
    struct Case {
        std::string file;
        When when;
        int code;
    };
    const std::vector<Case> cases = {
        {"job.dat", When::before, kJobRefused},
        {"job.dat", When::after_the_checks, kJobRefused},
        {"job.dat", When::during_the_job, 0},
        {"job.txt", When::during_the_job, 0},
    };
    for (const Case& c : cases)
        for (const std::string& kind : planted_kinds()) {
            SCOPED_TRACE(testing::Message()
                         << kind << " at " << c.file << " " << static_cast<int>(c.when));
            for (const fs::path& f : {in, out, failed}) {
                fs::remove_all(f);
                fs::create_directories(f);
            }
            data = write("root/Petro Incoming/ana/job.dat", standard_chirp(1 << 12));
            const std::string submitted = read(data);
            ASSERT_EQ(write_text_file_atomic((in / "job.txt").string(), "job\r\n"), 0);
            const fs::path at = in / c.file;
            int points = 0;
            during_search = [&] {
                points = panels[phased_data].spectrum.points;
                if (c.when == When::during_the_job)
                    plant_at(kind, at, outside);
            };
            if (c.when == When::before)
                plant_at(kind, at, outside);
            if (c.when == When::after_the_checks)
                user_file_open_hook() = [&](int, const std::string& name) {
                    if (name == c.file)
                        plant_at(kind, at, outside);
                };
            calls.clear();
            {
                const Deadline bound(release_fifos({at.string()}));
                EXPECT_EQ(run(), c.code);
                EXPECT_FALSE(bound.expired());
            }
            user_file_open_hook() = {};
            EXPECT_EQ(read(outside), outside_bytes);
            EXPECT_EQ(open_entries(), 0);
            if (c.code == kJobRefused) {
                EXPECT_TRUE(calls.empty());
                EXPECT_TRUE(sorted_entries(out).empty());
                EXPECT_EQ(sorted_entries(failed), Strings{"job_err0r.txt"});
                EXPECT_EQ(read(failed / "job_err0r.txt"),
                          "Error Code = -5\r\nThe job name or its files were refused.\r\n");
                EXPECT_EQ(sorted_entries(in), (Strings{"job.dat", "job.txt"}));
                continue;
            }
            // The files read are the ones submitted, and so are the copies moved; what was put
            // at a name since is no file the job read, and stays.
            EXPECT_EQ(points, 1 << 12);
            EXPECT_EQ(read(out / "job.dat"), submitted);
            EXPECT_EQ(read(out / "job.txt"), "job\r\n");
            EXPECT_EQ(sorted_entries(in), Strings{c.file});
            EXPECT_TRUE(sorted_entries(failed).empty());
        }
}

// Each of the job's files is opened once by name: the data file to be read into the job's own
// copy (both spectra of an absorption job and the move are made from that copy), the parameter
// file for its move.
TEST_F(RemoteJob, EachInputIsOpenedOnce)
{
    std::map<std::string, int> opened;
    user_file_open_hook() = [&](int, const std::string& name) { ++opened[name]; };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(opened, (std::map<std::string, int>{{"job.dat", 1}, {"job.txt", 1}}));
    EXPECT_EQ(sorted_entries(out), (Strings{"job.dat", "job.jpg", "job.pks", "job.txt",
                                            "job_preprocessed.csv", "job_processed.csv"}));

    // A failed job moves the copy it read too.
    opened.clear();
    data = write("root/Petro Incoming/ana/job.dat", standard_chirp(1 << 12));
    ASSERT_EQ(write_text_file_atomic((in / "job.txt").string(), "job\r\n"), 0);
    pick_result = -44;
    EXPECT_EQ(run(), -44);
    EXPECT_EQ(opened, (std::map<std::string, int>{{"job.dat", 1}, {"job.txt", 1}}));
    EXPECT_EQ(sorted_entries(failed), (Strings{"job.dat", "job.jpg", "job.txt", "job_err0r.txt"}));
}

// Files planted at the results' names with set-id and sticky bits: every result gets the
// program's own mode, the input copies the submitted files' permission bits, and no set-id or
// sticky bit is carried over.
TEST_F(RemoteJob, ResultsTakeTheProgramsOwnModeNeverAPlantedOne)
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const auto plant_set_id = [](const fs::path& folder, const Strings& names) {
        for (const std::string& name : names) {
            ASSERT_EQ(write_text_file_atomic((folder / name).string(), "planted"), 0);
            ASSERT_EQ(::chmod((folder / name).c_str(), 06777), 0);
        }
    };
    ASSERT_EQ(::chmod(data.c_str(), 0640), 0);
    ASSERT_EQ(::chmod((in / "job.txt").c_str(), 0600), 0);
    const Strings results = {"job.pks", "job.jpg", "job_preprocessed.csv", "job_processed.csv"};
    plant_set_id(out, results);
    plant_set_id(out, {"job.dat", "job.txt"});
    choose(PDRAVO_MODE, 1);
    EXPECT_EQ(run(), 0);
    for (const std::string& name : results)
        EXPECT_EQ(mode_of(out / name), 0666 & ~mask) << name;
    EXPECT_EQ(mode_of(out / "job.dat"), 0640u);
    EXPECT_EQ(mode_of(out / "job.txt"), 0600u);

    data = write("root/Petro Incoming/ana/job.dat", standard_chirp(1 << 12));
    ASSERT_EQ(write_text_file_atomic((in / "job.txt").string(), "job\r\n"), 0);
    plant_set_id(failed, {"job.jpg", "job_err0r.txt"});
    pick_result = -44;
    EXPECT_EQ(run(), -44);
    EXPECT_EQ(mode_of(failed / "job.jpg"), 0666 & ~mask);
    EXPECT_EQ(mode_of(failed / "job_err0r.txt"), 0666 & ~mask);
}

// The job folders are held from their check: a submitter who swaps their input or output folder
// for a link to another folder while the job runs gets nothing written or deleted there, and no
// file of it among their results.
TEST_F(RemoteJob, JobFoldersSwappedWhileTheJobRunsAreNotFollowed)
{
    const fs::path elsewhere = dir / "elsewhere";
    const fs::path moved = dir / "moved";
    for (const fs::path* folder : {&in, &out}) {
        SCOPED_TRACE(folder->string());
        fs::remove_all(elsewhere);
        fs::remove_all(moved);
        fs::create_directories(elsewhere);
        // Elsewhere looks like the job's folder: another transient and parameter file.
        const std::string other = write("elsewhere/job.dat", standard_chirp(1 << 13));
        const std::string other_bytes = read(other);
        ASSERT_EQ(write_text_file_atomic((elsewhere / "job.txt").string(), "other\r\n"), 0);
        data = write("root/Petro Incoming/ana/job.dat", standard_chirp(1 << 12));
        const std::string submitted = read(data);
        ASSERT_EQ(write_text_file_atomic((in / "job.txt").string(), "job\r\n"), 0);
        during_search = [&] {
            fs::rename(*folder, moved);
            fs::create_symlink(elsewhere, *folder);
        };
        choose(PDRAVO_MODE, 1);
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(sorted_entries(elsewhere), (Strings{"job.dat", "job.txt"}));
        EXPECT_EQ(read(other), other_bytes);
        const fs::path results = folder == &out ? moved : out;
        EXPECT_EQ(read(results / "job.dat"), submitted);
        EXPECT_EQ(read(results / "job.txt"), "job\r\n");
        EXPECT_TRUE(fs::exists(results / "job.pks"));
        fs::remove(*folder);
        fs::rename(moved, *folder);
        during_search = {};
        fs::remove_all(out);
        fs::create_directories(out);
    }
}

// The job's working folder is the program's own. A TEMP that is a link (here to a folder anyone
// may write, as /tmp) or that another account made first fails the job with the reason and the
// setting to mend, and nothing is made there. In a TEMP of ours the job's staging folder is held
// from its creation: swapped during the job for a folder whose names link to a secret file and
// to a file of the daemon's outside the root, it takes nothing: the results and the moved
// transient are the job's own and neither file is read or written.
TEST_F(RemoteJob, TheWorkFolderIsTheProgramsOwn)
{
    const fs::path shared = dir / "shared";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    fs::create_directory_symlink(shared, dir / "linked");
    std::vector<std::pair<std::string, std::string>> refused = {
        {(dir / "linked").string(), "is a link"}};
    if (::geteuid() == 0) {
        fs::create_directories(dir / "theirs");
        fs::permissions(dir / "theirs", fs::perms::owner_all);
        ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
        refused.push_back({(dir / "theirs").string(), "belongs to another user"});
    }
    for (const auto& [temp, says] : refused) {
        SCOPED_TRACE(temp);
        temp_dir = temp;
        console_clear();
        EXPECT_EQ(run(), kJobUnreadable);
        EXPECT_TRUE(console_has(says)) << says;
        EXPECT_TRUE(console_has("Set TEMP in dadereri.ini"));
        EXPECT_TRUE(sorted_entries(shared).empty());
        EXPECT_TRUE(fs::exists(failed / "job_err0r.txt"));
        for (const fs::path& f : {in, out, failed}) {
            fs::remove_all(f);
            fs::create_directories(f);
        }
        data = write("root/Petro Incoming/ana/job.dat", standard_chirp(1 << 12));
        ASSERT_EQ(write_text_file_atomic((in / "job.txt").string(), "Analysis Mode=1\r\n"), 0);
    }

    const fs::path work = dir / "work";
    fs::create_directories(work);
    fs::permissions(work, fs::perms::owner_all);
    temp_dir = work.string();
    const std::string secret = write("secret.dat", standard_chirp(1 << 13));
    const std::string secret_bytes = read(secret);
    const std::string daemons = (dir / "daemons.cfg").string();
    ASSERT_EQ(write_text_file_atomic(daemons, "the daemon's own"), 0);
    const std::string submitted = read(data);
    during_search = [&] {
        const Strings staging = sorted_entries(work);
        ASSERT_EQ(staging.size(), 1u);
        fs::rename(work / staging[0], dir / "moved");
        fs::create_directories(dir / "planted");
        fs::create_symlink(secret, dir / "planted" / "job.dat");
        fs::create_symlink(daemons, dir / "planted" / "job.pks");
        fs::create_directory_symlink(dir / "planted", work / staging[0]);
    };
    choose(PDRAVO_MODE, 1);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(read(daemons), "the daemon's own");
    EXPECT_EQ(read(secret), secret_bytes);
    EXPECT_EQ(read(out / "job.dat"), submitted);
    EXPECT_EQ(read(out / "job.pks").rfind("There were 3 Peaks found", 0), 0u);
    EXPECT_EQ(sorted_entries(dir / "planted"), (Strings{"job.dat", "job.pks"}));
}
