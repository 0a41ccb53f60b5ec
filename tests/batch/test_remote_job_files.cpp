// The remote job's files: the ".pks" list against lists written by an independent script, the
// checks of the names and folders submitters choose, the error reports and the moves of a job's
// inputs.
#include "batch/remote_job_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "datafiles/datafiles_state.h"
#include "datafiles/packed_files.h"
#include "deadline.h"
#include "planted_files.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "scratch_test.h"
#include "tavix_files.h"

namespace fs = std::filesystem;

namespace {

std::string golden(const std::string& name)
{
    const std::string path = std::string(TAVIX_FIXTURES) + "/../batch/golden/" + name;
    std::string text;
    EXPECT_TRUE(read_whole_file(path, text)) << path;
    return text;
}

std::string read(const std::string& path)
{
    std::string text;
    EXPECT_TRUE(read_whole_file(path, text)) << path;
    return text;
}

// Every name in a folder, hidden ones (a staging copy) included, sorted.
// The peaks of golden/make_remote_golden.py, in record order.
ScanParams three_peaks(double volts, double detect_time)
{
    ScanParams sp;
    sp.points = 1000000;
    sp.bandwidth = 1000000.0;
    sp.domain = 1;
    sp.cal_a = 1.0e8;
    sp.cal_b = 0.0;
    sp.trap_voltage = volts;
    sp.detect_time = detect_time;
    //                 height  position  freq fwhm
    sp.peaks = {PeakRecord{1000.0, 250000.0, 0, 0.004}, PeakRecord{2000.0, 200000.0, 0, 0.0},
                PeakRecord{500.0, 125000.0, 0, 0.0125}};
    sp.peak_count = 3;
    return sp;
}

RemotePeakListOptions golden_options()
{
    RemotePeakListOptions o;
    o.search_low_mz = 300.0;
    o.search_high_mz = 900.0;
    o.noise_threshold = 0.5f;
    o.peak_threshold = 1.0f;
    o.y_ref = 2000.0;
    o.scale = 2.5;
    o.mz_decimals = 4;
    return o;
}

class RemoteJobFiles : public ScratchTest {
protected:
    RemoteJobFiles() : ScratchTest("remote_files") {}
    void TearDown() override
    {
        user_file_open_hook() = {};
        ScratchTest::TearDown();
    }

    void plant(const std::string& kind, const std::string& name)
    {
        plant_at(kind, path(name), path("outside"));
    }
    // Planted before the job's files are looked at, or just before the one opening of `name`
    // (after every check).
    void plant_when(bool between, const std::string& kind, const std::string& name)
    {
        if (!between) {
            plant(kind, name);
            return;
        }
        user_file_open_hook() = [this, kind, name](int, const std::string& opened) {
            if (path_file_name(opened) == path_file_name(name)) {
                user_file_open_hook() = {};
                plant(kind, name);
            }
        };
    }
    // Ends the program when a read of /dev/zero runs on; frees a read waiting on a FIFO.
    static std::function<void()> bound_for(const std::string& kind, const std::string& at)
    {
        return kind == "zero" ? end_the_program("a read through a link to /dev/zero went on")
                              : release_fifos({at});
    }
};

const std::vector<std::string>& kPlanted = planted_kinds();

}  // namespace

TEST(RemotePeakList, MatchesTheListsOfTheScript)
{
    // Rows from the last record to the first; a width of 0 has resolving power 0.
    EXPECT_EQ(format_remote_peak_list(three_peaks(1.0, 0.5), golden_options()),
              golden("remote_positive.pks"));
    EXPECT_EQ(format_remote_peak_list(three_peaks(-1.0, 0.0), golden_options()),
              golden("remote_negative.pks"));
    // A trap voltage of 0 is positive.
    const std::string zero = format_remote_peak_list(three_peaks(0.0, 0.0), golden_options());
    EXPECT_NE(zero.find("\r\nPOSITIVE ION MODE\r\n"), std::string::npos);
    // Without peaks the centre of mass reads 0.
    ScanParams none = three_peaks(1.0, 0.0);
    none.peaks.clear();
    none.peak_count = 0;
    EXPECT_EQ(format_remote_peak_list(none, golden_options()), golden("remote_empty.pks"));
}

