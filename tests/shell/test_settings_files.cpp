/*
 * Tests how the shell reads and writes its settings files: dadereri.ini through ReadINI,
 * preference.ini and preference sets through the Open/Create/Save/Load calls, the default
 * preference file, and the TEMP folder checks. Each TEST_F runs in its own scratch folder, whose
 * write, read and path helpers place files there. A PopupResponder made before the call under test
 * records every popup, and answers queued on it (confirm, prompt, prompt_cancel) are handed out
 * when the code asks. settings_failures_shown outlives a single test, so the tests that count
 * once-per-run messages clear it both before and after.
 */
#include "platform/base/popup_responder.h"
#include "platform/base/text.h"
#include "scratch_folder.h"
#include "shell/recent_files.h"
#include "shell/settings_files.h"
#include "shell/shell_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {
using Settings = ScratchFolder;

// Ends every line with CR LF, the ending the writers produce, so expected files can be spelt line
// by line; crlf({"A", "B"}) gives "A\r\nB\r\n", and an empty list gives an empty string.
std::string crlf(std::initializer_list<const char*> lines)
{
    std::string s;
    for (const char* l : lines)
        s += std::string(l) + "\r\n";
    return s;
}
}  // namespace

// Each case is one key line behind a section header and a blank line, so the reader must step over
// both to reach it.
TEST_F(Settings, DadereriKeysSetTheirGlobals)
{
    PopupResponder popups;
    struct Case {
        const char* line;
        // prepare sets a starting value the key must change or keep, so the check can tell "set"
        // from "left alone".
        void (*prepare)(ShellSettings&);
        bool (*check)(const ShellSettings&);
    };
    // Mixed-case or lowercase spellings are not the recognised values. QUICKZOOM=Off starts from 0
    // and ends at 1, and DRAGNDROPFTYPE=bruker leaves the preset 1. A value that does not scan, as
    // in HIGHMASS=abc, keeps the preset 7.
    const Case cases[] = {
        {"QUICKZOOM=off", nullptr, [](const ShellSettings& s) { return s.quick_zoom == 0; }},
        {"QUICKZOOM=OFF", nullptr, [](const ShellSettings& s) { return s.quick_zoom == 0; }},
        {"QUICKZOOM=Off", [](ShellSettings& s) { s.quick_zoom = 0; },
         [](const ShellSettings& s) { return s.quick_zoom == 1; }},
        {"FFTSPEED=yes", nullptr, [](const ShellSettings& s) { return s.fft_timing == 1; }},
        {"THRASHWINDOW=off", nullptr, [](const ShellSettings& s) { return s.thrash_window == 0; }},
        {"DRAGNDROPFTYPE=", [](ShellSettings& s) { s.drop_type = 2; },
         [](const ShellSettings& s) { return s.drop_type == 0; }},
        {"DRAGNDROPFTYPE=ODYSSEY", nullptr,
         [](const ShellSettings& s) { return s.drop_type == 1; }},
        {"DRAGNDROPFTYPE=BRUKER", nullptr, [](const ShellSettings& s) { return s.drop_type == 2; }},
        {"DRAGNDROPFTYPE=bruker", [](ShellSettings& s) { s.drop_type = 1; },
         [](const ShellSettings& s) { return s.drop_type == 1; }},
        {"WINZIP=/usr/bin/unzip", nullptr,
         [](const ShellSettings& s) {
             // A non-empty WINZIP turns the switch on and keeps the path. An empty value turns it
             // off even when it was on before.
             return s.winzip_on == 1 && s.winzip_path == "/usr/bin/unzip";
         }},
        {"WINZIP=", [](ShellSettings& s) { s.winzip_on = 1; },
         [](const ShellSettings& s) { return s.winzip_on == 0; }},
        {"HIGHMASS=2500.5", nullptr,
         [](const ShellSettings& s) { return s.highmass_setting == 2500.5; }},
        {"HIGHMASS=abc", [](ShellSettings& s) { s.highmass_setting = 7; },
         [](const ShellSettings& s) { return s.highmass_setting == 7; }},
        {"AUTOCALMASSERRORLIMIT=2.5", nullptr,
         [](const ShellSettings& s) { return s.autocal_error_limit == 2.5; }},
        {"AUTOCALUNITS=0", nullptr, [](const ShellSettings& s) { return s.autocal_units == 0; }},
        {"AUTOCALUNITS=x", nullptr, [](const ShellSettings& s) { return s.autocal_units == 1; }},
        {"MASCOTINBOX=/srv/mascot/in box", nullptr,
         [](const ShellSettings& s) { return s.mascot_inbox == "/srv/mascot/in box"; }},
        // Keys compare exactly; lines without "=" and bracket lines are skipped.
        {"quickzoom=off", nullptr, [](const ShellSettings& s) { return s.quick_zoom == 1; }},
        {"QUICKZOOM =off", nullptr, [](const ShellSettings& s) { return s.quick_zoom == 1; }},
        {"[QUICKZOOM=off]", nullptr, [](const ShellSettings& s) { return s.quick_zoom == 1; }},
        {"QUICKZOOM", nullptr, [](const ShellSettings& s) { return s.quick_zoom == 1; }},
        // The value is everything after the first "=".
        {"WINZIP=/opt/a=b", nullptr,
         [](const ShellSettings& s) { return s.winzip_path == "/opt/a=b"; }},
    };
    // The skipped-line cases expect quick_zoom == 1 with no prepare, so they rely on a fresh
    // ShellSettings starting at 1.
    for (const auto& c : cases) {
        // A fresh ShellSettings per case keeps one case's key from reaching the next case's check.
        ShellSettings s;
        if (c.prepare)
            c.prepare(s);
        write("dadereri.ini", "[Settings]\r\n\r\n" + std::string(c.line) + "\r\n");
        ReadIniResult r = ReadINI(s, folder);
        EXPECT_TRUE(r.found);
        EXPECT_FALSE(r.quit_requested);
        EXPECT_TRUE(c.check(s)) << c.line;
    }
    // Nothing in the table may raise a popup: unknown, malformed and unscannable lines are dropped
    // silently.
    EXPECT_TRUE(popups.log().empty());
}

