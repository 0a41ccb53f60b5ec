/*
 * Drives the search-submission panel through its callbacks and menu entry, with popups answered by
 * PopupResponder and files kept in a temporary folder for each test. The panel keeps a profile
 * list file in the project folder that names the stored .pfl profiles. The tests check its exact
 * CRLF text after show, store, add and remove, and check that load fills the controls from a
 * profile. Submit checks the required fields and that a peak list is on screen, writes a
 * submission file to the project folder and copies it into the inbox folder from shell_settings.
 * SetUp points both folders into the per-test directory, and TearDown hides the panel and discards
 * the peak panels before deleting that directory.
 */
#include "../../shell/menu_fixture.h"

#include "deconv/deconv_state.h"
#include "deconv/mascot_files.h"
#include "deconv/ui/mascot_panel.h"
#include "panels/Mascot.h"
#include "peaks/peak_list_rows.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/base/files.h"
#include "platform/base/text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class MascotPanel : public MainMenuFixture {
protected:
    static void SetUpTestSuite()
    {
        MainMenuFixture::SetUpTestSuite();
        // The static flag makes connect_peaks and connect_deconv run once per process, however
        // often this setup runs.
        static bool registered = false;
        if (!registered) {
            connect_peaks();
            connect_deconv();
            registered = true;
        }
    }

    void SetUp() override
    {
        MainMenuFixture::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name make the folder unique to this test. Removing it first
        // drops anything left by a run that did not reach TearDown.
        dir = fs::temp_directory_path() /
              ("tavix_mascot_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "inbox");
        // The profile list file lives in project_dir, which is why ini() reads it from this
        // folder.
        project_dir = dir.string();
        inbox = (dir / "inbox").string();
        shell_settings.mascot_inbox = inbox;
        panel = mascot_panel_handle();
        ASSERT_GT(panel, 0);
        // Clearing the profile list and resetting the controls gives every test the same starting
        // panel.
        clear_list(panel, MASCOT_PROFILE);
        resetCtrl();
    }

    void TearDown() override
    {
        hide_panel(panel);
        discard_peak_panels();
        // project_dir is emptied before its folder is deleted, so the next test does not start
        // with a path to a removed directory.
        project_dir.clear();
        fs::remove_all(dir);
        MainMenuFixture::TearDown();
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    static std::string read(const std::string& file)
    {
        std::string s;
        read_whole_file(file, s);
        return s;
    }

    // A peak list on screen: m/z and scaled-abundance texts of the hidden lists.
    void show_peak_list(const std::vector<std::pair<std::string, std::string>>& rows)
    {
        // Rows are numbered from 1, and each row's visible text is its m/z text. The submission
        // takes its m/z and scaled-abundance values from these panels.
        ASSERT_TRUE(load_peak_panels());
        std::vector<PeakValueRow> values;
        int number = 1;
        for (const auto& [mz, scaled] : rows) {
            PeakValueRow r;
            r.number = number++;
            r.number_label = std::to_string(r.number);
            r.centroid_label = mz;
            r.scaled_label = scaled;
            r.visible = mz;
            values.push_back(r);
        }
        fill_peak_panels(peak_values_panel, peaklist2_panel, values);
        // Submit looks for this panel on screen. Without it, the run reports that there is no peak
        // list.
        display_panel(peaklist2_panel);
    }

    // Fills every required field, with one fixed and one variable modification checked, so a run
    // passes validation unless a test clears one of them.
    void fill_required_fields()
    {
        set_ctrl_val(panel, MASCOT_NAME, "Kim");
        set_ctrl_val(panel, MASCOT_EMAIL, "kim@lab.example");
        set_ctrl_val(panel, MASCOT_SEARCH_TITLE, "digest 4");
        check_list_item(panel, MASCOT_FIXED_MOD, 7, 1);
        check_list_item(panel, MASCOT_VARIABLE_MOD, 24, 1);
    }

    void commit(int control) { call_ctrl_callback(panel, control, EVENT_COMMIT, 0, 0); }

    // Labels are profile file names without folder or extension: a path ending in BSA.pfl is
    // listed as "BSA".
    std::vector<std::string> listed_labels() const
    {
        std::vector<std::string> labels;
        int n = 0;
        get_num_list_items(panel, MASCOT_PROFILE, n);
        for (int i = 0; i < n; ++i) {
            std::string label;
            get_list_label(panel, MASCOT_PROFILE, i, label);
            labels.push_back(label);
        }
        return labels;
    }

    std::string ini() const { return read(path(kMascotIniName)); }

    fs::path dir;
    std::string inbox;
    int panel = 0;
};

// The same walk as listed_labels, but for any list control.
std::vector<std::string> item_labels(int panel, int control)
{
    std::vector<std::string> labels;
    int n = 0;
    get_num_list_items(panel, control, n);
    for (int i = 0; i < n; ++i) {
        std::string label;
        get_list_label(panel, control, i, label);
        labels.push_back(label);
    }
    return labels;
}

TEST_F(MascotPanel, MenuItemShowsThePanelWithTheProfilesOfEarlierRuns)
{
    const struct {
        int control;
        const char* label;
    } labels[] = {{MASCOT_FIXED_MOD, "Fixed Modifications*"},
                  {MASCOT_VARIABLE_MOD, "Variable Modifications*"},
                  {MASCOT_NAME, "Name*"},
                  {MASCOT_EMAIL, "Email*"},
                  {MASCOT_SEARCH_TITLE, "Search Title*"},
                  {MASCOT_PROFILE, "Profiles"},
                  {MASCOT_PEPTIDE_CHARGE, "Peptide Charge"},
                  {MASCOT_LOAD, "Load"},
                  {MASCOT_ADD, "Add"},
                  {MASCOT_REMOVE, "Remove"},
                  {MASCOT_STORE, "Store"},
                  {MASCOT_MS_MS_TOL, "MS/MS Tol. +/-*"},
                  {MASCOT_MONOISO, "Monoisotopic*"},
                  {MASCOT_AVERAGE, "Average*"},
                  {MASCOT_PRECURSOR, "Precursor"},
                  {MASCOT_RUN, "Submit Query"},
                  {MASCOT_RESETCTRL, "Reset"},
                  {MASCOT_CANCEL, "Cancel"},
                  {MASCOT_PCHARGE, "Precursor Charge"}};
    for (const auto& l : labels) {
        std::string text;
        get_ctrl_attr(panel, l.control, ATTR_LABEL_TEXT, text);
        EXPECT_EQ(text, l.label) << l.control;
    }
    // Both modification lists show the full modification table, in its order.
    const std::vector<std::string> mods(kMascotModifications.begin(), kMascotModifications.end());
    EXPECT_EQ(item_labels(panel, MASCOT_FIXED_MOD), mods);
    EXPECT_EQ(item_labels(panel, MASCOT_VARIABLE_MOD), mods);
    EXPECT_EQ(item_labels(panel, MASCOT_MS_MS_TOL_SCALE), (std::vector<std::string>{"Da", "mmu"}));
    EXPECT_EQ(item_labels(panel, MASCOT_PEPTIDE_CHARGE),
              (std::vector<std::string>{"1+, 2+, and 3+", "2+ and 3+"}));
    EXPECT_EQ(item_labels(panel, MASCOT_INSTRUMENT),
              (std::vector<std::string>{"ESI-FTICR", "RUZO-ECD"}));

    // Mascot.ini of an earlier run is read when the panel first shows.
    ASSERT_EQ(write_text_file_atomic(path(kMascotIniName),
                                     format_mascot_ini({path("BSA.pfl"), path("mouse.pfl")})),
              0);
    PopupResponder popups;
    // The menu entry shows the panel, which reads the profile list and lists its files by base
    // name without any popup.
    ASSERT_EQ(call_menu_callback(menubar, PARENTMENU_ANALYZE_MASCOT, main_window), 0);
    int shown = 0;
    get_panel_attr(panel, ATTR_VISIBLE, shown);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(listed_labels(), (std::vector<std::string>{"BSA", "mouse"}));
    EXPECT_TRUE(popups.log().empty());

    // Cancel and the close box hide it.
    ui_test_click(panel, MASCOT_CANCEL);
    get_panel_attr(panel, ATTR_VISIBLE, shown);
    EXPECT_EQ(shown, 0);
    show_mascot_panel();
    ui_test_close_panel(panel);
    get_panel_attr(panel, ATTR_VISIBLE, shown);
    EXPECT_EQ(shown, 0);
}

TEST_F(MascotPanel, MissingProfileListIsCreatedEmpty)
{
    PopupResponder popups;
    show_mascot_panel();
    // With no list file present, showing the panel writes one with the header and NUMFILE=0, each
    // line ending in CRLF.
    EXPECT_EQ(ini(), std::string(kMascotIniHeader) + "\r\nNUMFILE=0\r\n");
    EXPECT_TRUE(listed_labels().empty());
    EXPECT_TRUE(popups.log().empty());
}

TEST_F(MascotPanel, StoreThenLoadGivesEveryControlBack)
{
    show_mascot_panel();
    set_ctrl_val(panel, MASCOT_NAME, "Kim");
    set_ctrl_val(panel, MASCOT_EMAIL, "kim@lab.example");
    set_ctrl_val(panel, MASCOT_SEARCH_TITLE, "digest 4");
    check_list_item(panel, MASCOT_FIXED_MOD, 2, 1);
    check_list_item(panel, MASCOT_FIXED_MOD, 39, 1);
    check_list_item(panel, MASCOT_VARIABLE_MOD, 0, 1);
    set_ctrl_index(panel, MASCOT_PEPTIDE_CHARGE, 0);
    set_ctrl_val(panel, MASCOT_MS_MS_TOL, 0.25);
    set_ctrl_index(panel, MASCOT_MS_MS_TOL_SCALE, 1);
    set_ctrl_val(panel, MASCOT_PRECURSOR, 1234.5678);
    // Clicking Average also turns Monoisotopic off, which the load below checks.
    ui_test_click(panel, MASCOT_AVERAGE);

    const std::string file = path("digest.pfl");
    {
        PopupResponder popups;
        // The file dialog answers with a new file, and its title shows it was the store dialog.
        popups.file(file, VAL_NEW_FILE_SELECTED);
        commit(MASCOT_STORE);
        EXPECT_EQ(popups.last().title, "Store Profile");
    }
    EXPECT_EQ(listed_labels(), std::vector<std::string>{"digest"});
    // Storing adds the path to the list file as FILE1 and raises the count to 1.
    EXPECT_EQ(ini(), std::string(kMascotIniHeader) + "\r\nNUMFILE=1\r\nFILE1=" + file + "\r\n");

    // Storing again to the listed path rewrites the file and lists it once.
    set_ctrl_val(panel, MASCOT_PRECURSOR, 2000.0);
    {
        PopupResponder popups;
        // Storing to the same path rewrites the profile, with PEPMASS carrying the new precursor
        // to six decimals, and the list keeps a single entry.
        popups.file(file, VAL_EXISTING_FILE_SELECTED);
        commit(MASCOT_STORE);
    }
    EXPECT_EQ(listed_labels(), std::vector<std::string>{"digest"});
    EXPECT_NE(read(file).find("PEPMASS=2000.000000\r\n"), std::string::npos);
    // A name typed without its extension is stored as a ".pfl" file.
    {
        PopupResponder popups;
        popups.file(path("plain"), VAL_NEW_FILE_SELECTED);
        commit(MASCOT_STORE);
    }
    EXPECT_TRUE(fs::exists(path("plain.pfl")));
    EXPECT_EQ(listed_labels(), (std::vector<std::string>{"digest", "plain"}));
    // The precursor is set back and the profile stored once more, so the load below sees
    // 1234.5678.
    set_ctrl_val(panel, MASCOT_PRECURSOR, 1234.5678);
    {
        PopupResponder popups;
        popups.file(file, VAL_EXISTING_FILE_SELECTED);
        commit(MASCOT_STORE);
    }

    // Reset clears every control first, so the values checked below can only come from the
    // profile.
    resetCtrl();
    set_ctrl_index(panel, MASCOT_PROFILE, 0);
    commit(MASCOT_LOAD);
    EXPECT_EQ(ctrl_string(panel, MASCOT_NAME), "Kim");
    EXPECT_EQ(ctrl_string(panel, MASCOT_EMAIL), "kim@lab.example");
    EXPECT_EQ(ctrl_string(panel, MASCOT_SEARCH_TITLE), "digest 4");
    // Index 39 is the last one checked, so the loop covers indices 0 through 39.
    for (int i = 0; i < 40; ++i) {
        int fixed = 0, variable = 0;
        is_list_item_checked(panel, MASCOT_FIXED_MOD, i, fixed);
        is_list_item_checked(panel, MASCOT_VARIABLE_MOD, i, variable);
        EXPECT_EQ(fixed, i == 2 || i == 39) << i;
        EXPECT_EQ(variable, i == 0) << i;
    }
    int index = -1;
    get_ctrl_index(panel, MASCOT_PEPTIDE_CHARGE, index);
    EXPECT_EQ(index, 0);
    get_ctrl_index(panel, MASCOT_MS_MS_TOL_SCALE, index);
    EXPECT_EQ(index, 1);
    EXPECT_DOUBLE_EQ(ctrl_double(panel, MASCOT_MS_MS_TOL), 0.25);
    EXPECT_NEAR(ctrl_double(panel, MASCOT_PRECURSOR), 1234.5678, 1e-6);
    EXPECT_EQ(ctrl_int(panel, MASCOT_AVERAGE), 1);
    EXPECT_EQ(ctrl_int(panel, MASCOT_MONOISO), 0);

    // Reset takes every setting back to its default.
    commit(MASCOT_RESETCTRL);
    EXPECT_EQ(ctrl_string(panel, MASCOT_NAME), "");
    int checked = -1;
    get_num_checked_items(panel, MASCOT_FIXED_MOD, checked);
    EXPECT_EQ(checked, 0);
    get_ctrl_index(panel, MASCOT_PEPTIDE_CHARGE, index);
    // The defaults are peptide charge index 1, a tolerance of 1.0, and Monoisotopic on with
    // Average off.
    EXPECT_EQ(index, 1);
    EXPECT_DOUBLE_EQ(ctrl_double(panel, MASCOT_MS_MS_TOL), 1.0);
    EXPECT_EQ(ctrl_int(panel, MASCOT_MONOISO), 1);
    EXPECT_EQ(ctrl_int(panel, MASCOT_AVERAGE), 0);
}

TEST_F(MascotPanel, ProfileLoadsWhatItKnowsAndAGoneProfileResetsThePanel)
{
    show_mascot_panel();
    const std::string odd = path("odd.pfl");
    // A profile that mixes known entries with an unknown key, an unknown modification, an unknown
    // tolerance unit and an unknown charge.
    ASSERT_EQ(write_text_file_atomic(odd, "[Mascot]\n"
                                          "COLOUR=blue\n"
                                          "MASS=Average\n"
                                          "MODS=No Such Mod\n"
                                          "MODS=Phospho (Y)\n"
                                          "ITOLU=furlong\n"
                                          "CHARGE=7+\n"
                                          "USERNAME=Lee\n"),
              0);
    const std::string gone = path("gone.pfl");
    PopupResponder popups;
    popups.file(odd);
    commit(MASCOT_ADD);
    ASSERT_EQ(write_text_file_atomic(gone, "USERNAME=Old\n"), 0);
    popups.file(gone);
    commit(MASCOT_ADD);
    popups.file(odd);  // already listed
    commit(MASCOT_ADD);
    EXPECT_EQ(listed_labels(), (std::vector<std::string>{"odd", "gone"}));
    // Each of the three adds opens a file dialog, so the title appears three times even though the
    // duplicate is not listed again.
    EXPECT_EQ(popups.count("Add Profile"), 3);

    set_ctrl_val(panel, MASCOT_EMAIL, "typed@lab");
    set_ctrl_index(panel, MASCOT_PROFILE, 0);
    commit(MASCOT_LOAD);
    EXPECT_EQ(ctrl_int(panel, MASCOT_AVERAGE), 1);
    EXPECT_EQ(ctrl_int(panel, MASCOT_MONOISO), 0);
    EXPECT_EQ(ctrl_string(panel, MASCOT_NAME), "Lee");
    EXPECT_EQ(ctrl_string(panel, MASCOT_EMAIL), "");  // the load starts from a reset panel
    int checked = 0, index = -1;
    get_num_checked_items(panel, MASCOT_FIXED_MOD, checked);
    // Only the known modification from the profile is checked, at index 28 of the fixed list.
    EXPECT_EQ(checked, 1);
    is_list_item_checked(panel, MASCOT_FIXED_MOD, 28, checked);
    EXPECT_EQ(checked, 1);
    // The unknown tolerance unit leaves the scale at index 0, and the unknown charge leaves
    // peptide charge at its default index 1.
    get_ctrl_index(panel, MASCOT_MS_MS_TOL_SCALE, index);
    EXPECT_EQ(index, 0);
    get_ctrl_index(panel, MASCOT_PEPTIDE_CHARGE, index);
    EXPECT_EQ(index, 1);

    // Once its file is removed, loading the second profile resets the panel and shows no popup.
    fs::remove(gone);
    popups.clear_log();
    set_ctrl_index(panel, MASCOT_PROFILE, 1);
    commit(MASCOT_LOAD);
    EXPECT_EQ(ctrl_string(panel, MASCOT_NAME), "");
    EXPECT_EQ(ctrl_int(panel, MASCOT_MONOISO), 1);
    EXPECT_TRUE(popups.log().empty());
}

TEST_F(MascotPanel, RemovingTheSecondOfThreeProfiles)
{
    ASSERT_EQ(write_text_file_atomic(path(kMascotIniName),
                                     format_mascot_ini({"/p/a.pfl", "/p/b.pfl", "/p/c.pfl"})),
              0);
    show_mascot_panel();
    set_ctrl_index(panel, MASCOT_PROFILE, 1);
    {
        PopupResponder popups;  // No
        // With no confirm answer set, the question is declined and the list keeps all three
        // entries.
        commit(MASCOT_REMOVE);
        EXPECT_EQ(popups.last().title, "Delete Profile");
        EXPECT_EQ(popups.last().text,
                  "Are you sure you want to delete \"b\" from the Profiles list?");
        EXPECT_EQ(listed_labels().size(), 3u);
    }
    PopupResponder popups;
    popups.confirm(1);
    commit(MASCOT_REMOVE);
    EXPECT_EQ(listed_labels(), (std::vector<std::string>{"a", "c"}));
    // The list file is renumbered: c moves from FILE3 to FILE2 and NUMFILE drops to 2.
    EXPECT_EQ(ini(), std::string(kMascotIniHeader) +
                         "\r\nNUMFILE=2\r\nFILE1=/p/a.pfl\r\nFILE2=/p/c.pfl\r\n");
}

TEST_F(MascotPanel, ProfilesOfAnEarlierRunSurviveTheFirstChange)
{
    ASSERT_EQ(
        write_text_file_atomic(path(kMascotIniName), format_mascot_ini({"/p/a.pfl", "/p/b.pfl"})),
        0);
    // The panel was never shown in this run: Add still reads the list first.
    ASSERT_EQ(mascot_profiles_read, 0);
    const std::string added = path("new.pfl");
    ASSERT_EQ(write_text_file_atomic(added, "COM=x\n"), 0);
    PopupResponder popups;
    popups.file(added);
    // Add reads the two listed files before appending, so the list file ends with three entries
    // rather than only the new one.
    commit(MASCOT_ADD);
    EXPECT_EQ(ini(), std::string(kMascotIniHeader) + "\r\nNUMFILE=3\r\nFILE1=/p/a.pfl\r\n" +
                         "FILE2=/p/b.pfl\r\nFILE3=" + added + "\r\n");
}

TEST_F(MascotPanel, MissingFieldsAreListedAndNothingIsWritten)
{
    show_mascot_panel();
    show_peak_list({{"500.100000", "10.000000"}});
    const struct {
        int cleared;  // a text control emptied, or the list left unchecked
        const char* missing;
    } cases[] = {
        {MASCOT_NAME, "          - Name\n"},
        {MASCOT_EMAIL, "          - Email\n"},
        {MASCOT_SEARCH_TITLE, "          - Search Title\n"},
        {MASCOT_FIXED_MOD, "          - Fixed Modifications\n"},
        {MASCOT_VARIABLE_MOD, "          - Variable Modifications\n"},
    };
    // Each case clears one required field from a full set, and the popup names that field alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        resetCtrl();
        fill_required_fields();
        if (c.cleared == MASCOT_FIXED_MOD || c.cleared == MASCOT_VARIABLE_MOD)
            check_list_item(panel, c.cleared, c.cleared == MASCOT_FIXED_MOD ? 7 : 24, 0);
        else
            set_ctrl_val(panel, c.cleared, "");
        PopupResponder popups;
        commit(MASCOT_RUN);
        EXPECT_EQ(popups.last().title, "Missing Fields");
        EXPECT_EQ(popups.last().text,
                  std::string("The following required fields are missing:\n") + c.missing);
    }
    // The name and the variable modifications together: those two only, in order.
    resetCtrl();
    fill_required_fields();
    set_ctrl_val(panel, MASCOT_NAME, "");
    check_list_item(panel, MASCOT_VARIABLE_MOD, 24, 0);
    PopupResponder popups;
    ui_test_click(panel, MASCOT_RUN);
    EXPECT_EQ(popups.last().text, "The following required fields are missing:\n"
                                  "          - Name\n"
                                  "          - Variable Modifications\n");
    // A failed check writes no submission file to the project folder and leaves the inbox empty.
    EXPECT_FALSE(fs::exists(path(kMascotSubmissionName)));
    EXPECT_TRUE(fs::is_empty(inbox));
}

