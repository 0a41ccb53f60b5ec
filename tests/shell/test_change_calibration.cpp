// File > Change Calibration, the UPDATECAL panel's Done button, and Odyssey files opened from
// the menu and by drops.
#include "../datafiles/odyssey_files.h"
#include "../datafiles/tavix_files.h"
#include "datafiles/odyssey_reader.h"
#include "datafiles/tavix_reader.h"
#include "menu_fixture.h"
#include "shell/change_calibration.h"
#include "shell/file_drops.h"
#include "shell/startup.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Writes a small TAVIX file, a header followed by four ramp samples, into the scratch directory
// and returns its path.
std::string tavix_file(const ScratchDir& dir, const std::string& name)
{
    TavixBytes b;
    b.lines({"TAVIX Data File v4", "Storage Type: float", "Data Points: 4", "Source Coeff0: 1",
             "Source Coeff1: 2", "Data:"})
        .samples(ramp_floats(4));
    return b.write(dir.file(name));
}

// Writes an Odyssey file of 256 ramp samples with a calibration type and five coefficients; the
// opening test expects it to be read as cal_three_term.
std::string odyssey_file(const ScratchDir& dir, const std::string& name)
{
    OdysseyBytes b;
    b.samples(ramp_floats(256))
        .float_param("Signal_Bandwidth", 1.0e6f)
        .int_param("Calib_Type", 3)
        .coefficients({0.5, 1.0e8, -2.0e9, 0, 0});
    return b.write(dir.file(name));
}

class ChangeCalibration : public MainMenuFixture {
protected:
    static void SetUpTestSuite()
    {
        MainMenuFixture::SetUpTestSuite();
        // The static initialiser runs the registration only the first time this suite's setup runs
        // in the program.
        static const bool registered = (register_change_calibration(), true);
        (void)registered;
    }
    void TearDown() override
    {
        // Cancels any panel still open, so the next test finds change_calibration_panel returning
        // 0 for both.
        for (int number : {CHANGECAL, CHANGECAL2})
            if (int p = change_calibration_panel(number))
                ui_test_click(p, CHANGECAL_CANCEL);
        MainMenuFixture::TearDown();
    }
    static int attr(int panel, int control, int which)
    {
        int v = 0;
        get_ctrl_attr(panel, control, which, v);
        return v;
    }
    ScratchDir dir;
};

TEST_F(ChangeCalibration, MenuItemsShowTheirPanelsOnce)
{
    PopupResponder popups;
    menu(PARENTMENU_FILE_CHANGECAL_TAVIX);
    menu(PARENTMENU_FILE_CHANGECAL_ODYSSEY);
    const int tavix = change_calibration_panel(CHANGECAL);
    const int odyssey = change_calibration_panel(CHANGECAL2);
    ASSERT_GT(tavix, 0);
    ASSERT_GT(odyssey, 0);
    EXPECT_NE(tavix, odyssey);
    for (auto [panel, title] : {std::pair{tavix, "Change TAVIX Calibration"},
                                std::pair{odyssey, "Change Odyssey Calibration"}}) {
        std::string shown;
        get_panel_attr(panel, ATTR_TITLE, shown);
        EXPECT_EQ(shown, title);
        EXPECT_EQ(attr(panel, CHANGECAL_PROGRESS, ATTR_VISIBLE), 0);
        EXPECT_EQ(attr(panel, CHANGECAL_PICKFILES, ATTR_VISIBLE), 1);
    }
    // Choosing the same item again shows the same panel rather than a new one.
    menu(PARENTMENU_FILE_CHANGECAL_TAVIX);
    EXPECT_EQ(change_calibration_panel(CHANGECAL), tavix);
    EXPECT_TRUE(popups.log().empty());

    ui_test_click(tavix, CHANGECAL_CANCEL);
    // Cancel discards only its own panel; the Odyssey panel stays.
    EXPECT_EQ(change_calibration_panel(CHANGECAL), 0);
    EXPECT_FALSE(is_panel_handle(tavix));
    EXPECT_EQ(change_calibration_panel(CHANGECAL2), odyssey);
}