TEST(RemoteJobNames, OnlyBareDataFileNamesAndListedUsersMakeBases)
{
    RemoteJobSite site;
    site.root = "/srv/jobs";
    site.users = {"ana", "ben"};
    struct Case {
        std::string file;
        std::string user;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"run12.dat", "ana", true},
        {"x y-1_2.3.dat", "ben", true},
        {"../x.dat", "ana", false},
        {"a/b.dat", "ana", false},
        {"a\\b.dat", "ana", false},
        {".dat", "ana", false},
        {"x.txt", "ana", false},
        {"x.DAT", "ana", false},
        {"x..dat", "ana", false},
        {std::string("x\x01.dat"), "ana", false},
        {std::string(296, 'a') + ".dat", "ana", false},
        // Its longest result, NAME_preprocessed.csv, must fit in a name of 255 bytes.
        {std::string(238, 'a') + ".dat", "ana", true},
        {std::string(239, 'a') + ".dat", "ana", false},
        {std::string(251, 'a') + ".dat", "ana", false},
        // The panels carry names as text: bytes that are no UTF-8 cannot pass through them.
        {"r\xc3\xa9sum\xc3\xa9.dat", "ana", true},
        {"r\xe9sum\xe9.dat", "ana", false},
        {"x\xed\xa0\x80.dat", "ana", false},  // a UTF-16 surrogate
        {"run12.dat", "eve", false},
        {"run12.dat", "", false},
        {"run12.dat", "../ana", false},
    };
    for (const Case& c : cases) {
        RemoteJobBases b;
        std::string why;
        EXPECT_EQ(remote_job_bases(site, c.file, c.user, b, why), c.ok) << c.file << " " << c.user;
        EXPECT_EQ(why.empty(), c.ok) << c.file;
    }
    // A job root so deep that a longer name's results no longer fit in a path.
    RemoteJobSite deep = site;
    for (int i = 0; i < 20; ++i)
        deep.root += "/" + std::string(199, 'r');
    RemoteJobBases b;
    std::string why;
    EXPECT_TRUE(remote_job_bases(deep, "a.dat", "ana", b, why)) << why;
    EXPECT_FALSE(remote_job_bases(deep, std::string(60, 'a') + ".dat", "ana", b, why));
    EXPECT_NE(why.find("the system's limit of 4096 bytes"), std::string::npos) << why;

    // The log shows a refused name so that it cannot make lines of its own or forge text.
    const std::vector<std::pair<std::string, std::string>> shown = {
        {"run12.dat", "\"run12.dat\""},
        {"r\xc3\xa9.dat", "\"r\xc3\xa9.dat\""},
        {"a\nPetro Daemon: done.dat", "\"a\\x0aPetro Daemon: done.dat\""},
        {"a\r\"b\\c\x7f.dat", "\"a\\x0d\\x22b\\x5cc\\x7f.dat\""},
        {"r\xe9.dat", "\"r\\xe9.dat\""},
        {"a\xc2\x85"
         "b\xe2\x80\xa8"
         "c",
         "\"a\\xc2\\x85b\\xe2\\x80\\xa8c\""},
    };
    for (const auto& [name, text] : shown) {
        EXPECT_EQ(quoted_job_name(name), text);
        why.clear();
        remote_job_bases(site, name + ".dat", "ana", b, why);
        EXPECT_EQ(why.find_first_of("\r\n"), std::string::npos) << why;
    }
    ASSERT_TRUE(remote_job_bases(site, "run12.dat", "ana", b, why));
    EXPECT_EQ(b.name, "run12");
    EXPECT_EQ(b.output, "/srv/jobs/Processed Petro/ana/run12");
    EXPECT_EQ(b.input, "/srv/jobs/Petro Incoming/ana/run12");
    EXPECT_EQ(b.fail, "/srv/jobs/Petro Failed/ana/run12");

    // A folder name that climbs out of the root is no folder of the site; no root, no job.
    RemoteJobSite climbing = site;
    climbing.output = "../elsewhere";
    EXPECT_FALSE(remote_job_bases(climbing, "run12.dat", "ana", b, why));
    RemoteJobSite unset = site;
    unset.root.clear();
    EXPECT_FALSE(remote_job_bases(unset, "run12.dat", "ana", b, why));

    // A refused job's report: its cleaned name in the user's fail folder; none for a stranger.
    const std::vector<std::pair<std::string, std::string>> cleaned = {
        {"../x.dat", ".._x"},     {"a/b.dat", "a_b"},     {"x.txt", "x.txt"},
        {"r\xc3\xa9.dat", "r__"}, {"a b;c.dat", "a_b_c"}, {".dat", ""},
    };
    for (const auto& [file, name] : cleaned)
        EXPECT_EQ(cleaned_job_name(file), name) << file;
    EXPECT_EQ(cleaned_job_name(std::string(300, 'z') + ".dat").size(), 200u);
    EXPECT_EQ(refused_job_fail_base(site, "../x.dat", "ana"), "/srv/jobs/Petro Failed/ana/.._x");
    EXPECT_EQ(refused_job_fail_base(site, "../x.dat", "eve"), "");
}