// With no dadereri.ini there is exactly one message popup. Preset values stay as they were, and
// the file is not created.
TEST_F(Settings, MissingDadereriIsReportedAndDefaultsStay)
{
    PopupResponder popups;
    ShellSettings s;
    s.drop_type = 2;
    s.autocal_error_limit = 3.5;
    ReadIniResult r = ReadINI(s, folder);
    EXPECT_FALSE(r.found);
    EXPECT_FALSE(r.quit_requested);
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.last().title, "Dadereri.ini not found.");
    EXPECT_EQ(popups.last().text, "Unable to locate dadereri.ini.");
    EXPECT_EQ(s.drop_type, 2);
    EXPECT_EQ(s.autocal_error_limit, 3.5);
    EXPECT_EQ(s.winzip_on, 0);
    EXPECT_FALSE(file_exists(path("dadereri.ini")));  // never written
}

// The TEMP line ends in a bare LF and is followed by a line whose key has spaces, so both line
// endings and skipped keys are exercised here.
TEST_F(Settings, UsableTempFolderIsProbedWithoutTouchingUserFiles)
{
    PopupResponder popups;
    make_folder(path("tmp"));
    write("tmp/test", "a user's file");
    // TEMP names the scratch "tmp" folder, which already holds the user's file "test".
    write("dadereri.ini", "TEMP=" + path("tmp") + "\nLF only line=1\n");
    ShellSettings s;
    ReadIniResult r = ReadINI(s, folder);
    EXPECT_FALSE(r.quit_requested);
    EXPECT_EQ(s.temp_dir, path("tmp"));
    EXPECT_TRUE(popups.log().empty());
    // The writability probe must neither overwrite the user's file nor leave anything of its own
    // behind.
    EXPECT_EQ(read("tmp/test"), "a user's file");
    EXPECT_EQ(list_files(path("tmp")), std::vector<std::string>{"test"});
}

