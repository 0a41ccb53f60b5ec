#include "batch/job_scan.h"
#include "scratch_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(JobScanHelpers, NamesListsAndTimes)
{
    std::string txt;
    EXPECT_EQ(CheckforDat("sample01.dat", txt), 1);
    EXPECT_EQ(txt, "sample01.txt");
    txt = "unchanged";
    EXPECT_EQ(CheckforDat("sample01.DAT", txt), -1);
    EXPECT_EQ(txt, "unchanged");
    EXPECT_EQ(CheckforDat("sample01.txt", txt), -1);

    const std::vector<std::string> names = {"a.dat", "b.dat", "c.dat"};
    EXPECT_EQ(CheckforTxt("b.dat", names, 3), 1);
    EXPECT_EQ(CheckforTxt("c.dat", names, 2), -1);
    EXPECT_EQ(CheckforTxt("B.dat", names, 3), -1);

    int a[6] = {2026, 3, 1, 10, 0, 0};
    const int later[6] = {2026, 3, 1, 10, 0, 1};
    const int earlier[6] = {2025, 12, 31, 23, 59, 59};
    EXPECT_EQ(CompareFileTimes(a, later), -1);
    EXPECT_EQ(a[5], 0);
    EXPECT_EQ(CompareFileTimes(a, a), 0);
    EXPECT_EQ(CompareFileTimes(a, earlier), 1);
    EXPECT_EQ(a[0], 2025);
    EXPECT_EQ(a[5], 59);
}

class JobScanFolders : public ScratchTest {
protected:
    JobScanFolders() : ScratchTest("batch") {}
    void SetUp() override
    {
        ScratchTest::SetUp();
        fs::create_directories(dir / "in" / "ann");
        fs::create_directories(dir / "in" / "bob");
        folders = {{"ann", (dir / "in" / "ann").string()}, {"bob", (dir / "in" / "bob").string()}};
    }
    // A file of `bytes` bytes, `age` seconds old.
    std::string put(const std::string& rel, size_t bytes, int age)
    {
        const fs::path p = dir / "in" / rel;
        std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(age));
        return p.string();
    }
    std::optional<FoundJob> tick() { return scan.next(folders, waiting); }

    std::vector<JobFolder> folders;
    JobScan scan;
    int waiting = -1;
};

TEST_F(JobScanFolders, TakesStableJobsOldestFirstOnePerScan)
{
    put("ann/new.dat", 100, 10);
    put("ann/new.txt", 10, 10);
    put("bob/old.dat", 100, 500);
    put("bob/old.txt", 10, 500);
    put("bob/upper.DAT", 100, 900);
    put("bob/upper.txt", 10, 900);
    put("bob/lonely.dat", 100, 900);  // no ".txt": waits
    fs::create_directory(dir / "in" / "bob" / "folder.dat");

    // First sight: nothing is known to be complete yet.
    EXPECT_FALSE(tick());
    EXPECT_EQ(waiting, 3);
    auto job = tick();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->user, "bob");
    EXPECT_EQ(job->name, "old.dat");
    EXPECT_EQ(job->txt_path, (dir / "in" / "bob" / "old.txt").string());
    EXPECT_EQ(waiting, 2);
    fs::remove(job->dat_path);
    fs::remove(job->txt_path);

    job = tick();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->name, "new.dat");
    EXPECT_EQ(job->user, "ann");
    fs::remove(job->dat_path);
    fs::remove(job->txt_path);

    // The ".dat" without its ".txt" waits until the ".txt" has been there for a scan.
    EXPECT_FALSE(tick());
    EXPECT_EQ(waiting, 1);
    put("bob/lonely.txt", 10, 900);
    EXPECT_FALSE(tick());
    job = tick();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->name, "lonely.dat");
}