TEST(RemoteJobReports, CodesAndTheirSecondLines)
{
    const std::vector<std::pair<int, std::string>> reports = {
        {-10, "Error Code = -10\r\n"},
        {-44, "Error Code = -44\r\nPeak Picking parameters too low. See Administrator.\r\n"},
        {-2, "Error Code = -2\r\nNo Suitable Calibration Class was found.\r\n"},
        {-1, "Error Code = -1\r\nThe data file could not be read.\r\n"},
        {-5, "Error Code = -5\r\nThe job name or its files were refused.\r\n"},
        {-6, "Error Code = -6\r\nThe phase optimisation failed.\r\n"},
        {-7, "Error Code = -7\r\nA result file could not be written.\r\n"},
        {-11, "Error Code = -11\r\nThe calibration series had too few peaks within the "
              "calibration error limit.\r\n"},
    };
    for (const auto& [code, text] : reports)
        EXPECT_EQ(job_error_report(code), text) << code;
}

TEST_F(RemoteJobFiles, ErrorFileIsWrittenBesideTheFailBase)
{
    ASSERT_EQ(PrintErrorFile(path("run12"), -44), 0);
    EXPECT_EQ(read(path("run12_err0r.txt")), job_error_report(-44));
    // An existing report is replaced.
    ASSERT_EQ(PrintErrorFile(path("run12"), -10), 0);
    EXPECT_EQ(read(path("run12_err0r.txt")), "Error Code = -10\r\n");
    EXPECT_NE(PrintErrorFile(path("missing/run12"), -10), 0);
}

TEST_F(RemoteJobFiles, MovesCopyBothThenDeleteBothAndReplaceTargets)
{
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "out");
    write("in/run.dat", "transient");
    write("in/run.txt", "Analysis Mode=1\r\n");
    write("out/run.dat", "an older job of the same name");
    ASSERT_EQ(MoveSourceFilestoProcessedDir(path("out/run"), path("in/run")), 0);
    EXPECT_EQ(read(path("out/run.dat")), "transient");
    EXPECT_EQ(read(path("out/run.txt")), "Analysis Mode=1\r\n");
    EXPECT_FALSE(fs::exists(dir / "in/run.dat"));
    EXPECT_FALSE(fs::exists(dir / "in/run.txt"));
    EXPECT_EQ(sorted_entries(dir / "out"), (std::vector<std::string>{"run.dat", "run.txt"}));
}

TEST_F(RemoteJobFiles, AnInputThatCannotBeCopiedLeavesEverythingInPlace)
{
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "fail");
    write("in/elsewhere.txt", "not the job's");
    struct Case {
        std::string name;
        std::function<void()> make_txt;
    };
    const std::vector<Case> cases = {
        {"missing", [] {}},
        {"link", [&] { fs::create_symlink(dir / "in/elsewhere.txt", dir / "in/link.txt"); }},
        {"folder", [&] { fs::create_directories(dir / "in/folder.txt"); }},
    };
    for (const Case& c : cases) {
        write("in/" + c.name + ".dat", "transient");
        c.make_txt();
        EXPECT_LT(MoveSourceFilestoFailDir(path("fail/" + c.name), path("in/" + c.name)), 0)
            << c.name;
        EXPECT_EQ(read(path("in/" + c.name + ".dat")), "transient") << c.name;
        EXPECT_TRUE(sorted_entries(dir / "fail").empty()) << c.name;
    }
    EXPECT_EQ(read(path("in/elsewhere.txt")), "not the job's");
    // A link in place of the data file is not followed either.
    fs::create_symlink(dir / "in/elsewhere.txt", dir / "in/linked.dat");
    write("in/linked.txt", "job");
    EXPECT_LT(MoveSourceFilestoFailDir(path("fail/linked"), path("in/linked")), 0);
    EXPECT_TRUE(fs::is_symlink(dir / "in/linked.dat"));
    EXPECT_EQ(read(path("in/linked.txt")), "job");
    EXPECT_TRUE(sorted_entries(dir / "fail").empty());
    EXPECT_FALSE(remote_job_input_ok(path("in/linked.dat")));
    EXPECT_TRUE(remote_job_input_ok(path("in/linked.txt")));
}