TEST_F(Settings, UnwritableTempFolderAsksToCreateIt)
{
    // A regular file, so a folder path under it can never be created.
    write("a_file", "x");
    struct Case {
        std::string temp;
        int answer;
        bool quit;
        bool created;
        bool failed_message;
    };
    // The cases are: a missing nested folder that the user agrees to create; a missing folder the
    // user declines, which requests a quit; and a folder under a file, which cannot be made, so
    // the answer "yes" still ends in a quit and a failure message.
    const Case cases[] = {
        {path("new/temp"), 1, false, true, false},
        {path("refused"), 0, true, false, false},
        {path("a_file/under_a_file"), 1, true, false, true},
    };
    for (const auto& c : cases) {
        PopupResponder popups;
        // Queued before ReadINI. 1 answers the confirmation with yes, 0 with no.
        popups.confirm(c.answer);
        write("dadereri.ini", "TEMP=" + c.temp + "\r\nQUICKZOOM=off\r\n");
        ShellSettings s;
        int hidden = 0;
        ReadIniOptions options;
        // Counts calls of the hook that runs just before the question; every case asks once, so
        // the count must be 1.
        options.before_temp_question = [&] { ++hidden; };
        ReadIniResult r = ReadINI(s, folder, options);
        EXPECT_EQ(hidden, 1) << c.temp;
        EXPECT_EQ(r.quit_requested, c.quit) << c.temp;
        // quit_code is -1 exactly when a quit is requested, otherwise 0.
        EXPECT_EQ(r.quit_code, c.quit ? -1 : 0) << c.temp;
        EXPECT_EQ(folder_exists(c.temp), c.created) << c.temp;
        // QUICKZOOM follows TEMP in the file, so this proves the rest of the file is still read
        // after the question, even when a quit was requested.
        EXPECT_EQ(s.quick_zoom, 0) << "reading goes on after the question";
        auto log = popups.log();
        // The confirmation comes first; the failed case adds a second popup after it.
        ASSERT_GE(log.size(), 1u);
        EXPECT_EQ(log[0].kind, "confirm");
        EXPECT_EQ(log[0].title, "Error in dadereri.INI file");
        EXPECT_EQ(log[0].text, "Temp Folder '" + c.temp +
                                   "' not found.\nPlease create the folder -OR-\n"
                                   "Change the folder setting by editting dadereri.INI file.\n\n"
                                   "Do you want to create this folder ('" +
                                   c.temp + "')?");
        EXPECT_EQ(popups.count("Create Temp Folder Failed."), c.failed_message ? 1 : 0);
    }
}

// An empty HIGHMASS raises one prompt. A number is taken as given, while an empty answer and
// Cancel both set 0. The preset 99 shows that the old value is not kept in either case.
TEST_F(Settings, EmptyHighmassIsAskedFor)
{
    struct Case {
        bool answer_ok;
        const char* answer;
        double expected;
    };
    const Case cases[] = {{true, "1800.25", 1800.25}, {true, "", 0.0}, {false, "", 0.0}};
    for (const auto& c : cases) {
        PopupResponder popups;
        if (c.answer_ok)
            popups.prompt(c.answer);
        else
            popups.prompt_cancel();
        write("dadereri.ini", "HIGHMASS=\r\n");
        ShellSettings s;
        s.highmass_setting = 99;
        ReadINI(s, folder);
        EXPECT_EQ(s.highmass_setting, c.expected) << c.answer;
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.last().kind, "prompt");
        EXPECT_EQ(popups.last().title,
                  "There was no Highest Mass value found in your DADERERI.INI file ");
        EXPECT_EQ(popups.last().text,
                  "Do you want to select a highest mass to be viewed when opening the mass domain");
    }
}