// The users take turns, and a file time the submitter sets moves no job ahead of another user's
// nor ahead of the submitter's own earlier jobs: jobs dated 1970, put in before and during the
// run, let the other user's job run in the first round, and each user's jobs run in the order
// the scan first saw them.
TEST_F(JobScanFolders, UsersTakeTurnsAndOldDatesJumpNoQueue)
{
    const auto dated_1970 = [this](const std::string& rel) {
        const fs::path p = dir / "in" / rel;
        std::ofstream(p, std::ios::binary) << "x";
        const auto epoch = std::chrono::file_clock::from_sys(std::chrono::sys_seconds{});
        fs::last_write_time(p, epoch);
    };
    for (const char* job : {"ann/old1", "ann/old2", "ann/old3", "ann/old4"}) {
        dated_1970(std::string(job) + ".dat");
        dated_1970(std::string(job) + ".txt");
    }
    put("ann/new1.dat", 100, 0);
    put("ann/new1.txt", 10, 0);
    put("bob/b1.dat", 100, 0);
    put("bob/b1.txt", 10, 0);
    std::vector<std::string> taken;
    const auto take = [&] {
        const auto job = tick();
        if (job) {
            taken.push_back(job->user + "/" + job->name);
            fs::remove(job->dat_path);
            fs::remove(job->txt_path);
        }
    };
    take();  // first sight
    take();
    take();
    EXPECT_EQ(taken, (std::vector<std::string>{"ann/old1.dat", "bob/b1.dat"}));

    // A steady feed of old-dated jobs: each new one waits behind the jobs seen before it, and
    // bob's next job, put in once ann's feed has begun, runs as soon as it is ready.
    dated_1970("ann/feed1.dat");
    dated_1970("ann/feed1.txt");
    take();  // old2
    put("bob/b2.dat", 100, 0);
    put("bob/b2.txt", 10, 0);
    dated_1970("ann/feed2.dat");
    dated_1970("ann/feed2.txt");
    take();  // old3
    take();  // b2, ready now
    for (int i = 0; i < 5; ++i)
        take();
    // Jobs first seen by the same scan go by their times among themselves (new1 after the old
    // ones), but never before a job seen earlier.
    EXPECT_EQ(taken, (std::vector<std::string>{"ann/old1.dat", "bob/b1.dat", "ann/old2.dat",
                                               "ann/old3.dat", "bob/b2.dat", "ann/old4.dat",
                                               "ann/new1.dat", "ann/feed1.dat", "ann/feed2.dat"}));
}

TEST_F(JobScanFolders, GrowingFilesAndHandledJobsAreNotTaken)
{
    put("ann/grow.dat", 100, 100);
    put("ann/grow.txt", 10, 100);
    EXPECT_FALSE(tick());
    // Still being copied: the ".dat" grew since the last scan.
    put("ann/grow.dat", 200, 100);
    EXPECT_FALSE(tick());
    // The ".txt" changed.
    put("ann/grow.txt", 10, 50);
    EXPECT_FALSE(tick());
    auto job = tick();
    ASSERT_TRUE(job);

    // Left in place and marked: never taken again, and not counted as waiting.
    scan.mark_handled(job->dat_path);
    EXPECT_TRUE(scan.handled(job->dat_path));
    EXPECT_FALSE(tick());
    EXPECT_FALSE(tick());
    EXPECT_EQ(waiting, 0);

    // A link is offered like a file (the job's checks refuse it); a missing folder is skipped.
    fs::create_symlink(dir / "in" / "ann" / "grow.dat", dir / "in" / "bob" / "link.dat");
    put("bob/link.txt", 10, 100);
    folders.push_back({"cid", (dir / "in" / "cid").string()});
    EXPECT_FALSE(tick());
    job = tick();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->name, "link.dat");
}

}  // namespace

namespace {

std::vector<std::string> lone_paths(const JobScan& scan)
{
    std::vector<std::string> paths;
    for (const FoundJob& j : scan.lone_txts())
        paths.push_back(j.user + " " + j.name + " " + j.txt_path);
    return paths;
}

}  // namespace

// A ".txt" whose ".dat" is missing is named once it stood unchanged over two scans; a job's own
// ".txt", or one still changing, is not.
TEST_F(JobScanFolders, LoneTxtFilesAreNamedOnceSteady)
{
    put("ann/a1.dat", 10, 100);
    put("ann/a1.txt", 5, 100);
    const std::string lone = put("bob/left.txt", 5, 100);
    put("bob/growing.txt", 5, 100);
    tick();
    EXPECT_TRUE(scan.lone_txts().empty());
    put("bob/growing.txt", 6, 100);
    tick();
    EXPECT_EQ(lone_paths(scan), std::vector<std::string>{"bob left.dat " + lone});
    // Its ".dat" comes: a job, no longer lone; the other one has settled meanwhile.
    const std::string growing = (dir / "in" / "bob" / "growing.txt").string();
    put("bob/left.dat", 10, 50);
    tick();
    EXPECT_EQ(lone_paths(scan), std::vector<std::string>{"bob growing.dat " + growing});
}

// Jobs in folders of users the site does not list are found, links among them are not entered.
TEST_F(JobScanFolders, JobsOfUnknownUsersAreFound)
{
    fs::create_directories(dir / "in" / "eve");
    put("eve/e1.dat", 10, 10);
    put("eve/e1.txt", 10, 10);
    put("ann/a1.dat", 10, 10);
    put("stray.dat", 10, 10);  // no folder of anyone
    fs::create_directories(dir / "elsewhere");
    std::ofstream(dir / "elsewhere" / "x.dat") << "x";
    fs::create_directory_symlink(dir / "elsewhere", dir / "in" / "mal");
    EXPECT_EQ(jobs_of_unknown_users((dir / "in").string(), {"ann", "bob"}),
              (std::vector<std::string>{"eve/e1.dat", "mal/"}));
    EXPECT_TRUE(jobs_of_unknown_users((dir / "missing").string(), {"ann"}).empty());
}