TEST_F(MascotPanel, SubmitPutsThePeakListIntoTheInbox)
{
    show_mascot_panel();
    fill_required_fields();
    // The newline in the title is written as a space on the COM line, which keeps the whole title
    // on one line.
    set_ctrl_val(panel, MASCOT_SEARCH_TITLE, "line one\nBEGIN IONS");
    check_list_item(panel, MASCOT_FIXED_MOD, 0, 1);
    // The inbox copy has the same name as the file written to the project folder.
    const std::string sent = join_path(inbox, kMascotSubmissionName);

    // No peak list on screen.
    {
        PopupResponder popups;
        commit(MASCOT_RUN);
        EXPECT_EQ(popups.last().title, "Submit Query");
        EXPECT_EQ(popups.last().text, "There is no peak list to submit.");
        EXPECT_FALSE(fs::exists(sent));
    }
    show_peak_list({{"500.123456", "12.400000"}, {"612.5", "99.5"}, {"700.25", "0.2"}});
    // No inbox set.
    shell_settings.mascot_inbox.clear();
    {
        PopupResponder popups;
        commit(MASCOT_RUN);
        EXPECT_EQ(popups.last().text, "No inbox folder is set (MASCOTINBOX in dadereri.ini).");
        EXPECT_FALSE(fs::exists(path(kMascotSubmissionName)));
    }
    shell_settings.mascot_inbox = inbox;
    {
        PopupResponder popups;
        commit(MASCOT_RUN);
        EXPECT_TRUE(popups.log().empty());  // success is silent
    }
    // m/z keeps four decimals (500.123456 becomes 500.1235), and the scaled abundance is rounded
    // to a whole number (12.4 to 12, 99.5 to 100, 0.2 to 0). PEPMASS is 0 because the precursor
    // was left at its default, and fixed modification 0 is listed before the one checked by
    // fill_required_fields.
    const std::string text = read(sent);
    EXPECT_EQ(read(path(kMascotSubmissionName)), text);
    EXPECT_EQ(text, "COM=line one BEGIN IONS\r\n"
                    "ITOL=1.000000\r\n"
                    "ITOLU=Da\r\n"
                    "MODS=AB_old_ICATd0 (C)\r\n"
                    "MODS=Carbamidomethyl (C)\r\n"
                    "IT_MODS=Oxidation (M)\r\n"
                    "MASS=Monoisotopic\r\n"
                    "USERNAME=Kim\r\n"
                    "USEREMAIL=kim@lab.example\r\n"
                    "CHARGE=2+ and 3+\r\n"
                    "\r\n"
                    "BEGIN IONS\r\n"
                    "TITLE=Peak 1\r\n"
                    "PEPMASS=0.000000\r\n"
                    "500.1235 12\r\n"
                    "612.5000 100\r\n"
                    "700.2500 0\r\n"
                    "END IONS\r\n");

    // A submission the engine has not taken yet is kept on No and replaced on Yes.
    set_ctrl_val(panel, MASCOT_PRECURSOR, 999.0);
    {
        PopupResponder popups;
        // With no confirm answer set, the waiting file is kept as it was.
        commit(MASCOT_RUN);
        EXPECT_EQ(popups.last().text, "A submission is still waiting in the inbox. Replace it?");
        EXPECT_EQ(read(sent), text);
    }
    {
        PopupResponder popups;
        popups.confirm(1);
        commit(MASCOT_RUN);
        // Replacing asks only the one question and shows nothing more when it succeeds.
        EXPECT_EQ(popups.log().size(), 1u);
        EXPECT_NE(read(sent).find("PEPMASS=999.000000\r\n"), std::string::npos);
    }
    // After the replace, the inbox holds only the submission file.
    EXPECT_EQ(list_files(inbox), std::vector<std::string>{kMascotSubmissionName});

    // A copy that fails says so and leaves no part of a file in the inbox.
    fs::remove(sent);
    // A directory with contents at the submission's path makes the copy into the inbox fail.
    fs::create_directories(sent + "/taken");
    {
        PopupResponder popups;
        popups.confirm(1);
        commit(MASCOT_RUN);
        EXPECT_EQ(popups.last().title, "Submit Query");
        EXPECT_EQ(popups.last().text.rfind("Could not copy the submission into " + inbox + ": ", 0),
                  0u)
            << popups.last().text;
        // The failure message begins with the inbox path, and afterwards the inbox holds no files.
        EXPECT_TRUE(list_files(inbox).empty());
    }
    // A folder that does not exist gets its own reason at the end of the same message.
    shell_settings.mascot_inbox = path("no such folder");
    {
        PopupResponder popups;
        commit(MASCOT_RUN);
        EXPECT_EQ(popups.last().text, "Could not copy the submission into " +
                                          path("no such folder") + ": the folder does not exist");
    }
}

TEST_F(MascotPanel, MassTypesAreAPairWithOneAlwaysOn)
{
    show_mascot_panel();
    const struct {
        int clicked;
        int mono, average;
    } steps[] = {{MASCOT_MONOISO, 1, 0},
                 {MASCOT_AVERAGE, 0, 1},
                 {MASCOT_AVERAGE, 0, 1},
                 {MASCOT_MONOISO, 1, 0}};
    // Clicking the button that is already on keeps it on, so exactly one of the two is set after
    // every click.
    for (const auto& s : steps) {
        ui_test_click(panel, s.clicked);
        EXPECT_EQ(ctrl_int(panel, MASCOT_MONOISO), s.mono);
        EXPECT_EQ(ctrl_int(panel, MASCOT_AVERAGE), s.average);
    }
}

}  // namespace