// A missing preference.ini is written with defaults, and OpenPreference still returns 1. drop_type
// is reset from the preset 2 to 0, and both paths point into the settings folder. The key here is
// DRAGNDROPTYPE, unlike dadereri.ini's DRAGNDROPFTYPE.
TEST_F(Settings, MissingPreferenceIniIsWrittenWithDefaults)
{
    PopupResponder popups;
    ShellSettings s;
    s.drop_type = 2;
    EXPECT_EQ(OpenPreference(s, folder), 1);
    EXPECT_EQ(s.autoload, 1);
    EXPECT_EQ(s.autosave, 1);
    EXPECT_EQ(s.drop_type, 0);
    EXPECT_EQ(s.preference_file_path, path("default.txt"));
    EXPECT_EQ(s.tool_path, path("CURVEDIT.EXE"));
    EXPECT_EQ(read("preference.ini"), std::string(kPreferenceIniHeader) +
                                          "\r\nAUTOLOAD=1\r\nAUTOSAVE=1\r\nDRAGNDROPTYPE=0\r\n" +
                                          "FILE=" + path("default.txt") +
                                          "\r\nTOOL=" + path("CURVEDIT.EXE") + "\r\n");

    // Written and read back key by key.
    s.autoload = 0;
    s.autosave = 0;
    s.drop_type = 1;
    s.preference_file_path = "/data/prefs/mine.txt";
    s.tool_path = "/opt/plot tool/plot";
    // CreatePreference returns 0 on success. Reading into a fresh ShellSettings shows each switch
    // comes from the file, including a path with a space.
    ASSERT_EQ(CreatePreference(s, folder), 0);
    ShellSettings back;
    EXPECT_EQ(OpenPreference(back, folder), 1);
    EXPECT_EQ(back.autoload, 0);
    EXPECT_EQ(back.autosave, 0);
    EXPECT_EQ(back.drop_type, 1);
    EXPECT_EQ(back.preference_file_path, "/data/prefs/mine.txt");
    EXPECT_EQ(back.tool_path, "/opt/plot tool/plot");
    EXPECT_TRUE(popups.log().empty());
}

// Every field is set away from its default where it can be, so each key read back proves its own
// mapping. Doubles are written with six decimals, for example 200.125 as "200.125000".
TEST_F(Settings, PreferenceFileRoundTripsKeyByKey)
{
    PopupResponder popups;
    ShellSettings s;
    PreferenceValues& p = s.pref;
    p.color = 255;
    p.linestyle = 2;
    p.linethick = 3;
    p.bgcolor = 0;
    p.zoompan = 0;
    p.preview = 0;
    p.grid = 0;
    p.addcursor = 1;
    p.checkfft = 1;
    p.disablerightzoom = 1;
    p.processtavix = 1;
    // THRASHWINDOW is saved from the shell's own thrash_window, not from pref.
    s.thrash_window = 1;
    p.domassrange = 1;
    p.leftrange = 200.125;
    p.rightrange = 1500.5;
    p.textfont = 4;
    p.textsize = 6;
    p.peakmz = 3;
    p.peakabun = 0;
    ASSERT_EQ(SavePreference(s, path("saved set.txt")), 0);
    EXPECT_EQ(
        read("saved set.txt"),
        crlf({"[Preference File]",
              "[Warning! DO NOT attempt to change this file manually. Changes made here could "
              "result error(s) in TAVIX Analysis.]",
              "COLOR=255",
              "LINESTYLE=2",
              "LINETHICK=3",
              "BGCOLOR=0",
              "ZOOMPAN=0",
              "PREVIEW=0",
              "GRID=0",
              "ADDCURSOR=1",
              "CHECKFFT=1",
              "DISABLERIGHTZOOM=1",
              "PROCESSTAVIX=1",
              "THRASHWINDOW=1",
              "DOMASSRANGE=1",
              "LEFTRANGE=200.125000",
              "RIGHTRANGE=1500.500000",
              "TEXTFONT=4",
              "TEXTSIZE=6",
              "PEAKMZ=3",
              "PEAKABUN=0"}));

    ShellSettings back;
    // Preset to 0 so that reading 1 proves the load sets the shell field.
    back.thrash_window = 0;
    // LoadPreferenceFile returns 1 on success, 0 on refusal.
    ASSERT_EQ(LoadPreferenceFile(back, path("saved set.txt")), 1);
    const PreferenceValues& q = back.pref;
    EXPECT_EQ(q.color, 255);
    EXPECT_EQ(q.linestyle, 2);
    EXPECT_EQ(q.linethick, 3);
    EXPECT_EQ(q.bgcolor, 0);
    EXPECT_EQ(q.zoompan, 0);
    EXPECT_EQ(q.preview, 0);
    EXPECT_EQ(q.grid, 0);
    EXPECT_EQ(q.addcursor, 1);
    EXPECT_EQ(q.checkfft, 1);
    EXPECT_EQ(q.disablerightzoom, 1);
    EXPECT_EQ(q.processtavix, 1);
    EXPECT_EQ(back.thrash_window, 1);
    EXPECT_EQ(q.domassrange, 1);
    EXPECT_EQ(q.leftrange, 200.125);
    EXPECT_EQ(q.rightrange, 1500.5);
    EXPECT_EQ(q.textfont, 4);
    EXPECT_EQ(q.textsize, 6);
    EXPECT_EQ(q.peakmz, 3);
    EXPECT_EQ(q.peakabun, 0);
    // The copies that Cancel restores follow the file.
    EXPECT_EQ(back.saved.color, 255);
    EXPECT_EQ(back.saved.bgcolor, 0);
    EXPECT_EQ(back.saved.grid, 0);
    EXPECT_EQ(back.saved.domassrange, 1);
    EXPECT_EQ(back.saved.preview, 0);

    // The shell switches follow the loaded set; with this file they end as fft_timing 1 and
    // quick_zoom 0.
    apply_preference_switches(back);
    EXPECT_EQ(back.fft_timing, 1);
    EXPECT_EQ(back.quick_zoom, 0);
    EXPECT_TRUE(popups.log().empty());
}

