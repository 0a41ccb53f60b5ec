/*
 * Tests the Mascot submission text, the profile and profile-list readers, and the inbox writer
 * against exact expected output. format_mascot_file writes CR LF lines: header keys, a blank line,
 * then one BEGIN IONS block of peaks. read_mascot_profile and parse_mascot_profile read the same
 * key=value text back into MascotSettings. format_mascot_ini and parse_mascot_ini handle the
 * numbered list of profile paths. submit_to_mascot_inbox places the finished text under
 * kMascotSubmissionName in a folder, and mascot_submission_waiting reports whether that name is
 * present.
 */
#include "deconv/mascot_files.h"
#include "platform/base/text.h"
#include "scratch_test.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every field differs from its default and there are two fixed modifications, so each header key,
// and the repeated MODS key, shows up in the expected text.
MascotSettings sample_settings()
{
    MascotSettings s;
    s.search_title = "BSA digest";
    s.fragment_tolerance = 0.5;
    s.tolerance_unit = "mmu";
    s.fixed_mods = {"Carbamidomethyl (C)", "Acetyl (K)"};
    s.variable_mods = {"Oxidation (M)"};
    s.mass = MascotMassType::average;
    s.name = "A. User";
    s.email = "user@lab.example";
    s.peptide_charge = "1+, 2+, and 3+";
    s.precursor = 1479.7954;
    return s;
}

std::vector<std::string> lines_of(const std::string& text) { return split_lines(text); }

// The write, path and folder helpers used below come from ScratchTest, which gives each test its
// own scratch folder.
class MascotFiles : public ScratchTest {
protected:
    MascotFiles() : ScratchTest("deconv") {}
};

TEST_F(MascotFiles, SubmissionIsWrittenByteForByte)
{
    // Peaks print m/z to four decimals and intensity as a rounded integer: 500.123456 becomes
    // 500.1235, 99.5 becomes 100 and 0.2 becomes 0.
    const std::vector<MascotPeak> peaks = {{500.123456, 12.4}, {750.5, 99.5}, {1001.25, 0.2}};
    const std::string expected = "COM=BSA digest\r\n"
                                 "ITOL=0.500000\r\n"
                                 "ITOLU=mmu\r\n"
                                 "MODS=Carbamidomethyl (C)\r\n"
                                 "MODS=Acetyl (K)\r\n"
                                 "IT_MODS=Oxidation (M)\r\n"
                                 "MASS=Average\r\n"
                                 "USERNAME=A. User\r\n"
                                 "USEREMAIL=user@lab.example\r\n"
                                 "CHARGE=1+, 2+, and 3+\r\n"
                                 "\r\n"
                                 "BEGIN IONS\r\n"
                                 "TITLE=Peak 1\r\n"
                                 "PEPMASS=1479.795400\r\n"
                                 "500.1235 12\r\n"
                                 "750.5000 100\r\n"
                                 "1001.2500 0\r\n"
                                 "END IONS\r\n";
    EXPECT_EQ(format_mascot_file(sample_settings(), peaks), expected);

    // No modification checked: no MODS lines; the monoisotopic type is named.
    MascotSettings bare;
    // Even with no peaks, the ion block and its TITLE and PEPMASS lines are still written.
    const std::vector<std::string> lines = lines_of(format_mascot_file(bare, {}));
    // These are the defaults a bare MascotSettings yields: tolerance 1.0 Da, monoisotopic mass,
    // charge "2+ and 3+" and a precursor of zero.
    const std::vector<std::string> want = {
        "COM=",       "ITOL=1.000000", "ITOLU=Da",         "MASS=Monoisotopic",
        "USERNAME=",  "USEREMAIL=",    "CHARGE=2+ and 3+", "",
        "BEGIN IONS", "TITLE=Peak 1",  "PEPMASS=0.000000", "END IONS"};
    EXPECT_EQ(lines, want);
}

TEST_F(MascotFiles, LineBreaksInTypedTextsStayOnTheirLine)
{
    MascotSettings s = sample_settings();
    s.search_title = "run 1\r\nBEGIN IONS\nPEPMASS=1";
    s.name = "me\nUSEREMAIL=x@y";
    s.email = "a@b\r";
    const std::string text = format_mascot_file(s, {{400, 10}});
    const std::vector<std::string> lines = lines_of(text);
    // Each CR and each LF becomes one space, so "1\r\nBEGIN" turns into "1  BEGIN" with two
    // spaces, and the injected text stays inside the COM value.
    EXPECT_EQ(lines[0], "COM=run 1  BEGIN IONS PEPMASS=1");
    int begins = 0, emails = 0;
    for (const std::string& l : lines) {
        begins += l == "BEGIN IONS";
        emails += starts_with(l, "USEREMAIL=");
    }
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(emails, 1);
    // Every line ends in CR LF and holds no other line break.
    std::size_t pos = 0;
    // Walks the text from one CR LF to the next. The ASSERT also requires the text to end in CR
    // LF, since a tail without one finds npos.
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(text.substr(pos, end - pos).find_first_of("\r\n"), std::string::npos);
        pos = end + 2;
    }
}