TEST_F(ChangeCalibration, CoefficientsAreAskedForBeforeAnyFile)
{
    PopupResponder popups;
    menu(PARENTMENU_FILE_CHANGECAL_TAVIX);
    const int panel = change_calibration_panel(CHANGECAL);
    const std::string file = tavix_file(dir, "a.dat");
    popups.files({file});
    // A coefficient of 0 is refused before the file dialog, so the single pop-up is the warning
    // and no copy is written.
    set_ctrl_val(panel, CHANGECAL_ACOEFF, 0.0);
    set_ctrl_val(panel, CHANGECAL_BCOEFF, -5.0e9);
    ui_test_click(panel, CHANGECAL_PICKFILES);
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.last().title, "Wrong Parameters");
    EXPECT_EQ(popups.last().text, "Please specify the paremeters before picking files");
    EXPECT_FALSE(fs::exists(file + ".new"));
}

TEST_F(ChangeCalibration, ChosenFilesAreCopiedOneByOne)
{
    PopupResponder popups;
    menu(PARENTMENU_FILE_CHANGECAL_TAVIX);
    const int panel = change_calibration_panel(CHANGECAL);
    const std::string good1 = tavix_file(dir, "a.dat"), good2 = tavix_file(dir, "c.dat");
    // "b.dat" lacks the TAVIX header, so it is reported and skipped while the files on either side
    // are still copied.
    const std::string bad = TavixBytes().raw("not a data file\n").write(dir.file("b.dat"));
    popups.files({good1, bad, good2});
    set_ctrl_val(panel, CHANGECAL_ACOEFF, 4.5e7);
    set_ctrl_val(panel, CHANGECAL_BCOEFF, -1.0);
    ui_test_click(panel, CHANGECAL_PICKFILES);

    const auto log = popups.log();
    // Two pop-ups: the file dialog, then one error for b.dat.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].title, "Files to Change Calibration");
    EXPECT_EQ(log[1].text, "Not Valid TAVIX Data File Format");
    for (const std::string& f : {good1, good2}) {
        ScanParams rec;
        // Each copy is written next to its source with ".new" appended and carries the
        // coefficients from the panel.
        ASSERT_EQ(Get_Tavix_Data(f + ".new", &rec), 0) << f;
        EXPECT_EQ(rec.cal_a, 4.5e7);
        EXPECT_EQ(rec.cal_b, -1.0);
    }
    EXPECT_FALSE(fs::exists(bad + ".new"));
    double progress = 0, most = 0;
    get_ctrl_val(panel, CHANGECAL_PROGRESS, progress);
    get_ctrl_attr(panel, CHANGECAL_PROGRESS, ATTR_MAX_VALUE, most);
    // Progress counts every chosen file, the bad one included, so value and maximum are both 3;
    // afterwards the bar is hidden and the buttons are shown again.
    EXPECT_EQ(progress, 3);
    EXPECT_EQ(most, 3);
    EXPECT_EQ(attr(panel, CHANGECAL_PROGRESS, ATTR_VISIBLE), 0);
    EXPECT_EQ(attr(panel, CHANGECAL_PICKFILES, ATTR_VISIBLE), 1);
    EXPECT_EQ(attr(panel, CHANGECAL_CANCEL, ATTR_VISIBLE), 1);
}