// Job folders that are links: a user folder, or the job folder that holds it, leading outside
// the root is refused for every job of that user; links that stay inside the root are folders
// like any other.
TEST_F(RemoteJobFiles, UserFoldersThatLeadOutsideTheRootAreRefused)
{
    const fs::path root = dir / "root";
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    fs::create_directories(root / "spare");
    RemoteJobSite site;
    site.root = root.string();
    site.users = {"ana"};
    struct Case {
        std::string what;
        fs::path link;  // made as a link to `target` (nothing made when empty)
        fs::path target;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"plain folders", {}, {}, true},
        {"input folder outside", root / "Petro Incoming" / "ana", outside, false},
        {"output folder outside", root / "Processed Petro" / "ana", outside, false},
        {"fail folder outside", root / "Petro Failed" / "ana", outside, false},
        {"fail folder by a relative link", root / "Petro Failed" / "ana", "../../outside", false},
        {"job folder outside", root / "Processed Petro", outside, false},
        {"dangling link", root / "Processed Petro" / "ana", dir / "gone", false},
        {"link to the root itself", root / "Petro Failed" / "ana", root, false},
        {"link inside the root", root / "Processed Petro" / "ana", root / "spare", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root / "Petro Incoming");
        fs::remove_all(root / "Processed Petro");
        fs::remove_all(root / "Petro Failed");
        for (const char* f : {"Petro Incoming", "Processed Petro", "Petro Failed"})
            fs::create_directories(root / f);
        if (!c.link.empty()) {
            fs::remove_all(c.link);
            fs::create_symlink(c.target, c.link);
        }
        RemoteJobBases b;
        std::string why;
        EXPECT_EQ(remote_job_bases(site, "run12.dat", "ana", b, why), c.ok);
        if (!c.ok)
            EXPECT_NE(why.find("leads outside the job root"), std::string::npos) << why;
        // A refused job's report never goes through a fail folder that leads outside.
        const bool fail_outside = !c.ok && c.link.string().find("Failed") != std::string::npos;
        EXPECT_EQ(refused_job_fail_base(site, "x.dat", "ana").empty(), fail_outside);
    }
    // Folders still to be made are judged by the part that exists.
    EXPECT_TRUE(remote_job_folder_inside(root.string(), (root / "new" / "ana").string()));
    EXPECT_FALSE(remote_job_folder_inside(root.string(), (root / ".." / "x").string()));
    fs::create_symlink(outside, root / "away");
    EXPECT_FALSE(remote_job_folder_inside(root.string(), (root / "away" / "ana").string()));
    // The root may itself be reached through a link.
    fs::create_symlink(root, dir / "root-link");
    EXPECT_TRUE(remote_job_folder_inside((dir / "root-link").string(),
                                         (root / "Petro Failed" / "ana").string()));
}

// Results and reports in the job folders replace a link planted at their name; the file the
// link points to stays as it was.
TEST_F(RemoteJobFiles, ReportsAndMovesReplaceAPlantedLink)
{
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "fail");
    write("victim", "not the job's");
    for (const char* name : {"fail/run_err0r.txt", "fail/run.dat", "fail/run.txt"})
        fs::create_symlink(dir / "victim", dir / name);
    write("in/run.dat", "transient");
    write("in/run.txt", "job");
    ASSERT_EQ(PrintErrorFile(path("fail/run"), -2), 0);
    ASSERT_EQ(MoveSourceFilestoFailDir(path("fail/run"), path("in/run")), 0);
    EXPECT_EQ(read(path("victim")), "not the job's");
    for (const char* name : {"fail/run_err0r.txt", "fail/run.dat", "fail/run.txt"})
        EXPECT_FALSE(fs::is_symlink(dir / name)) << name;
    EXPECT_EQ(read(path("fail/run_err0r.txt")), job_error_report(-2));
    EXPECT_EQ(read(path("fail/run.dat")), "transient");
}

