/*
 * Tests of the Kendrick save paths: SaveKendrick called directly with a data-file path and a
 * layout, and the list panel's three save buttons, which ask for a file and write a layout into
 * it. The fixture builds a spectrum with two peaks and two matching odd Kendrick records in series
 * 0, and works in a scratch directory given by path. Errors come back as -2 with a "File Error"
 * report, shown as a popup or, while a remote job runs, as a console line; a cancelled file dialog
 * gives -1.
 */
#include "formula/ui/kendrick_save.h"

#include "app/wiring.h"
#include "formula/formula_state.h"
#include "formula/kendrick_export.h"
#include "formula/ui/kendrick_panels.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "scratch_test.h"
#include "shell/shell_state.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The standard-I/O window's lines, each ended by a newline.
std::string console_text()
{
    std::string all;
    for (const std::string& line : console_lines())
        all += line + "\n";
    return all;
}

class KendrickSave : public ScratchTest {
protected:
    KendrickSave() : ScratchTest("formula_ui") {}

    static void SetUpTestSuite()
    {
        // Runs once for the suite: the UI, the panel resources and the peak and formula wiring
        // must all be in place before any panel is loaded.
        ui_test_start();
        register_panel_resources();
        connect_peaks();
        connect_formula();
    }

    void SetUp() override
    {
        ScratchTest::SetUp();
        // Clearing the console lets each test find only its own messages.
        console_clear();
        spectrum.trap_voltage = 3.0;
        spectrum.domain = domain_explicit_mz;
        for (double mz : {301.25, 315.5}) {
            PeakRecord p;
            p.mz = mz;
            p.height = 100;
            spectrum.peaks.push_back(p);
            KendrickRecord r;
            r.mz = mz;
            r.height = 100;
            r.series = 0;
            // Each record points at the peak just pushed, so records 0 and 1 match peaks 0 and 1.
            r.peak_index = int(spectrum.peaks.size()) - 1;
            r.resolving_power = 50000;
            odd_kendrick.array.push_back(std::move(r));
        }
        odd_kendrick.count = 2;
        spectrum.peak_count = 2;
        spectrum.path = path("run12.dat");
    }

    void TearDown() override
    {
        // The panels are closed and active_spectrum is cleared, because both can point at this
        // fixture's spectrum, which is destroyed after the test.
        close_kendrick_panels();
        active_spectrum = nullptr;
        ScratchTest::TearDown();
    }

    std::string read(const std::string& file)
    {
        std::string text;
        // A failed read is reported with the file name and gives an empty text.
        EXPECT_TRUE(read_whole_file(file, text)) << file;
        return text;
    }

    ScanParams spectrum;
};

TEST_F(KendrickSave, AutomaticNamesWriteBesideTheDataFileAndReturnTheName)
{
    std::string name;
    // Save number 3 with 1 as the fourth argument names the file after the data file: run12.dat
    // becomes run12_save3.csv in the same folder.
    EXPECT_EQ(SaveKendrick(3, path("run12.dat"), spectrum, 1, &name, kendrick_csv_relative), 0);
    EXPECT_EQ(name, path("run12_save3.csv"));
    const std::string text = read(name);
    // The file must begin with the peak count line, 2 here.
    EXPECT_EQ(text.rfind("There were 2 Peaks", 0), 0u);
    EXPECT_NE(text.find("Rel. Abundance"), std::string::npos);
    const std::string printed = console_text();
    // The console must show the original name with its length in characters, then the new name.
    EXPECT_NE(printed.find("Varovoro - Original filename " + path("run12.dat") +
                           ", length = " + std::to_string(path("run12.dat").size()) + "\n"),
              std::string::npos);
    EXPECT_NE(printed.find("Varovoro - Newfilename = " + name + "\n"), std::string::npos);
}

TEST_F(KendrickSave, AFileThatCannotBeCreatedIsReportedAndGivesMinusTwo)
{
    const std::string data = path("missing/run12.dat");
    const std::string target = path("missing/run12_processed.csv");
    {
        PopupResponder popups;
        std::string name;
        // The missing folder can't hold the new file; with 0 as the fourth argument the name
        // becomes run12_processed.csv, and the call gives -2.
        EXPECT_EQ(SaveKendrick(2, data, spectrum, 0, &name, kendrick_csv_absolute), -2);
        EXPECT_EQ(popups.count("Could not create " + target), 1);
        EXPECT_EQ(popups.last().title, "File Error");
        // A path too short to strip names no file.
        EXPECT_EQ(SaveKendrick(1, ".dat", spectrum, 0, &name, kendrick_csv_absolute), -2);
        EXPECT_EQ(popups.count("Could not create .dat"), 1);
    }
    // Unattended: a standard-I/O line, never a popup.
    remote_job_running = 1;
    PopupResponder popups;
    console_clear();
    // A null name pointer is passed, since the name is not read when the save fails.
    EXPECT_EQ(SaveKendrick(2, data, spectrum, 0, nullptr, kendrick_csv_absolute), -2);
    EXPECT_TRUE(popups.log().empty());
    EXPECT_NE(console_text().find("File Error: Could not create " + target), std::string::npos);
}

TEST_F(KendrickSave, TheListsSaveButtonsWriteTheirLayoutsToTheChosenFile)
{
    // The list panel is built and filled from the fixture's records before its save buttons are
    // pressed.
    prepare_kendrick_displays();
    fill_kendrick_displays(0);
    ASSERT_GT(kendrick_list_panel, 0);
    active_spectrum = &spectrum;
    kendrick_source = &spectrum;
    struct Case {
        int control;
        const char* header;
        const char* first_row;
    };
    // Each button has its own header and row layout; the numbers are padded to fixed widths.
    const Case cases[] = {
        {KENDRICK_SAVE2, "Peak Number,Mass,Abs. Abundance,", "       1,  301.25000,"},
        {KENDRICK_SAVE, "Peak Number,Mass,Rel. Abundance,", "       1,  301.25000,"},
        {KENDRICK_SAVE3, "Peak Number, Calibrant, Mass,", "       1,       0,     301.250000,"},
    };
    PopupResponder popups;
    for (const Case& c : cases) {
        const std::string target = path("saved" + std::to_string(c.control) + ".csv");
        // The next file dialog is answered with the target as a new file.
        popups.file(target, VAL_NEW_FILE_SELECTED);
        KendrickCallback(kendrick_list_panel, c.control, EVENT_COMMIT, nullptr, 0, 0);
        const std::string text = read(target);
        // Header and row are searched for after a CRLF, so each must start a line.
        EXPECT_NE(text.find(std::string("\r\n") + c.header), std::string::npos) << c.control;
        EXPECT_NE(text.find(std::string("\r\n") + c.first_row), std::string::npos) << c.control;
    }
    EXPECT_EQ(popups.count("Print Peaks To File"), 3);
    // A cancelled dialog writes nothing.
    popups.file_cancel();
    // With the dialog cancelled, the save command returns -1 and writes nothing.
    EXPECT_EQ(kendrick_save_command(kendrick_csv_absolute), -1);
    // Without a current spectrum there is no header to write.
    active_spectrum = nullptr;
    KendrickCallback(kendrick_list_panel, KENDRICK_SAVE, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(popups.last().text, "No Spectrum Chosen");
}

}  // namespace