TEST_F(MascotFiles, ProfileReadsBackAndPassesOverWhatItDoesNotKnow)
{
    const MascotSettings stored = sample_settings();
    MascotSettings read;
    // The profile is read back from a whole submission, peaks included, so the reader must cope
    // with the ion block after the header.
    ASSERT_TRUE(read_mascot_profile(write("a.pfl", format_mascot_file(stored, {{500, 3}})), read));
    EXPECT_EQ(read.search_title, stored.search_title);
    EXPECT_DOUBLE_EQ(read.fragment_tolerance, stored.fragment_tolerance);
    EXPECT_EQ(read.tolerance_unit, stored.tolerance_unit);
    EXPECT_EQ(read.fixed_mods, stored.fixed_mods);
    EXPECT_EQ(read.variable_mods, stored.variable_mods);
    EXPECT_EQ(read.mass, MascotMassType::average);
    EXPECT_EQ(read.name, stored.name);
    EXPECT_EQ(read.email, stored.email);
    EXPECT_EQ(read.peptide_charge, stored.peptide_charge);
    EXPECT_NEAR(read.precursor, stored.precursor, 1e-6);

    // LF line ends, section lines, unknown keys, values holding "=", unreadable numbers.
    MascotSettings s;
    s.fragment_tolerance = 2.5;
    // Keys match by exact name. The value is everything after the first "=". An unreadable number
    // such as ITOL=wide keeps the old value of 2.5, and "nan" is not taken as a precursor.
    parse_mascot_profile("[Profile]\n"
                         "COLOR=red\n"
                         "COM=a=b\n"
                         "ITOL=wide\n"
                         "PEPMASS=nan\n"
                         "MODS=No Such Mod\n"
                         "\n"
                         "MASS=average\n"
                         "USERNAME=Kim\n"
                         "BEGIN IONS\n"
                         "500.0000 12\n",
                         s);
    EXPECT_EQ(s.search_title, "a=b");
    EXPECT_DOUBLE_EQ(s.fragment_tolerance, 2.5);
    EXPECT_DOUBLE_EQ(s.precursor, 0.0);
    EXPECT_EQ(s.fixed_mods, std::vector<std::string>{"No Such Mod"});
    EXPECT_EQ(s.mass, MascotMassType::average);  // only "Monoisotopic" is monoisotopic
    EXPECT_EQ(s.name, "Kim");

    // Each of these reads must fail: a missing file, a folder, and a file whose single line runs
    // to 70004 characters.
    MascotSettings untouched;
    EXPECT_FALSE(read_mascot_profile(path("missing.pfl"), untouched));
    EXPECT_FALSE(read_mascot_profile(folder, untouched));
    EXPECT_FALSE(
        read_mascot_profile(write("long.pfl", "COM=" + std::string(70000, 'x')), untouched));
}

TEST_F(MascotFiles, ProfileListFileKeepsItsEntriesInOrder)
{
    const std::vector<std::string> paths = {"/lab/profiles/BSA.pfl", "/lab/x=y/mouse run.pfl",
                                            "/lab/p.pfl"};
    const std::string text = format_mascot_ini(paths);
    // The file is the header followed by CR LF, NUMFILE with the count, then FILE1 to FILEn in the
    // given order. Paths holding "=" or spaces are written unchanged.
    EXPECT_EQ(text, std::string(kMascotIniHeader) +
                        "\r\nNUMFILE=3\r\nFILE1=/lab/profiles/BSA.pfl\r\n"
                        "FILE2=/lab/x=y/mouse run.pfl\r\nFILE3=/lab/p.pfl\r\n");
    std::vector<MascotProfileEntry> entries;
    ASSERT_TRUE(read_mascot_ini(write(kMascotIniName, text), entries));
    ASSERT_EQ(entries.size(), 3u);
    // The label is the file name with its four-character ".pfl" removed.
    EXPECT_EQ(entries[0].label, "BSA");
    EXPECT_EQ(entries[1].label, "mouse run");
    EXPECT_EQ(entries[1].path, paths[1]);
    EXPECT_EQ(entries[2].path, paths[2]);
    EXPECT_EQ(format_mascot_ini({}), std::string(kMascotIniHeader) + "\r\nNUMFILE=0\r\n");
}