TEST_F(Settings, DefaultPreferenceFileHoldsTheDefaults)
{
    // Writes default.txt in the folder and returns 0. Its warning line lacks the "Warning! " that
    // SavePreference writes.
    ASSERT_EQ(CreatePreferenceFile(folder), 0);
    EXPECT_EQ(read("default.txt"),
              crlf({"[Preference File]",
                    "[DO NOT attempt to change this file manually. Changes made here could result "
                    "error(s) in TAVIX Analysis.]",
                    "COLOR=16711680",
                    "LINESTYLE=0",
                    "LINETHICK=1",
                    "BGCOLOR=16777215",
                    "ZOOMPAN=1",
                    "PREVIEW=1",
                    "GRID=1",
                    "ADDCURSOR=0",
                    "CHECKFFT=0",
                    "DISABLERIGHTZOOM=0",
                    "PROCESSTAVIX=0",
                    "THRASHWINDOW=0",
                    "DOMASSRANGE=0",
                    "LEFTRANGE=0.000000",
                    "RIGHTRANGE=0.000000",
                    "TEXTFONT=0",
                    "TEXTSIZE=3",
                    "PEAKMZ=5",
                    "PEAKABUN=1"}));
}

// The header must be exactly "[Preference File]": other letter case, an empty file or keys without
// the header are invalid. A missing file gets its own title and text. In every case color stays at
// the preset 42, the call returns 0, and one popup appears.
TEST_F(Settings, InvalidOrUnreadablePreferenceFileChangesNothing)
{
    struct Case {
        const char* name;
        const char* content;  // nullptr: the file does not exist
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {"lower.txt", "[Preference file]\r\nCOLOR=1\r\n", "Invalid File",
         "Sorry! Invalid preference file."},
        {"empty.txt", "", "Invalid File", "Sorry! Invalid preference file."},
        {"keys.txt", "COLOR=1\r\n", "Invalid File", "Sorry! Invalid preference file."},
        {"missing.txt", nullptr, "ERROR!", "Sorry! Error occurs when loading preference file."},
    };
    for (const auto& c : cases) {
        PopupResponder popups;
        if (c.content)
            write(c.name, c.content);
        ShellSettings s;
        s.pref.color = 42;
        EXPECT_EQ(LoadPreferenceFile(s, path(c.name)), 0) << c.name;
        EXPECT_EQ(s.pref.color, 42) << c.name;
        ASSERT_EQ(popups.log().size(), 1u) << c.name;
        EXPECT_EQ(popups.last().title, c.title);
        EXPECT_EQ(popups.last().text, c.text);
    }
    // A first line ending in LF only is still a preference file; unknown and broken lines are
    // skipped, a value that does not scan keeps the old one.
    PopupResponder popups;
    // Checks a first line ending in bare LF, a bracket comment, a key without "=", an unscannable
    // value and an unknown key in one file.
    write("lf.txt", "[Preference File]\n[comment]\nCOLOR=7\nGRID\nLINESTYLE=x\nUNKNOWN=3\n");
    ShellSettings s;
    s.pref.linestyle = 4;
    EXPECT_EQ(LoadPreferenceFile(s, path("lf.txt")), 1);
    EXPECT_EQ(s.pref.color, 7);
    EXPECT_EQ(s.pref.linestyle, 4);
    // GRID without "=" is skipped, so grid keeps its default 1.
    EXPECT_EQ(s.pref.grid, 1);
    EXPECT_TRUE(popups.log().empty());
}