// The copies keep the inputs' permission bits: a submitter's private file stays private.
TEST_F(RemoteJobFiles, MovedInputsKeepTheirPermissionBits)
{
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "out");
    for (const mode_t mode : {0600, 0640, 0664, 0444}) {
        SCOPED_TRACE(mode);
        write("in/run.dat", "transient");
        write("in/run.txt", "job");
        ASSERT_EQ(::chmod(path("in/run.dat").c_str(), mode), 0);
        ASSERT_EQ(::chmod(path("in/run.txt").c_str(), 0600), 0);
        ASSERT_EQ(MoveSourceFilestoProcessedDir(path("out/run"), path("in/run")), 0);
        struct stat st {};
        ASSERT_EQ(::stat(path("out/run.dat").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode);
        ASSERT_EQ(::stat(path("out/run.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

// A ".txt" left alone by a move cut short between its two deletes goes once the same bytes lie
// beside the job's ".dat" in the output or fail folder; anything else stays.
TEST_F(RemoteJobFiles, OnlyALeftoverOfAMovedJobIsRemoved)
{
    struct Case {
        std::string what;
        std::function<void()> arrange;
        int result;
    };
    const auto both = [this](const std::string& folder, const std::string& txt) {
        write(folder + "/run.dat", "t");
        write(folder + "/run.txt", txt);
    };
    const std::vector<Case> cases = {
        {"moved to output", [&] { both("out", "job"); }, 1},
        {"moved to fail", [&] { both("fail", "job"); }, 1},
        {"never moved", [] {}, 0},
        {"other bytes", [&] { both("out", "job 2"); }, 0},
        {"no .dat there", [&] { write("out/run.txt", "job"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"in", "out", "fail"}) {
            fs::remove_all(dir / f);
            fs::create_directories(dir / f);
        }
        write("in/run.txt", "job");
        c.arrange();
        EXPECT_EQ(remove_leftover_job_txt(path("in/run.txt"), path("out/run"), path("fail/run")),
                  c.result);
        EXPECT_EQ(fs::exists(dir / "in/run.txt"), c.result != 1);
    }
    // A link at the leftover's name is no leftover.
    fs::remove(dir / "in/run.txt");
    write("out/run.dat", "t");
    write("out/run.txt", "job");
    fs::create_symlink(dir / "out/run.txt", dir / "in/run.txt");
    EXPECT_EQ(remove_leftover_job_txt(path("in/run.txt"), path("out/run"), path("fail/run")), 0);
    EXPECT_TRUE(fs::is_symlink(dir / "in/run.txt"));
}

// A job's inputs are each opened once for their move: a FIFO, a link to /dev/zero or a link to a
// file outside put at a name, before the move or between its checks and that opening, fails the
// move at once; every input stays and nothing of the outside file reaches the target folder.
TEST_F(RemoteJobFiles, MovedInputsAreOpenedOnceNeverWaitedOnNeverFollowed)
{
    write("outside", "outside bytes");
    for (const bool between : {false, true})
        for (const std::string& kind : kPlanted)
            for (const char* ext : {".dat", ".txt"}) {
                const std::string name = std::string("in/run") + ext;
                SCOPED_TRACE(testing::Message()
                             << kind << " at " << name << (between ? " after the checks" : ""));
                for (const char* f : {"in", "out"}) {
                    fs::remove_all(dir / f);
                    fs::create_directories(dir / f);
                }
                write("in/run.dat", "transient");
                write("in/run.txt", "job");
                plant_when(between, kind, name);
                {
                    const Deadline bound(bound_for(kind, path(name)));
                    EXPECT_LT(MoveSourceFilestoProcessedDir(path("out/run"), path("in/run")), 0);
                    EXPECT_FALSE(bound.expired());
                }
                EXPECT_TRUE(sorted_entries(dir / "out").empty());
                EXPECT_EQ(sorted_entries(dir / "in"),
                          (std::vector<std::string>{"run.dat", "run.txt"}));
                EXPECT_EQ(read(path("outside")), "outside bytes");
            }
}

// The job's data file is read once into a copy of the daemon's own; what stands at its name is
// refused when it is no regular file within the limit, and nothing is left of the copy.
TEST_F(RemoteJobFiles, TheDataFileIsStagedFromItsOneOpening)
{
    write("outside", "outside bytes");
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "staging");
    const HeldFolder in(path("in"));
    for (const bool between : {false, true})
        for (const std::string& kind : kPlanted) {
            SCOPED_TRACE(kind + (between ? " after the checks" : ""));
            fs::remove(dir / "in/run.dat");
            write("in/run.dat", "transient");
            plant_when(between, kind, "in/run.dat");
            StagedInput staged;
            std::string why;
            const Deadline bound(bound_for(kind, path("in/run.dat")));
            EXPECT_EQ(stage_job_input(in.fd(), "run.dat", kJobDataMax, path("staging/run.dat"),
                                      staged, why),
                      kJobRefused);
            EXPECT_FALSE(bound.expired());
            EXPECT_EQ(why, kind == "fifo" ? "is not a regular file (a pipe, device or socket)"
                                          : "is a link");
            EXPECT_TRUE(staged.path.empty());
            EXPECT_TRUE(sorted_entries(dir / "staging").empty());
        }
    fs::remove(dir / "in/run.dat");
    write("in/run.dat", "transient");
    ASSERT_EQ(::chmod(path("in/run.dat").c_str(), 0640), 0);
    StagedInput staged;
    std::string why;
    EXPECT_EQ(stage_job_input(in.fd(), "run.dat", 8, path("staging/big.dat"), staged, why),
              kJobRefused);
    EXPECT_EQ(why, "is larger than 8 bytes");
    ASSERT_EQ(stage_job_input(in.fd(), "run.dat", 9, path("staging/run.dat"), staged, why), 0);
    EXPECT_EQ(staged.path, path("staging/run.dat"));
    EXPECT_EQ(staged.mode, 0640u);
    EXPECT_EQ(read(staged.path), "transient");
    struct stat st {};
    ASSERT_EQ(::stat(staged.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A copy is made new, never through what stands at its name.
    StagedInput again;
    EXPECT_EQ(stage_job_input(in.fd(), "run.dat", 9, staged.path, again, why), kJobUnreadable);
    EXPECT_TRUE(again.path.empty());
    EXPECT_EQ(read(staged.path), "transient");

    // The job's move takes the bytes it read, whatever stands at the input's name by then, and
    // leaves what stands there: it is not the file the job read.
    fs::create_directories(dir / "out");
    write("in/run.txt", "job");
    plant("outside", "in/run.dat");
    RemoteJobBases bases;
    bases.name = "run";
    bases.input = path("in/run");
    bases.output = path("out/run");
    RemoteJobFolders folders;
    folders.input = HeldFolder(path("in"));
    folders.output = HeldFolder(path("out"));
    folders.data = staged;
    ASSERT_EQ(MoveSourceFilestoProcessedDir(bases, folders), 0);
    EXPECT_EQ(read(path("out/run.dat")), "transient");
    ASSERT_EQ(::stat(path("out/run.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(sorted_entries(dir / "in"), std::vector<std::string>{"run.dat"});
    EXPECT_TRUE(fs::is_symlink(dir / "in" / "run.dat"));
    EXPECT_EQ(read(path("outside")), "outside bytes");
}

// A lone ".txt" is read once, as any user's file: a FIFO or a link there, put before the scan or
// between its check and the read, is no leftover; nothing waits, nothing grows, nothing is
// deleted.
TEST_F(RemoteJobFiles, ALoneTxtIsReadOnceNeverWaitedOnNeverFollowed)
{
    for (const char* f : {"in", "out", "fail"})
        fs::create_directories(dir / f);
    write("out/run.dat", "t");
    write("out/run.txt", "job");
    // The outside file holds the very bytes of the moved copy.
    write("outside", "job");
    for (const bool between : {false, true})
        for (const std::string& kind : kPlanted) {
            SCOPED_TRACE(kind + (between ? " after the check" : ""));
            fs::remove(dir / "in/run.txt");
            write("in/run.txt", "job");
            plant_when(between, kind, "in/run.txt");
            const Deadline bound(bound_for(kind, path("in/run.txt")));
            EXPECT_EQ(
                remove_leftover_job_txt(path("in/run.txt"), path("out/run"), path("fail/run")), 0);
            EXPECT_FALSE(bound.expired());
            struct stat st {};
            EXPECT_EQ(::lstat(path("in/run.txt").c_str(), &st), 0);
            EXPECT_EQ(read(path("outside")), "job");
        }
    // A larger file is no job's ".txt".
    fs::remove(dir / "in/run.txt");
    write("out/run.txt", std::string(kJobTextMax + 1, 'j'));
    write("in/run.txt", std::string(kJobTextMax + 1, 'j'));
    EXPECT_EQ(remove_leftover_job_txt(path("in/run.txt"), path("out/run"), path("fail/run")), 0);
    EXPECT_TRUE(fs::exists(dir / "in/run.txt"));
}

// A job folder is held only where it lies below the root as held; a link that leads elsewhere is
// refused, one that stays inside is held as the folder it leads to.
TEST_F(RemoteJobFiles, JobFoldersAreHeldOnlyBelowTheRoot)
{
    const fs::path root = dir / "root";
    fs::create_directories(root / "Processed Petro" / "ana");
    fs::create_directories(root / "spare");
    fs::create_directories(dir / "outside");
    fs::create_symlink(dir / "outside", root / "Processed Petro" / "away");
    fs::create_symlink(root / "spare", root / "Processed Petro" / "ben");
    EXPECT_TRUE(hold_job_folder(root.string(), (root / "Processed Petro" / "ana").string()).ok());
    EXPECT_FALSE(hold_job_folder(root.string(), (root / "Processed Petro" / "away").string()).ok());
    EXPECT_FALSE(hold_job_folder(root.string(), (root / "missing").string()).ok());
    EXPECT_FALSE(hold_job_folder(root.string(), root.string()).ok());
    const HeldFolder ben =
        hold_job_folder(root.string(), (root / "Processed Petro" / "ben").string());
    ASSERT_TRUE(ben.ok());
    EXPECT_EQ(ben.real_path(), fs::canonical(root / "spare").string());
}

namespace {

// A file of `length` bytes holding only `head` at its start and `tail` at its end; the rest is a
// hole where the file system keeps them.
void write_sparse(const std::string& at, const std::string& head, long long length,
                  const std::string& tail)
{
    const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    const off_t end = static_cast<off_t>(length - static_cast<long long>(tail.size()));
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), end), static_cast<ssize_t>(tail.size()));
    ::close(fd);
}

long long disk_used(const std::string& at)
{
    struct stat st {};
    return ::stat(at.c_str(), &st) == 0 ? st.st_blocks * 512LL : -1;
}

// Runs `work` in a child process that `hook` kills (SIGKILL) where it is set to; true when the
// child died of it.
bool killed_in(const std::function<void()>& arm, const std::function<void()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        arm();
        work();
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}

void kill_me(int, const std::string&) { ::raise(SIGKILL); }

}  // namespace

// A sparse ".dat" (a length with little written) costs the daemon the disk its bytes hold, not
// its length: its staged copy and its moved copy keep the holes and read back the same.
TEST_F(RemoteJobFiles, ASparseDataFileCostsWhatItHolds)
{
    constexpr long long kLength = 1LL << 30;
    for (const char* f : {"in", "staging", "out"})
        fs::create_directories(dir / f);
    write_sparse(path("in/run.dat"), "TAVIX header", kLength, "last");
    write("in/run.txt", "job");
    if (disk_used(path("in/run.dat")) >= kLength / 2)
        GTEST_SKIP() << "this file system keeps no holes";
    const long long submitted = disk_used(path("in/run.dat"));

    const HeldFolder in(path("in"));
    StagedInput staged;
    std::string why;
    ASSERT_EQ(
        stage_job_input(in.fd(), "run.dat", kJobDataMax, path("staging/run.dat"), staged, why), 0)
        << why;
    RemoteJobBases bases;
    bases.name = "run";
    bases.input = path("in/run");
    bases.output = path("out/run");
    RemoteJobFolders folders;
    folders.input = HeldFolder(path("in"));
    folders.output = HeldFolder(path("out"));
    folders.data = staged;
    ASSERT_EQ(MoveSourceFilestoProcessedDir(bases, folders), 0);
    for (const char* copy : {"staging/run.dat", "out/run.dat"}) {
        SCOPED_TRACE(copy);
        EXPECT_EQ(file_size(path(copy)), kLength);
        EXPECT_LE(disk_used(path(copy)), submitted + (64 << 10)) << "bytes of disk used";
        std::string bytes(12, '\0');
        std::FILE* f = std::fopen(path(copy).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
        EXPECT_EQ(bytes, "TAVIX header");
        EXPECT_EQ(std::fseek(f, -4, SEEK_END), 0);
        bytes.resize(4);
        EXPECT_EQ(std::fread(bytes.data(), 1, 4, f), 4u);
        EXPECT_EQ(bytes, "last");
        std::fclose(f);
    }
}

// The daemon killed between the input copies and their deletes: the inputs still wait, their
// copies are whole in the output folder. Such a pair is recognised as done and its inputs go;
// anything short of it (a pair submitted again since, other bytes, one file copied, a failed
// job without its report) stays to be run.
TEST_F(RemoteJobFiles, InputsMovedBeforeAKillAreDoneAndGo)
{
    struct Case {
        std::string what;
        std::function<void()> arrange;  // after the kill
        int result;
    };
    // The inputs made again after their copies: ctime moves on only with the clock.
    const auto submitted_again = [this] {
        struct stat copy {
        }, input{};
        ASSERT_EQ(::stat(path("out/run.dat").c_str(), &copy), 0);
        do {
            write("in/run.dat", "transient");
            ASSERT_EQ(::stat(path("in/run.dat").c_str(), &input), 0);
        } while (input.st_ctim.tv_sec == copy.st_ctim.tv_sec &&
                 input.st_ctim.tv_nsec == copy.st_ctim.tv_nsec);
    };
    const auto to_fail = [this](bool report) {
        fs::rename(dir / "out/run.dat", dir / "fail/run.dat");
        fs::rename(dir / "out/run.txt", dir / "fail/run.txt");
        if (report)
            write("fail/run_err0r.txt", job_error_report(kJobNoClass));
    };
    const std::vector<Case> cases = {
        {"killed before the deletes", [] {}, 1},
        {"moved to fail, reported", [&] { to_fail(true); }, 1},
        {"moved to fail, not reported", [&] { to_fail(false); }, 0},
        {"submitted again since", submitted_again, 0},
        {"other bytes", [&] { write("out/run.txt", "another job"); }, 0},
        {"only the .dat copied", [&] { fs::remove(dir / "out/run.txt"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"in", "out", "fail"}) {
            fs::remove_all(dir / f);
            fs::create_directories(dir / f);
        }
        write("in/run.dat", "transient");
        write("in/run.txt", "job");
        ASSERT_TRUE(
            killed_in([] { user_file_remove_hook() = kill_me; },
                      [this] { MoveSourceFilestoProcessedDir(path("out/run"), path("in/run")); }));
        EXPECT_EQ(sorted_entries(dir / "in"), (std::vector<std::string>{"run.dat", "run.txt"}));
        EXPECT_EQ(read(path("out/run.dat")), "transient");
        c.arrange();
        EXPECT_EQ(remove_moved_job_inputs(path("in/run"), path("out/run"), path("fail/run")),
                  c.result);
        EXPECT_EQ(sorted_entries(dir / "in").empty(), c.result == 1);
    }
}

// What a daemon killed mid-job leaves of its own goes when a daemon starts: hidden copies in the
// users' output and fail folders and staging folders in the work folder, of a process that is
// gone, however new. The files of a live run, and anything not ours, stay.
TEST_F(RemoteJobFiles, ADaemonsLeftoversGoAtTheNextStart)
{
    RemoteJobSite site;
    site.root = folder;
    site.users = {"ann"};
    for (const char* f : {"Petro Incoming/ann", "Processed Petro/ann", "Petro Failed/ann", "work"})
        fs::create_directories(dir / f);
    fs::permissions(dir / "work", fs::perms::owner_all);
    temp_dir = path("work");
    write("Petro Incoming/ann/run.dat", "transient");
    write("Petro Incoming/ann/run.txt", "job");
    // Killed once its ".dat" was copied, while its ".txt" was opened.
    ASSERT_TRUE(killed_in(
        [] {
            user_file_open_hook() = [](int, const std::string& name) {
                if (ends_with(name, ".txt"))
                    ::raise(SIGKILL);
            };
        },
        [this] {
            MoveSourceFilestoProcessedDir(path("Processed Petro/ann/run"),
                                          path("Petro Incoming/ann/run"));
        }));
    // Killed while a job's staging folder held its copy.
    ASSERT_TRUE(killed_in([] {},
                          [] {
                              UnpackFolder staging;
                              if (staging.ok())
                                  write_text_file_atomic(staging.file("run.dat"), "transient");
                              ::raise(SIGKILL);
                          }));
    EXPECT_EQ(sorted_entries(dir / "Processed Petro/ann").size(), 1u);
    EXPECT_EQ(sorted_entries(dir / "work").size(), 1u);
    const std::string live = ".tavix-" + std::to_string(::getpid()) + "-liverun1.part";
    write("Petro Failed/ann/" + live, "being written");
    write("Processed Petro/ann/notes.txt", "the user's");

    EXPECT_EQ(remove_daemon_leftovers(site), 2);
    EXPECT_EQ(sorted_entries(dir / "Processed Petro/ann"), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(sorted_entries(dir / "Petro Failed/ann"), std::vector<std::string>{live});
    EXPECT_TRUE(sorted_entries(dir / "work").empty());
    EXPECT_EQ(sorted_entries(dir / "Petro Incoming/ann"),
              (std::vector<std::string>{"run.dat", "run.txt"}));
}