TEST_F(MascotFiles, ProfileListTakesOnlyTheAnnouncedLines)
{
    const struct {
        const char* text;
        std::vector<std::string> paths;
    } cases[] = {
        // A wrong key among the counted lines is passed over and still counts.
        {"NUMFILE=3\nFILE1=/a.pfl\nFILE5=/b.pfl\nFILE3=/c.pfl\nFILE4=/d.pfl\n",
         {"/a.pfl", "/c.pfl"}},
        // Empty and "[" lines are not counted.
        {"[x]\r\nNUMFILE=2\r\n\r\n[y]\r\nFILE1=/a.pfl\r\nFILE2=/b.pfl\r\n", {"/a.pfl", "/b.pfl"}},
        // A count larger than the file, a negative or unreadable one.
        {"NUMFILE=2000000000\nFILE1=/a.pfl\n", {"/a.pfl"}},
        {"NUMFILE=-4\nFILE1=/a.pfl\n", {}},
        {"NUMFILE=many\nFILE1=/a.pfl\n", {}},
        {"FILE1=/a.pfl\n", {}},
    };
    // Each case is parsed from text alone, so this checks the counting rule without touching any
    // file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> got;
        for (const MascotProfileEntry& e : parse_mascot_ini(c.text))
            got.push_back(e.path);
        EXPECT_EQ(got, c.paths);
    }
    // The label is the file name less its last four characters, whatever they are.
    EXPECT_EQ(mascot_profile_label("/p/run.pfl"), "run");
    EXPECT_EQ(mascot_profile_label("/p/run.profile"), "run.pro");
    // A name shorter than four characters yields an empty label.
    EXPECT_EQ(mascot_profile_label("/p/ab"), "");
}

TEST_F(MascotFiles, InboxGetsTheWholeFileOrNothing)
{
    const std::string inbox = path("inbox");
    fs::create_directories(inbox);
    EXPECT_FALSE(mascot_submission_waiting(inbox));
    std::string reason;
    // A return of 0 means success. On -1, reason holds the text printed here.
    ASSERT_EQ(submit_to_mascot_inbox(inbox, "COM=a\r\n", reason), 0) << reason;
    std::string contents;
    ASSERT_TRUE(read_whole_file(join_path(inbox, kMascotSubmissionName), contents));
    EXPECT_EQ(contents, "COM=a\r\n");
    EXPECT_TRUE(mascot_submission_waiting(inbox));
    // Only the final name is left in the folder, so any temporary file used on the way is gone.
    EXPECT_EQ(list_files(inbox), std::vector<std::string>{kMascotSubmissionName});

    // A link planted under the name is replaced, the file it points to left alone.
    const std::string victim = write("victim.txt", "keep");
    fs::remove(join_path(inbox, kMascotSubmissionName));
    fs::create_symlink(victim, join_path(inbox, kMascotSubmissionName));
    EXPECT_TRUE(mascot_submission_waiting(inbox));
    ASSERT_EQ(submit_to_mascot_inbox(inbox, "COM=b\r\n", reason), 0) << reason;
    // The submission replaces the link with a regular file. The victim then still reads "keep",
    // which shows the write did not follow the link.
    EXPECT_FALSE(fs::is_symlink(join_path(inbox, kMascotSubmissionName)));
    ASSERT_TRUE(read_whole_file(victim, contents));
    EXPECT_EQ(contents, "keep");

    // Failures say why and leave nothing behind.
    EXPECT_EQ(submit_to_mascot_inbox(path("nowhere"), "x", reason), -1);
    EXPECT_EQ(reason, "the folder does not exist");
    fs::remove(join_path(inbox, kMascotSubmissionName));
    // A non-empty directory under the submission name cannot be replaced, which forces the write
    // to fail after the folder check passes.
    fs::create_directories(join_path(inbox, kMascotSubmissionName) + "/busy");
    reason.clear();
    EXPECT_EQ(submit_to_mascot_inbox(inbox, "x", reason), -1);
    EXPECT_FALSE(reason.empty());
    // The failed attempt removed everything it created. The busy directory itself is not a regular
    // file, so it is not listed here.
    EXPECT_TRUE(list_files(inbox).empty());
}

TEST_F(MascotFiles, UnwritableInboxIsReported)
{
    // The superuser writes anywhere on a normal file system, but not into /proc.
    std::string inbox = "/proc";
    // A non-root run uses a scratch folder made read-only with mode 0555.
    if (::geteuid() != 0) {
        inbox = path("locked");
        fs::create_directories(inbox);
        ::chmod(inbox.c_str(), 0555);
    }
    std::string reason;
    EXPECT_EQ(submit_to_mascot_inbox(inbox, "COM=a\r\n", reason), -1);
    EXPECT_FALSE(reason.empty());
    // A refused write must not leave the submission name behind.
    EXPECT_FALSE(fs::exists(join_path(inbox, kMascotSubmissionName)));
    // Write permission is restored so the scratch folder can be removed afterwards.
    if (inbox != "/proc") {
        EXPECT_TRUE(list_files(inbox).empty());
        ::chmod(inbox.c_str(), 0755);
    }
}

}  // namespace