// preference.ini names gone.txt, which does not exist. Setup then points it back at a newly made
// default.txt and resets the tool path and switches. Reopening shows preference.ini itself was
// rewritten with them.
TEST_F(Settings, MissingPreferenceFileIsRecreatedAndSwitchesReset)
{
    PopupResponder popups;
    ShellSettings s;
    s.preference_file_path = path("gone.txt");
    s.tool_path = "/opt/tool";
    s.autoload = 0;
    s.autosave = 0;
    s.drop_type = 2;
    ASSERT_EQ(CreatePreference(s, folder), 0);

    ShellSettings start;
    EXPECT_EQ(SetupPreferenceFiles(start, folder), 0);
    EXPECT_EQ(start.preference_file_path, path("default.txt"));
    EXPECT_EQ(start.tool_path, path("CURVEDIT.EXE"));
    EXPECT_EQ(start.autoload, 1);
    EXPECT_EQ(start.autosave, 1);
    EXPECT_EQ(start.drop_type, 0);
    EXPECT_TRUE(file_exists(path("default.txt")));
    ShellSettings again;
    OpenPreference(again, folder);
    EXPECT_EQ(again.preference_file_path, path("default.txt"));
    EXPECT_EQ(again.autoload, 1);

    // A preference file that exists is kept, and so are the switches.
    s.preference_file_path = path("default.txt");
    // default.txt now exists, having been made just above, so Setup keeps the switches the file
    // holds: autoload 0 and drop_type 2.
    ASSERT_EQ(CreatePreference(s, folder), 0);
    ShellSettings kept;
    SetupPreferenceFiles(kept, folder);
    EXPECT_EQ(kept.autoload, 0);
    EXPECT_EQ(kept.drop_type, 2);
    EXPECT_TRUE(popups.log().empty());
}

TEST_F(Settings, FailedWritesAreReported)
{
    PopupResponder popups;
    ShellSettings s;
    // Writing into a missing folder returns a negative value and shows "ERROR!". CreatePreference
    // does not make the folder, so two calls give two popups.
    EXPECT_LT(SavePreference(s, path("no folder/mine.txt")), 0);
    EXPECT_LT(CreatePreference(s, path("no folder")), 0);
    EXPECT_EQ(popups.count("ERROR!"), 2);
    EXPECT_FALSE(folder_exists(path("no folder")));
}

// The left edge is raised to xmin when it lies below it. A right edge outside the graph range,
// above or below, becomes xmax, so the 0/0 defaults give the whole range.
TEST(MassRange, ClampedToTheGraphRange)
{
    struct Case {
        double left, right, xmin, xmax, want_left, want_right;
    };
    const Case cases[] = {
        {300, 900, 200, 1000, 300, 900},    // inside: unchanged
        {100, 900, 200, 1000, 200, 900},    // left raised
        {300, 1200, 200, 1000, 300, 1000},  // right above the range
        {300, 150, 200, 1000, 300, 1000},   // right below the range
        {0, 0, 200, 1000, 200, 1000},       // the defaults
    };
    for (const auto& c : cases) {
        PreferenceValues p;
        p.leftrange = c.left;
        p.rightrange = c.right;
        clamp_mass_range(p, c.xmin, c.xmax);
        EXPECT_EQ(p.leftrange, c.want_left);
        EXPECT_EQ(p.rightrange, c.want_right);
    }
}

// default.txt and tavix.ini that cannot be written: the user is told once per run, by a
// message, since the standard-I/O window is hidden.
TEST_F(Settings, FailedSettingsWritesShowAMessageOncePerRun)
{
    // Cleared first so a message already shown by an earlier test cannot hide this test's, and
    // cleared again at the end for the tests after it.
    settings_failures_shown.clear();
    PopupResponder popups;
    // A folder where the file should be makes every write of it fail, even for root.
    make_folder(path(kDefaultPreferenceName));
    // Same trick for the recent-file list, so its writes from both write_recent_file_list and
    // updateFileList fail.
    make_folder(path(kRecentFileName));
    // Three passes make nine failing writes across two files, yet only one message per file may
    // appear.
    for (int run = 0; run < 3; ++run) {
        EXPECT_LT(CreatePreferenceFile(folder), 0);
        EXPECT_LT(write_recent_file_list(folder, RecentFileList{}), 0);
        updateFileList(folder, "/data/run" + std::to_string(run) + ".dat");
    }
    auto log = popups.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].kind, "message");
    EXPECT_EQ(log[0].title, "ERROR!");
    EXPECT_EQ(log[0].text, "Sorry! The default preference file could not be written in " +
                               path(kDefaultPreferenceName) + ".");
    EXPECT_EQ(log[1].text, "Sorry! The recent-file list could not be saved in " +
                               path(kRecentFileName) +
                               "; the File menu's recent files are not updated.");
    settings_failures_shown.clear();
}

