#include "platform/base/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "deadline.h"
#include "planted_files.h"

namespace fs = std::filesystem;

namespace {
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("tavix_files_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string read(const std::string& name) const
    {
        std::string s;
        read_whole_file(path(name), s);
        return s;
    }
    fs::path dir;
};
}  // namespace

TEST(Paths, SplitAndJoin)
{
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {"/data/run/a.dat", "/data/run/", "a.dat", ".dat"},
        {"a.tar.Z", "", "a.tar.Z", ".Z"},
        {"/data/run/", "/data/run/", "", ""},
        {"/x/.hidden", "/x/", ".hidden", ""},
    };
    for (const auto& c : cases) {
        auto s = split_path(c.path);
        EXPECT_EQ(s.drive, "");
        EXPECT_EQ(s.dir, c.dir) << c.path;
        EXPECT_EQ(s.name, c.name) << c.path;
        EXPECT_EQ(s.drive + s.dir + s.name, c.path);
        EXPECT_EQ(path_extension(c.path), c.ext) << c.path;
    }
    EXPECT_EQ(join_path("/a", "b.txt"), "/a/b.txt");
    EXPECT_EQ(join_path("/a/", "b.txt"), "/a/b.txt");
    EXPECT_EQ(join_path("/a", "/abs"), "/abs");
    EXPECT_EQ(path_folder("/data/run/a.dat"), "/data/run");
    EXPECT_EQ(replace_extension("/d/a.dat", ".new"), "/d/a.new");
    EXPECT_EQ(replace_extension("/d.x/a", "pks"), "/d.x/a.pks");
}

TEST(Paths, ProgramFolderHoldsThisExecutable)
{
    std::string folder = program_folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(folder_exists(folder));
    EXPECT_TRUE(file_exists(join_path(folder, "tests_platform")));
}

TEST_F(TempFolder, CopyListDeleteRename)
{
    ASSERT_EQ(write_text_file_atomic(path("a.dat"), "12345"), 0);
    EXPECT_EQ(file_size(path("a.dat")), 5);
    EXPECT_EQ(file_size(path("missing")), -1);
    EXPECT_EQ(copy_file(path("a.dat"), path("b.dat")), 0);
    EXPECT_EQ(read("b.dat"), "12345");
    EXPECT_LT(copy_file(path("missing"), path("c.dat")), 0);
    EXPECT_FALSE(file_exists(path("c.dat")));
    EXPECT_EQ(rename_file(path("b.dat"), path("b.pks")), 0);
    ASSERT_EQ(make_folder(path("sub/deeper")), 0);
    EXPECT_TRUE(folder_exists(path("sub/deeper")));
    EXPECT_FALSE(file_exists(path("sub")));  // a folder is not a file
    EXPECT_EQ(list_files(dir.string(), "*.dat"), std::vector<std::string>{"a.dat"});
    EXPECT_EQ(list_files(dir.string(), "*"), (std::vector<std::string>{"a.dat", "b.pks"}));
    EXPECT_EQ(delete_file(path("a.dat")), 0);
    EXPECT_LT(delete_file(path("a.dat")), 0);
    EXPECT_TRUE(folder_writable(dir.string()));
    EXPECT_FALSE(folder_writable(path("nope")));
}

TEST_F(TempFolder, UniqueTempNamesNeverReuseAFile)
{
    std::set<std::string> names;
    for (int i = 0; i < 200; ++i) {
        std::string p = unique_temp_name(dir.string());
        ASSERT_FALSE(p.empty());
        EXPECT_TRUE(file_exists(p));
        EXPECT_EQ(path_folder(p), dir.string());
        EXPECT_TRUE(names.insert(p).second) << p;
    }
    EXPECT_EQ(unique_temp_name(path("no/such/folder")), "");
}