TEST_F(ChangeCalibration, OdysseyPanelWritesOdysseyCopies)
{
    PopupResponder popups;
    menu(PARENTMENU_FILE_CHANGECAL_ODYSSEY);
    const int panel = change_calibration_panel(CHANGECAL2);
    const std::string file = odyssey_file(dir, "o.dat");
    popups.files({file});
    set_ctrl_val(panel, CHANGECAL_ACOEFF, 1.2e8);
    set_ctrl_val(panel, CHANGECAL_BCOEFF, -3.0e9);
    ui_test_click(panel, CHANGECAL_PICKFILES);
    EXPECT_EQ(popups.log().size(), 1u);
    ScanParams rec;
    ASSERT_EQ(Get_Odyssey_Data(file + ".new", &rec), 0);
    // The copy is read back as cal_two_term with cal_c 0, although the source file was written
    // with a different calibration type.
    EXPECT_EQ(rec.cal_type, cal_two_term);
    EXPECT_EQ(rec.cal_a, 1.2e8);
    EXPECT_EQ(rec.cal_b, -3.0e9);
    EXPECT_EQ(rec.cal_c, 0);
}

TEST_F(ChangeCalibration, DoneStoresTheCoefficientsInTheCurrentRecord)
{
    // UPDATECAL is loaded directly, not through a menu; its Done button sets its own value to 1,
    // which is what a waiting reader sees.
    const int panel = load_panel(0, "dadereri.uir", UPDATECAL);
    ASSERT_GT(panel, 0);
    set_ctrl_val(panel, UPDATECAL_ACOEFF, 1.5e8);
    set_ctrl_val(panel, UPDATECAL_BCOEFF, -2.5e9);
    set_ctrl_val(panel, UPDATECAL_TRAPV, 0.75);

    // No current record: the values have nowhere to go, but the reader's wait still ends.
    ui_test_click(panel, UPDATECAL_DONE);
    int done = 0;
    get_ctrl_val(panel, UPDATECAL_DONE, done);
    EXPECT_EQ(done, 1);

    // Cleared so that the second click is seen as a fresh 1.
    set_ctrl_val(panel, UPDATECAL_DONE, 0);
    const int entry = open(domain_transient, AXIS_TIME);
    ASSERT_GE(entry, 0);
    ui_test_click(panel, UPDATECAL_DONE);
    get_ctrl_val(panel, UPDATECAL_DONE, done);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(panels[entry].spectrum.cal_a, 1.5e8);
    EXPECT_EQ(panels[entry].spectrum.cal_b, -2.5e9);
    EXPECT_EQ(panels[entry].spectrum.trap_voltage, 0.75);
    discard_panel(panel);
}

TEST_F(ChangeCalibration, OdysseyFilesOpenFromTheMenuAndByDrops)
{
    PopupResponder popups;
    const std::string file = odyssey_file(dir, "open.dat");
    popups.file(file);
    menu(PARENTMENU_FILE_OPEN_ODYSSEY);
    ASSERT_GE(active_panel, 0);
    const DataRecord& r = panels[active_panel];
    EXPECT_TRUE(r.in_use);
    EXPECT_EQ(r.spectrum.source_kind, source_odyssey);
    EXPECT_EQ(r.spectrum.path, file);
    EXPECT_EQ(r.spectrum.points, 256);
    EXPECT_EQ(r.spectrum.cal_type, cal_three_term);
    EXPECT_EQ(popups.log().size(), 1u);  // the dialog alone

    // A TAVIX header on its own is not accepted as an Odyssey file.
    const std::string bad = TavixBytes().raw("TAVIX Data File v4\n").write(dir.file("t.dat"));
    popups.file(bad);
    const int before = active_panel;
    menu(PARENTMENU_FILE_OPEN_ODYSSEY);
    EXPECT_EQ(popups.last().text, "This is NOT an Odyssey Data File");
    // The failed open takes up no entry.
    EXPECT_FALSE(panels[before + 1].in_use);

    popups.clear_log();
    // A drop goes on past a bad file: one message is shown for it, and the result 1 counts the
    // single file that opened.
    EXPECT_EQ(open_dropped_files({bad, file}, DROP_ODYSSEY, parent_drop_steps()), 1);
    EXPECT_EQ(popups.count("This is NOT an Odyssey Data File"), 1);
    ASSERT_GE(active_panel, 0);
    EXPECT_NE(active_panel, before);
    EXPECT_EQ(panels[active_panel].spectrum.source_kind, source_odyssey);
}

}  // namespace