// Settings files of one endless line are refused at once with a message, and what they would
// have set stays as it was.
TEST_F(Settings, SettingsFilesOfZerosAreRefused)
{
    settings_failures_shown.clear();
    // 200000 NUL bytes with no line ending form one line well past the 64 KiB limit.
    const std::string zeros(200000, '\0');
    write("dadereri.ini", "QUICKZOOM=off\r\n" + zeros);
    write("preference.ini", zeros);
    // COLOR=5 comes before the long line, yet color stays 77: a preference set with an overlong
    // line is refused whole, unlike dadereri.ini, whose earlier lines still apply.
    write("zeros.txt", "[Preference File]\r\nCOLOR=5\r\n" + zeros);
    write(kRecentFileName, zeros);
    PopupResponder popups;
    ShellSettings s;
    s.pref.color = 77;
    ReadIniResult r = ReadINI(s, folder);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(s.quick_zoom, 0);  // the lines before the long one count
    // preference.ini made only of zeros is refused with a message, and OpenPreference still
    // returns 1.
    EXPECT_EQ(OpenPreference(s, folder), 1);
    EXPECT_EQ(LoadPreferenceFile(s, path("zeros.txt")), 0);
    EXPECT_EQ(s.pref.color, 77);
    RecentFileList list = loadFileList(folder);
    EXPECT_EQ(list.numfile, 0);
    // Three size messages, one each for dadereri.ini, preference.ini and tavix.ini. zeros.txt
    // reports an invalid preference file instead.
    EXPECT_EQ(popups.count("longer than 64 KiB"), 3);  // dadereri.ini, preference.ini, tavix.ini
    EXPECT_EQ(popups.count("Sorry! Invalid preference file."), 1);
    settings_failures_shown.clear();
}

// A TEMP folder another user could slip files into is refused at start-up, with the folder named;
// a folder the program creates is its owner's alone.
TEST_F(Settings, UnsafeTempFolderIsRefusedAndNewOnesArePrivate)
{
    make_folder(path("open"));
    // Gives every user write access, which the TEMP check must refuse.
    std::filesystem::permissions(path("open"), std::filesystem::perms::all);
    struct Case {
        std::string temp;
        std::function<void()> arrange;
        const char* says;
    };
    std::vector<Case> cases = {{path("open"), {}, "can be written by other users"}};
    // Handing a folder to another owner needs root, so this case runs only under euid 0.
    if (::geteuid() == 0) {
        make_folder(path("theirs"));
        cases.push_back({path("theirs"),
                         [&] { ASSERT_EQ(::chown(path("theirs").c_str(), 4321, 4321), 0); },
                         "belongs to another user"});
    }
    for (const Case& c : cases) {
        if (c.arrange)
            c.arrange();
        PopupResponder popups;
        write("dadereri.ini", "TEMP=" + c.temp + "\r\n");
        ShellSettings s;
        ReadIniResult r = ReadINI(s, folder);
        // A refused folder does not end the run; it raises one error naming the folder and the
        // reason.
        EXPECT_FALSE(r.quit_requested);
        ASSERT_EQ(popups.log().size(), 1u) << c.temp;
        EXPECT_EQ(popups.last().title, "Error in dadereri.INI file");
        EXPECT_NE(popups.last().text.find("'" + c.temp + "' " + c.says), std::string::npos)
            << popups.last().text;
    }
    PopupResponder popups;
    // Agrees to create the missing folder, whose mode must then be 0700, closed to group and
    // others.
    popups.confirm(1);
    write("dadereri.ini", "TEMP=" + path("made/here") + "\r\n");
    ShellSettings s;
    ReadINI(s, folder);
    struct stat st {};
    ASSERT_EQ(::stat(path("made/here").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