TEST_F(TempFolder, AtomicWriteLeavesTargetUntouchedOnFailure)
{
    ASSERT_EQ(write_text_file_atomic(path("t.txt"), "original"), 0);
    ::chmod(path("t.txt").c_str(), 0640);

    // The writer fails half way: the old content stays and no temporary file is left.
    int rc = write_file_atomic(path("t.txt"), [](FILE* f) {
        std::fputs("half of the new", f);
        return false;
    });
    EXPECT_LT(rc, 0);
    EXPECT_EQ(read("t.txt"), "original");
    rc = write_file_atomic(path("t.txt"), [](FILE* f) -> bool {
        std::fputs("half", f);
        throw std::runtime_error("boom");
    });
    EXPECT_LT(rc, 0);
    EXPECT_EQ(read("t.txt"), "original");
    EXPECT_EQ(list_files(dir.string(), "*"), std::vector<std::string>{"t.txt"});
    EXPECT_EQ(list_files(dir.string(), ".*"), std::vector<std::string>{});

    // A writer object that is never committed changes nothing either.
    {
        AtomicFileWriter w(path("t.txt"));
        ASSERT_TRUE(w.ok());
        std::fputs("discarded", w.file());
    }
    EXPECT_EQ(read("t.txt"), "original");

    // Success replaces the content and keeps the file's permissions.
    const unsigned char bytes[] = {0, 1, 2, 255};
    ASSERT_EQ(write_binary_file_atomic(path("t.txt"), bytes, sizeof bytes), 0);
    EXPECT_EQ(read("t.txt"), std::string("\0\1\2\xff", 4));
    struct stat st {};
    ::stat(path("t.txt").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A folder that does not exist cannot be written.
    EXPECT_LT(write_text_file_atomic(path("none/t.txt"), "x"), 0);
}

// Saving over a symbolic link replaces the file it points to and keeps the link, through a
// chain of links and relative ones alike.
TEST_F(TempFolder, SaveOverALinkReplacesTheLinkedFile)
{
    fs::create_directories(dir / "real");
    ASSERT_EQ(write_text_file_atomic(path("real/list.pks"), "old"), 0);
    fs::create_symlink("real/list.pks", dir / "relative.pks");
    fs::create_symlink(dir / "relative.pks", dir / "chain.pks");
    for (const char* link : {"relative.pks", "chain.pks"}) {
        const std::string text = std::string("new through ") + link;
        ASSERT_EQ(write_text_file_atomic(path(link), text), 0) << link;
        EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
        EXPECT_EQ(read("real/list.pks"), text);
    }
    // A dangling link gets its file created where it points.
    fs::create_symlink("real/new.ref", dir / "dangling.ref");
    ASSERT_EQ(write_text_file_atomic(path("dangling.ref"), "made"), 0);
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.ref"));
    EXPECT_EQ(read("real/new.ref"), "made");
    EXPECT_EQ(resolve_links(path("chain.pks")), path("real/list.pks"));
    EXPECT_EQ(resolve_links(path("real/list.pks")), path("real/list.pks"));
}

// In a held folder (other people's files) a write replaces whatever stands at its name: the file
// a link points to stays as it was, and the new file gets the program's own permissions, never
// those of the file it replaces (a planted set-id file included). The folder stays the one held
// when its path is later swapped for a link. Paths keep following links.
TEST_F(TempFolder, InAHeldFolderAWriteReplacesWhatStandsAtTheName)
{
    fs::create_directories(dir / "jobs" / "ana");
    ASSERT_EQ(write_text_file_atomic(path("victim"), "keep"), 0);
    ASSERT_EQ(::chmod(path("victim").c_str(), 0604), 0);
    fs::create_symlink(dir / "victim", dir / "jobs" / "ana" / "absolute.pks");
    fs::create_symlink("../../victim", dir / "jobs" / "ana" / "relative.csv");
    fs::create_symlink(dir / "nowhere", dir / "jobs" / "ana" / "dangling.jpg");
    ASSERT_EQ(write_text_file_atomic(path("jobs/ana/setid.pks"), "planted"), 0);
    ASSERT_EQ(::chmod(path("jobs/ana/setid.pks").c_str(), 06777), 0);
    fs::create_symlink(dir / "victim", dir / "jobs" / "followed.txt");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const HeldFolder ana(path("jobs/ana"));
    ASSERT_TRUE(ana.ok());
    EXPECT_EQ(ana.real_path(), fs::canonical(dir / "jobs" / "ana").string());
    for (const char* name : {"absolute.pks", "relative.csv", "dangling.jpg", "setid.pks"}) {
        const std::string target = path(std::string("jobs/ana/") + name);
        ASSERT_EQ(write_text_file_atomic(ana, name, name), 0) << name;
        EXPECT_FALSE(fs::is_symlink(target)) << name;
        EXPECT_EQ(read(std::string("jobs/ana/") + name), name);
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_EQ(read("victim"), "keep");
    // Only bare names: nothing leaves the folder.
    EXPECT_LT(write_text_file_atomic(ana, "../escaped.txt", "x"), 0);
    EXPECT_FALSE(fs::exists(dir / "jobs" / "escaped.txt"));

    // The folder moved away and a link to elsewhere put at its name: the writes stay in it.
    fs::rename(dir / "jobs" / "ana", dir / "jobs" / "moved");
    fs::create_directories(dir / "elsewhere");
    fs::create_symlink(dir / "elsewhere", dir / "jobs" / "ana");
    ASSERT_EQ(write_text_file_atomic(ana, "later.pks", "held"), 0);
    EXPECT_EQ(read("jobs/moved/later.pks"), "held");
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_EQ(ana.real_path(), fs::canonical(dir / "jobs" / "moved").string());
    // A link is never held.
    EXPECT_FALSE(HeldFolder(path("jobs/ana")).ok());

    // A path the user chose follows its link; a planted set-id file keeps only its permission
    // bits.
    ASSERT_EQ(write_text_file_atomic(path("jobs/followed.txt"), "through"), 0);
    EXPECT_TRUE(fs::is_symlink(dir / "jobs" / "followed.txt"));
    EXPECT_EQ(read("victim"), "through");
    ASSERT_EQ(::chmod(path("victim").c_str(), 06755), 0);
    ASSERT_EQ(write_text_file_atomic(path("victim"), "again"), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path("victim").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// A file in someone else's folder is opened once, never waiting on a FIFO and never following a
// link, and read only when it is a regular file within the limit; the same when something else is
// put at its name between a check and the open.
TEST_F(TempFolder, UserFilesAreOpenedOnceNeverBlockingNeverFollowed)
{
    fs::create_directories(dir / "in");
    ASSERT_EQ(write_text_file_atomic(path("outside.txt"), "outside bytes"), 0);
    const auto plant = [&](const std::string& kind, const std::string& at) {
        if (kind == "folder") {
            fs::remove(at);
            fs::create_directories(at);
        } else if (kind == "large") {
            ASSERT_EQ(write_text_file_atomic(at, std::string(65, 'x')), 0);
        } else {
            plant_at(kind, at, path("outside.txt"));
        }
    };
    struct Case {
        std::string kind;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"fifo", "is not a regular file (a pipe, device or socket)"},
        {"zero", "is a link"},
        {"outside", "is a link"},
        {"folder", "is a folder, not a file"},
        {"large", "is larger than 64 bytes"},
    };
    const HeldFolder in(path("in"));
    const std::string name = path("in/job.txt");
    for (const bool swapped : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.kind + (swapped ? " put there between the check and the open" : ""));
            fs::remove_all(name);
            ASSERT_EQ(write_text_file_atomic(name, "job"), 0);
            if (swapped)
                user_file_open_hook() = [&](int, const std::string&) { plant(c.kind, name); };
            else
                plant(c.kind, name);
            const Deadline bound(release_fifos({name}));
            std::string text = "unchanged";
            std::string why;
            EXPECT_FALSE(read_user_file(in.fd(), "job.txt", 64, text, why));
            EXPECT_EQ(why, c.why);
            EXPECT_EQ(text, "unchanged");
            user_file_open_hook() = {};
            EXPECT_FALSE(bound.expired());
        }
    }
    fs::remove_all(name);
    ASSERT_EQ(write_text_file_atomic(name, "job"), 0);
    std::string text;
    std::string why;
    struct stat st {};
    ASSERT_TRUE(read_user_file(in.fd(), "job.txt", 64, text, why, &st));
    EXPECT_EQ(text, "job");
    EXPECT_EQ(st.st_size, 3);
    // The same rule for a path, and the descriptor reads as any other.
    const int fd = open_user_file(AT_FDCWD, name, 64, why);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    ::close(fd);
    EXPECT_LT(open_user_file(AT_FDCWD, path("in/missing.txt"), 64, why), 0);
    EXPECT_EQ(why, std::strerror(ENOENT));
    // A path the user chose follows its links, but a FIFO there is not waited on either.
    fs::remove(name);
    ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
    const Deadline bound(release_fifos({name}));
    EXPECT_FALSE(read_whole_file(name, text));
    EXPECT_FALSE(bound.expired());
}

TEST(StagingNames, OnePatternOfOurs)
{
    long pid = 0;
    EXPECT_TRUE(is_staging_name(".tavix-123-abcd0123.part", &pid));
    EXPECT_EQ(pid, 123);
    EXPECT_TRUE(is_staging_name(".tavix-9-zzzzzzzz.part.Ab12Cd"));  // a library's own ending
    for (const char* other : {"tavix-123-abcd0123.part", ".tavix--abcd0123.part",
                              ".tavix-123-abc.part", ".tavix-123-ABCD0123.part",
                              ".tavix-123-abcd0123.tmp", ".run.dat.x1y2z3a4.part", "notes.part"})
        EXPECT_FALSE(is_staging_name(other)) << other;
}

// Start-up and every writer remove the staging files a killed run left: ours, older than a
// day, of a process that is gone. A fresh one, one of a live process and anything else stay.
TEST_F(TempFolder, StaleStagingFilesGoAndEverythingElseStays)
{
    const auto old = std::chrono::system_clock::now() - std::chrono::hours(49);
    auto make = [&](const std::string& name, bool stale) {
        ASSERT_EQ(write_text_file_atomic(path(name), "x"), 0);
        if (stale) {
            const auto t = std::chrono::system_clock::to_time_t(old);
            struct timespec times[2] = {{t, 0}, {t, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path(name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        }
    };
    const std::string gone = ".tavix-999999999-abcdefgh.part";
    make(gone, true);
    make(".tavix-999999998-abcdefgh.part.Xy12Zw", true);
    make(".tavix-999999997-freshone.part", false);
    make(".tavix-" + std::to_string(::getpid()) + "-mineallv.part", true);
    make("run.dat", true);
    make(".run.dat.abcdefgh.part", true);
    fs::create_symlink("run.dat", dir / ".tavix-999999996-linkedto.part");
    // Folders of unpacked copies go the same way, with what they hold.
    auto make_folder_of = [&](const std::string& name, bool stale) {
        fs::create_directory(dir / name);
        ASSERT_EQ(write_text_file_atomic(path(name + "/run.dat"), "x"), 0);
        if (stale) {
            const auto t = std::chrono::system_clock::to_time_t(old);
            struct timespec times[2] = {{t, 0}, {t, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path(name).c_str(), times, 0), 0);
        }
    };
    make_folder_of(".tavix-999999994-unpacked.part", true);
    make_folder_of(".tavix-999999993-unpacked.part", false);
    make_folder_of("tavix-999999992-unpacked.part", true);
    std::vector<std::string> stay = {".tavix-999999997-freshone.part",
                                     ".tavix-" + std::to_string(::getpid()) + "-mineallv.part",
                                     "run.dat",
                                     ".run.dat.abcdefgh.part",
                                     ".tavix-999999996-linkedto.part",
                                     ".tavix-999999993-unpacked.part",
                                     "tavix-999999992-unpacked.part"};
    if (::geteuid() == 0) {
        make(".tavix-999999995-theirsxx.part", true);
        ASSERT_EQ(::lchown(path(".tavix-999999995-theirsxx.part").c_str(), 4321, 4321), 0);
        stay.push_back(".tavix-999999995-theirsxx.part");
    }
    EXPECT_EQ(remove_stale_staging_files(dir.string()), 3);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    std::sort(stay.begin(), stay.end());
    EXPECT_EQ(left, stay);
}

// The folder for temporary copies must be ours alone as it is opened: a link (even to a folder
// of ours, or to /tmp), a folder others may write (sticky or not), another account's folder, a
// file or nothing are refused with the setting to mend.
TEST_F(TempFolder, TemporaryFolderSafety)
{
    struct Case {
        std::string what;
        std::function<std::string()> arrange;  // the folder to judge
        std::string reason;                    // a part of the refusal; "" for none
    };
    const auto folder = [this](const std::string& name, fs::perms perms) {
        fs::create_directories(dir / name);
        fs::permissions(dir / name, perms);
        return path(name);
    };
    std::vector<Case> cases = {
        {"ours, private", [&] { return folder("own", fs::perms::owner_all); }, ""},
        {"ours, readable by others",
         [&] { return folder("open", fs::perms::owner_all | fs::perms::others_read); }, ""},
        {"the system's /tmp", [] { return std::string("/tmp"); }, "'/tmp' "},
        {"ours, others may write", [&] { return folder("all", fs::perms::all); },
         "can be written by other users"},
        {"ours, others may write, sticky",
         [&] { return folder("sticky", fs::perms::all | fs::perms::sticky_bit); },
         "can be written by other users"},
        {"group may write",
         [&] { return folder("group", fs::perms::owner_all | fs::perms::group_write); },
         "can be written by other users"},
        {"a link to a folder of ours",
         [&] {
             folder("own", fs::perms::owner_all);
             fs::create_directory_symlink(dir / "own", dir / "to_own");
             return path("to_own");
         },
         "is a link"},
        {"a link to /tmp",
         [&] {
             fs::create_directory_symlink("/tmp", dir / "to_tmp");
             return path("to_tmp");
         },
         "is a link"},
        {"missing", [&] { return path("missing"); }, "does not exist"},
        {"a file",
         [&] {
             write_text_file_atomic(path("file"), "x");
             return path("file");
         },
         "is not a folder"},
    };
    if (::geteuid() == 0)
        cases.push_back({"another account's",
                         [&] {
                             std::string f = folder("theirs", fs::perms::owner_all);
                             EXPECT_EQ(::chown(f.c_str(), 4321, 4321), 0);
                             return f;
                         },
                         "belongs to another user"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string judged = c.arrange();
        const std::string reason = unsafe_temp_folder_reason(judged);
        if (c.reason.empty()) {
            EXPECT_EQ(reason, "");
            continue;
        }
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_NE(reason.find(judged), std::string::npos) << reason;
        EXPECT_NE(reason.find("Set TEMP in dadereri.ini"), std::string::npos) << reason;
    }

    fs::permissions(dir, fs::perms::owner_all);
    ASSERT_EQ(make_private_folder(path("a/b")), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path("a/b").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // What stands at the name already counts only when it is a folder of ours, then closed to
    // others.
    EXPECT_NE(make_private_folder(path("to_tmp")), 0);
    EXPECT_NE(make_private_folder(path("file")), 0);
    ASSERT_EQ(make_private_folder(path("all")), 0);
    ASSERT_EQ(::stat(path("all").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A private folder made in a held folder is made new, private and ours, and is used through
// what was opened: a folder or a link put at its name afterwards (the staging name is visible
// in its parent) takes nothing written or read through the held folder's path.
TEST_F(TempFolder, APrivateFolderIsHeldFromItsCreation)
{
    fs::permissions(dir, fs::perms::owner_all);
    std::string why;
    const HeldFolder work = hold_private_folder(dir.string(), why);
    ASSERT_TRUE(work.ok()) << why;
    std::string name;
    const HeldFolder mine = create_private_folder_at(work, name);
    ASSERT_TRUE(mine.ok());
    EXPECT_TRUE(is_staging_name(name));
    struct stat st {};
    ASSERT_EQ(::fstat(mine.fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // Another one never takes the first's name.
    std::string other;
    const HeldFolder second = create_private_folder_at(work, other);
    ASSERT_TRUE(second.ok());
    EXPECT_NE(other, name);

    // Swapped away under its name for a link to a folder elsewhere holding a planted link.
    fs::create_directories(dir / "elsewhere");
    write_text_file_atomic(path("secret"), "secret");
    fs::create_symlink(dir / "secret", dir / "elsewhere" / "run.dat");
    fs::rename(dir / name, dir / "moved");
    fs::create_directory_symlink(dir / "elsewhere", dir / name);
    const std::string through = mine.fd_path();
    ASSERT_EQ(write_text_file_atomic(join_path(through, "run.pks"), "peaks"), 0);
    EXPECT_EQ(read("moved/run.pks"), "peaks");
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "run.pks"));
    std::string text;
    EXPECT_FALSE(read_whole_file(join_path(through, "run.dat"), text));
    EXPECT_EQ(read("secret"), "secret");

    // Removed by its name in the held parent, links not followed.
    fs::remove(dir / name);
    fs::rename(dir / "moved", dir / name);
    fs::create_symlink(dir / "secret", dir / name / "link");
    EXPECT_TRUE(remove_folder_at(work, name));
    EXPECT_FALSE(fs::exists(dir / name));
    EXPECT_EQ(read("secret"), "secret");
}

// A copy keeps the holes of a sparse file: it costs the disk what its source holds, not its
// length, and reads back the same.
TEST_F(TempFolder, ACopyKeepsTheHolesOfASparseFile)
{
    constexpr long long kLength = 256LL << 20;
    const int src = ::open(path("sparse").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(src, 0);
    const std::string head = "head", middle = "middle", tail = "tail";
    ASSERT_EQ(::pwrite(src, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::pwrite(src, middle.data(), middle.size(), 100 << 20),
              static_cast<ssize_t>(middle.size()));
    ASSERT_EQ(::ftruncate(src, kLength - static_cast<long long>(tail.size())), 0);
    ASSERT_EQ(::pwrite(src, tail.data(), tail.size(), kLength - 4), 4);
    struct stat st {};
    ASSERT_EQ(::fstat(src, &st), 0);
    if (st.st_blocks * 512LL >= kLength / 2)
        GTEST_SKIP() << "this file system keeps no holes";
    ASSERT_EQ(::lseek(src, 0, SEEK_SET), 0);
    const int dst = ::open(path("copy").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(dst, 0);
    long long copied = 0;
    EXPECT_FALSE(copy_descriptor(src, dst, kLength - 1, copied));
    ASSERT_EQ(::lseek(src, 0, SEEK_SET), 0);
    ASSERT_EQ(::ftruncate(dst, 0), 0);
    ASSERT_EQ(::lseek(dst, 0, SEEK_SET), 0);
    ASSERT_TRUE(copy_descriptor(src, dst, kLength, copied));
    EXPECT_EQ(copied, kLength);
    struct stat out {};
    ASSERT_EQ(::fstat(dst, &out), 0);
    EXPECT_EQ(out.st_size, kLength);
    EXPECT_LE(out.st_blocks * 512LL, 1LL << 20) << "disk used by the copy";
    char buf[8] = {};
    ASSERT_EQ(::pread(dst, buf, middle.size(), 100 << 20), static_cast<ssize_t>(middle.size()));
    EXPECT_EQ(std::string(buf, middle.size()), middle);
    ASSERT_EQ(::pread(dst, buf, 4, kLength - 4), 4);
    EXPECT_EQ(std::string(buf, 4), tail);
    ASSERT_EQ(::pread(dst, buf, 4, 50 << 20), 4);
    EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
    ::close(src);
    ::close(dst);
}
