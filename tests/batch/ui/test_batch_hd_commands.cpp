/*
 * Drives the HDX batch panel and its lookup panels through their callbacks, checking what each
 * button leaves in the lists, popups, console and files. SetUp puts both panels into fixed control
 * values with Tavix picked. Each test then fills a scratch tree or workbook and calls the same
 * callbacks the panels would. It reads back list labels, the popup log, the written peak lists and
 * the CSV report. The run tests set winzip_on and temp_dir and rely on TearDown to reset them.
 */
#include "batch/ui/batch_hd_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../datafiles/mzml_files.h"
#include "../../datafiles/tavix_files.h"
#include "../xlsx_files.h"
#include "batch/batch_state.h"
#include "batch_ui_test.h"
#include "datafiles/archive.h"
#include "datafiles/datafiles_state.h"
#include "panels/dadereri.h"
#include "panels/hd.h"
#include "peaks/peaks_state.h"
#include "platform/base/console.h"
#include "platform/base/files.h"
#include "platform/base/popup_responder.h"
#include "platform/base/text.h"
#include "platform/base/workers.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"

namespace {

namespace fs = std::filesystem;
using namespace xlsx_test;
using namespace batch_ui_test;

// Reads every label of the lookup table in list order, so tests can compare the table as text; an
// empty table gives an empty vector.
std::vector<std::string> lookup_lines()
{
    std::vector<std::string> lines;
    const int p = panel_handle("hd.uir", LOOKUP);
    int n = 0;
    get_num_list_items(p, LOOKUP_LIST, n);
    for (int i = 0; i < n; ++i) {
        std::string line;
        get_list_label(p, LOOKUP_LIST, i, line);
        lines.push_back(line);
    }
    return lines;
}

// Fixture holding the batch and lookup panel handles plus a scratch directory that each test fills
// with workbooks or data trees.
class HdBatch : public BatchPanelsTest {
protected:
    // Puts the panels in one known state before each test. The lookup table is emptied, the scan
    // table, silent, autosave and Selected switches are off, and peak picking is on. Tavix is
    // chosen through its callback so the controls that depend on it follow. The handle asserts
    // come first because every later call needs a real panel.
    void SetUp() override
    {
        BatchPanelsTest::SetUp();
        hd = panel_handle("hd.uir", BATCH_HD);
        lookup = panel_handle("hd.uir", LOOKUP);
        ASSERT_GT(hd, 0);
        ASSERT_GT(lookup, 0);
        clear_list(lookup, LOOKUP_LIST);
        set_ctrl_val(hd, BATCH_HD_SCANTABLE, 0);
        set_ctrl_val(hd, BATCH_HD_PICK, 1);
        set_ctrl_val(hd, BATCH_HD_SILENT, 0);
        set_ctrl_val(hd, BATCH_HD_AUTOSAVE, 0);
        set_ctrl_val(hd, BATCH_HD_SELECTED, 0);
        press(BATCH_HD_TAVIX, Filetype_Callback);
    }

    // Clears the packing switch and unpack directory that the run tests set, so a later test does
    // not unpack into a removed scratch folder, and hides both panels.
    void TearDown() override
    {
        winzip_on = 0;
        temp_dir.clear();
        hide_panel(hd);
        hide_panel(lookup);
    }

    // Calls a control callback as a commit event; panel 0 means the batch panel, so lookup-panel
    // buttons must pass the lookup handle.
    void press(int control, CtrlCallbackPtr fn, int panel = 0)
    {
        fn(panel ? panel : hd, control, EVENT_COMMIT, nullptr, 0, 0);
    }
    // Queues the directory answer before pressing Load, because the callback asks for the folder
    // as soon as it runs.
    void choose_tree(PopupResponder& popups, const std::string& top)
    {
        popups.dir(top);
        press(BATCH_HD_LOAD, LoadDirCallback);
    }
    // The lookup panel's Import File with this workbook chosen.
    void import(PopupResponder& popups, const std::string& workbook)
    {
        popups.file(workbook);
        press(LOOKUP_IMPORTFILE, ScanCallback, lookup);
    }

    // Zero until SetUp fills them; SetUp asserts both are positive.
    int hd = 0, lookup = 0;
    ScratchDir dir;
};

// ---- the panel and the workbook import ---------------------------------------------------------

TEST_F(HdBatch, MenuItemShowsThePanelAndTheTableImportsAWorkbook)
{
    PopupResponder popups;
    // The menu item's callback is found by its registered name and called as the menu would, with
    // the batch HD item id.
    MenuCallbackPtr item33 = find_menu_callback("BatchHDCallback");
    ASSERT_NE(item33, nullptr);
    item33(0, PARENTMENU_FILE_BATCH_HD, nullptr, 0);
    EXPECT_TRUE(panel_visible(hd));

    // The table on: the lookup panel in place of the batch panel, the targets dimmed.
    set_ctrl_val(hd, BATCH_HD_SCANTABLE, 1);
    // Setting the value alone does nothing; the callback must run to swap the panels and dim
    // single-target controls such as the minimum m/z.
    press(BATCH_HD_SCANTABLE, SelectedCallback);
    EXPECT_FALSE(panel_visible(hd));
    EXPECT_TRUE(panel_visible(lookup));
    int dimmed = 0;
    get_ctrl_attr(hd, BATCH_HD_MIN_MZ, ATTR_DIMMED, dimmed);
    EXPECT_EQ(dimmed, 1);

    // A cancelled file dialog is the only popup and must leave the table empty.
    popups.file_cancel();
    press(LOOKUP_IMPORTFILE, ScanCallback, lookup);
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.log()[0].kind, "file");
    EXPECT_EQ(popups.log()[0].title, "Import Excel Worksheet");
    EXPECT_TRUE(lookup_lines().empty());

    // Twelve rows of targets, a text in an L cell, labels in G.
    Book book;
    // Rows 3 to 14 give twelve targets; row r has 500+r and 510+r, tolerance 2.5 and charge r%3+1,
    // so row 3 reads 503 to 513 with charge 1, matching the target built below.
    for (int r = 3; r <= 14; ++r)
        book.rows[r] = target_row(r, 500 + r, 510 + r, 2.5, r % 3 + 1) +
                       inline_text("G" + std::to_string(r), "PEPTIDE" + std::to_string(r));
    book.strings = {"<t>n/a</t>"};
    // Row 4's L cell holds a shared-string text; the row is still imported, with that field read
    // as 0, as the check on the second line shows.
    book.rows[4] = shared("L4", 0) + num("M4", 514) + num("N4", 2.5) + num("O4", 2) +
                   inline_text("G4", "PEPTIDE4");
    const std::string workbook = dir.file("targets.xlsx");
    ASSERT_TRUE(book.write(workbook));
    popups.clear_log();
    import(popups, workbook);
    EXPECT_EQ(popups.log().size(), 1u);  // the dialog only
    const std::vector<std::string> lines = lookup_lines();
    ASSERT_EQ(lines.size(), 12u);
    HdTarget first;
    HdTarget t;
    t.min_mz = 503;
    t.max_mz = 513;
    t.min_charge = t.max_charge = 1;
    t.tolerance = 2.5;
    // The G labels do not reach the table lines, so the expected first line carries a blank label.
    t.label = " ";
    EXPECT_EQ(lines[0], hd_lookup_line(t));
    ASSERT_TRUE(parse_hd_lookup_line(lines[1], first));
    EXPECT_EQ(first.min_mz, 0.0);
    // The value is written right-aligned with four decimals.
    EXPECT_NE(lines[1].find("            0.0000,"), std::string::npos) << lines[1];
    // The labels go to the sequence list of the temporary panel instead; item 11 is the twelfth
    // row, row 14.
    const int temp = panel_handle("hd.uir", LOOKUP_2);
    std::string sequence;
    get_list_label(temp, LOOKUP_2_SEQUENCE, 11, sequence);
    EXPECT_EQ(sequence, "PEPTIDE14");
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("PEPTIDE"), std::string::npos) << line;

    // A blank tolerance leaves that row out, names it, and keeps the others aligned; the
    // temporary lists are emptied first and a longer workbook is not cut by the earlier one.
    Book longer;
    // Rows 3 to 30 are 28 rows; row 9 below has no N cell, so 27 remain. Row 10 then sits at index
    // 6 (rows 3 to 8 are 0 to 5), with min m/z 710, tolerance 10 and max charge 10%5+1 = 1.
    for (int r = 3; r <= 30; ++r)
        longer.rows[r] = target_row(r, 700 + r, 710 + r, r, r % 5 + 1);
    longer.rows[9] = num("L9", 709) + num("M9", 719) + num("O9", 3);
    const std::string second = dir.file("longer.xlsx");
    ASSERT_TRUE(longer.write(second));
    popups.clear_log();
    import(popups, second);
    // Both the file dialog and the row-9 message carry this title.
    ASSERT_EQ(popups.count("Import Excel Worksheet"), 2);
    EXPECT_EQ(popups.last().text,
              "longer.xlsx: row 9 was left out: its tolerance (column N) or charge (column O) is "
              "not a number.");
    const std::vector<std::string> again = lookup_lines();
    ASSERT_EQ(again.size(), 27u);
    ASSERT_TRUE(parse_hd_lookup_line(again[6], t));  // row 10
    EXPECT_DOUBLE_EQ(t.min_mz, 710);
    EXPECT_DOUBLE_EQ(t.tolerance, 10);
    EXPECT_EQ(t.max_charge, 10 % 5 + 1);
    // 27 items in a temporary list shows it was emptied before this import (not 12 + 27) and not
    // limited to the earlier twelve rows.
    int items = 0;
    get_num_list_items(temp, LOOKUP_2_MAXZ, items);
    EXPECT_EQ(items, 27);

    // Finished: back to the batch panel with the table kept.
    press(LOOKUP_DONE, ScanCallback, lookup);
    EXPECT_FALSE(panel_visible(lookup));
    EXPECT_TRUE(panel_visible(hd));
    EXPECT_EQ(lookup_lines().size(), 27u);
}

// Each refused workbook says why and leaves the lookup table as it was.
TEST_F(HdBatch, RefusedWorkbooksLeaveTheTableUnchanged)
{
    PopupResponder popups;
    HdTarget t;
    // A default target's line stands for table contents that each refused import must leave alone.
    const std::string kept = hd_lookup_line(t);
    insert_list_item(lookup, LOOKUP_LIST, -1, kept, kept);

    Book good;
    good.rows[3] = target_row(3, 1, 2, 3, 4);
    // The fourth entry of the good workbook is replaced with cut-off XML; the expected message
    // names that entry as the first sheet.
    Entries damaged = good.entries();
    damaged[3].second = "<worksheet><sheetData><row>";
    const std::string old_book = dir.file("old.xls");
    write_test_file(old_book, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "old");
    const std::string csv = dir.file("targets.xlsx");
    // Comma-separated text under an .xlsx name, so the refusal has to come from the content and
    // not the extension.
    write_test_file(csv, "L,M,N,O\n1,2,3,4\n");
    const std::string no_workbook = dir.file("empty.xlsx");
    // A real zip that holds no workbook parts.
    ASSERT_TRUE(write_zip(no_workbook, {{"readme.txt", "nothing"}}));
    const std::string broken = dir.file("broken.xlsx");
    ASSERT_TRUE(write_zip(broken, damaged));
    struct Case {
        std::string file;
        const char* text;
    };
    for (const Case& c : {Case{old_book, "old.xls: an Excel 97-2003 workbook"},
                          Case{csv, "targets.xlsx: not an Excel workbook"},
                          Case{no_workbook, "empty.xlsx: not an Excel workbook"},
                          Case{broken, "broken.xlsx: damaged XML in xl/worksheets/sheet1.xml"}}) {
        popups.clear_log();
        import(popups, c.file);
        // Two popups per case: the file dialog and the refusal.
        ASSERT_EQ(popups.log().size(), 2u) << c.file;
        EXPECT_EQ(popups.last().title, "Import Excel Worksheet");
        // rfind at 0 tests that the message starts with the expected text; anything after it is
        // allowed.
        EXPECT_EQ(popups.last().text.rfind(c.text, 0), 0u) << popups.last().text;
        EXPECT_EQ(lookup_lines(), std::vector<std::string>{kept}) << c.file;
    }
}

// The lookup panel's own buttons: add a line, delete the checked ones, Cancel leaves the table.
TEST_F(HdBatch, LookupLinesAreAddedDeletedAndCancelled)
{
    // Add Line opens a separate registered panel; its Done discards that panel, which is checked
    // with is_panel_handle.
    press(LOOKUP_ADDLINE, ScanCallback, lookup);
    const int add = registered_panel("hd.uir", ADDLOOKUP);
    ASSERT_GT(add, 0);
    EXPECT_TRUE(panel_visible(add));
    set_ctrl_val(add, ADDLOOKUP_MIN_MZ, 612.5);
    set_ctrl_val(add, ADDLOOKUP_LABEL, "first");
    press(ADDLOOKUP_ADD, AddlookupCallback, add);
    // Only the label changes, so the second line repeats the first one's numbers.
    set_ctrl_val(add, ADDLOOKUP_LABEL, "second");
    press(ADDLOOKUP_ADD, AddlookupCallback, add);
    press(ADDLOOKUP_DONE, AddlookupCallback, add);
    EXPECT_FALSE(is_panel_handle(add));
    std::vector<std::string> lines = lookup_lines();
    ASSERT_EQ(lines.size(), 2u);
    // Each number is right-aligned in 20 characters with four decimals; the second, 200.0000, was
    // never set by this test, so it comes from the add panel.
    EXPECT_EQ(lines[0].rfind("            612.5000,             200.0000,", 0), 0u) << lines[0];
    EXPECT_NE(lines[1].find("second"), std::string::npos);
    // Delete removes the checked lines, here the first.
    check_list_item(lookup, LOOKUP_LIST, 0, 1);
    press(LOOKUP_DELLINE, ScanCallback, lookup);
    lines = lookup_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("second"), std::string::npos);

    // The scan table is switched on first so that Cancel can be seen turning it off, emptying the
    // table and undimming the tolerance.
    set_ctrl_val(hd, BATCH_HD_SCANTABLE, 1);
    press(LOOKUP_CANCEL, ScanCallback, lookup);
    EXPECT_EQ(ctrl_int(hd, BATCH_HD_SCANTABLE), 0);
    EXPECT_TRUE(lookup_lines().empty());
    int dimmed = 1;
    get_ctrl_attr(hd, BATCH_HD_TOL, ATTR_DIMMED, dimmed);
    EXPECT_EQ(dimmed, 0);
}

// ---- the run
// -------------------------------------------------------------------------------------

// With Peak Picking off the start builds and orders the list and reads nothing.
TEST_F(HdBatch, WithoutPeakPickingTheStartOnlyOrdersTheList)
{
    // Created in the reverse of the run's order, so that no listing order can pass for it.
    const std::vector<std::string> want = {
        "T/Day_0002/Scan_0010/x_scan7.Z", "T/Day_0002/Scan_0010/x_Scan9.Z",
        "T/Day_0002/Scan_0011/x_scan8.Z", "T/Day_0003/Scan_0001/x_scan6.Z"};
    // Counts i down from size-1 to 0 with i-- > 0, which stops before the size_t wraps, and
    // creates each folder before its file.
    for (size_t i = want.size(); i-- > 0;) {
        fs::create_directories(fs::path(dir.file(want[i])).parent_path());
        write_test_file(dir.file(want[i]), "not read");
    }
    // Neither file is expected in the list: scan 11 is not among those listed, and no_number.Z has
    // no scan number, which the start reports in a popup.
    write_test_file(dir.file("T/Day_0002/Scan_0010/x_scan11.Z"), "out of range");
    write_test_file(dir.file("T/Day_0002/Scan_0011/no_number.Z"), "no scan number");
    PopupResponder popups;
    choose_tree(popups, dir.file("T"));
    // T holds two day folders, the count shown here.
    EXPECT_EQ(ctrl_int(hd, BATCH_HD_NUMDIRS), 2);
    set_ctrl_val(hd, BATCH_HD_PICK, 0);
    press(BATCH_HD_PICK, PickHdCallback);
    // Each switch is pressed after being set so its callback sees the new value.
    set_ctrl_val(hd, BATCH_HD_SELECTED, 1);
    press(BATCH_HD_SELECTED, SelectedCallback);
    popups.clear_log();
    press(BATCH_HD_OK, StartBatchHD);
    // One message before the run names the file without a scan number.
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.last().title, "Wrong File Type.");
    EXPECT_NE(popups.last().text.find("no_number.Z"), std::string::npos);
    std::vector<std::string> paths;
    paths.reserve(want.size());
    for (const std::string& f : want)
        paths.push_back(dir.file(f));
    // The four wanted paths in the order given, across folders and regardless of Scan9's capital
    // letter.
    EXPECT_EQ(hd_files, paths);
    EXPECT_NE(ctrl_string(hd, BATCH_HD_MESSAGE).find("4 files listed."), std::string::npos);
    // With picking off nothing is read, so no peak list appears anywhere in the scratch tree.
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        EXPECT_NE(e.path().extension(), ".pks") << e.path();
    EXPECT_FALSE(hd_running);
}

TEST_F(HdBatch, RefusalsBeforeTheFirstFile)
{
    PopupResponder popups;
    // No folders chosen.
    set_ctrl_val(hd, BATCH_HD_NUMDIRS, 0);
    press(BATCH_HD_OK, StartBatchHD);
    EXPECT_EQ(popups.last().title, "Invalid Directory Chosen");
    // The table is on but SetUp emptied it, so the run is refused with a processing error.
    set_ctrl_val(hd, BATCH_HD_SCANTABLE, 1);
    popups.clear_log();
    press(BATCH_HD_OK, StartBatchHD);
    EXPECT_EQ(popups.last().title, "File Processing error");
    // Another long run holds the guard: refused, the panel usable again afterwards.
    set_ctrl_val(hd, BATCH_HD_SCANTABLE, 0);
    {
        // The guard is held for this scope only; leaving it releases the guard, and the OK button
        // must then be undimmed.
        LongRun other("THRASH");
        ASSERT_TRUE(other);
        popups.clear_log();
        press(BATCH_HD_OK, StartBatchHD);
        EXPECT_EQ(popups.last().title, kLongRunBusyTitle);
    }
    int dimmed = 1;
    get_ctrl_attr(hd, BATCH_HD_OK, ATTR_DIMMED, dimmed);
    EXPECT_EQ(dimmed, 0);
}

// Two days of three scans, packed, one of them unreadable; silent, with the report saved.
TEST_F(HdBatch, SilentRunOverATreeListsEachGoodFile)
{
    ScratchDir packing, unpacked;
    // With packing on, the run unpacks each .Z into temp_dir, here a scratch folder.
    winzip_on = 1;
    temp_dir = unpacked.path();
    std::vector<std::string> lists;
    for (int day = 1; day <= 2; ++day)
        for (int scan = 1; scan <= 3; ++scan) {
            const std::string folder = dir.file(c_sprintf("T/Day_%04d/Scan_%04d", day, scan));
            fs::create_directories(folder);
            const std::string name = c_sprintf("d%d_scan%d.dat", day, scan);
            // Day 2 scan 2 gets a .Z that is not an archive; no peak list is expected for it.
            if (day == 2 && scan == 2) {
                write_test_file(c_sprintf("%s/%s.Z", folder.c_str(), name.c_str()),
                                "not an archive");
                continue;
            }
            // Each other scan is a Tavix transient of 16384 float samples at bandwidth 250000
            // holding three tones, packed as name.Z in its scan folder.
            TavixBytes b;
            b.lines({"Halvoran Data File v4.00", "Storage Type: float", "Data Points: 16384",
                     "Bandwidth: 250000", "Data:"});
            b.samples(three_tones(16384, 250000.0));
            ASSERT_EQ(zip1(b.write(packing.file(name)), folder), 0);
            // The expected list name turns the .Z suffix into _Z before .pks.
            lists.push_back(c_sprintf("%s/%s_Z.pks", folder.c_str(), name.c_str()));
        }
    PopupResponder popups;
    choose_tree(popups, dir.file("T"));
    set_ctrl_val(hd, BATCH_HD_SILENT, 1);
    set_ctrl_val(hd, BATCH_HD_MIN_MZ, 600.0);
    set_ctrl_val(hd, BATCH_HD_MAX_MZ, 650.5);
    set_ctrl_val(hd, BATCH_HD_MINCHARGE, 1);
    set_ctrl_val(hd, BATCH_HD_MAXCHARGE, 3);
    set_ctrl_val(hd, BATCH_HD_AUTOSAVE, 1);
    set_ctrl_val(hd, BATCH_HD_SAVEFILE, dir.file("report.csv"));
    popups.clear_log();
    int quiet_seen = 0;
    // Counts console writes made while the quiet panel is open, showing that silent mode shows it
    // during the run.
    set_console_listener([&quiet_seen] { quiet_seen += quiethd_panel > 0 ? 1 : 0; });
    press(BATCH_HD_OK, StartBatchHD);
    set_console_listener(nullptr);

    // Nothing asked between the first file and the end message.
    ASSERT_EQ(popups.log().size(), 1u) << popups.last().text;
    EXPECT_EQ(popups.last().title, "HDX Batch");
    EXPECT_EQ(popups.last().text.rfind("5 of 6 files processed, 1 failed.", 0), 0u)
        << popups.last().text;
    // With the reason the reader gave, not only that the file failed.
    EXPECT_NE(popups.last().text.find("d2_scan2.dat.Z: could not be read: "), std::string::npos)
        << popups.last().text;
    for (const std::string& list : lists)
        EXPECT_TRUE(fs::exists(list)) << list;
    // All six files are listed, the failed one included, in day and scan order.
    ASSERT_EQ(hd_files.size(), 6u);
    EXPECT_EQ(path_file_name(hd_files[0]), "d1_scan1.dat.Z");
    EXPECT_EQ(path_file_name(hd_files[5]), "d2_scan3.dat.Z");
    EXPECT_GT(quiet_seen, 0);
    // Quiet panel closed, silent flag cleared and long-run guard released once the run ends.
    EXPECT_EQ(quiethd_panel, 0);
    EXPECT_EQ(hd_silent, 0);
    EXPECT_TRUE(panel_visible(hd));
    EXPECT_GT(hd_results_panel, 0);
    EXPECT_TRUE(panel_visible(hd_results_panel));
    EXPECT_EQ(peak_values_panel, 0);
    EXPECT_FALSE(hd_running);
    EXPECT_TRUE(long_run_holder().empty());

    // The report: the panel's targets in its second line, a row per file; a single tone in the
    // window is no envelope, and the unreadable file was not searched.
    std::string rows;
    // One row per file: relative path, the scan folder's number as Time, 1 scan searched (0 for
    // the unreadable file), then "not found" and six empty cells for the remaining columns.
    for (int day = 1; day <= 2; ++day)
        for (int scan = 1; scan <= 3; ++scan)
            rows += c_sprintf("Day_%04d/Scan_%04d/d%d_scan%d.dat.Z,%d,%d,not found,,,,,,\n", day,
                              scan, day, scan, scan, day == 2 && scan == 2 ? 0 : 1);
    std::string report;
    ASSERT_TRUE(read_whole_file(dir.file("report.csv"), report));
    // The second line takes the panel's 600 to 650.5 and charges 1 to 3 with two decimals; the
    // report ends with one blank line after the rows.
    EXPECT_EQ(report,
              "TAVIX HDX Report v 3.20\n\n"
              "Peaklist were analyzed from 600.00 m/z to 650.50 m/z with a charge state of 1 to "
              "3.\n\n"
              "Mass tolerance selected for this calculation was +/- 2.00% of (1.006174922/Z) m/z "
              "for each occurence of Z\n\n"
              "Filename,Time,Scans Searched,HDX1,HDX2,HDX3,Average HDX,SD,Charge,Neutral Mass\n\n" +
                  rows + "\n");
}

// A transient cut to half is read on (its missing samples as 0) and listed, but the end message
// names it with its sample counts instead of counting it among the files processed.
TEST_F(HdBatch, AFileCutShortIsNamedInTheEndMessage)
{
    ScratchDir packing, unpacked;
    winzip_on = 1;
    temp_dir = unpacked.path();
    // Two packed files in scan folders 1 and 2; cut.dat keeps only half its samples while its
    // header still says 16384.
    for (const std::string name : {"whole.dat", "cut.dat"}) {
        const std::string folder =
            dir.file(name == "cut.dat" ? "T/Day_0001/Scan_0002" : "T/Day_0001/Scan_0001");
        fs::create_directories(folder);
        TavixBytes b;
        b.lines({"Halvoran Data File v4.00", "Storage Type: float", "Data Points: 16384",
                 "Bandwidth: 250000", "Data:"});
        std::vector<float> samples = three_tones(16384, 250000.0);
        if (name == "cut.dat")
            samples.resize(8192);
        b.samples(samples);
        ASSERT_EQ(zip1(b.write(packing.file(name)), folder), 0);
    }
    PopupResponder popups;
    choose_tree(popups, dir.file("T"));
    popups.clear_log();
    press(BATCH_HD_OK, StartBatchHD);
    ASSERT_EQ(popups.log().size(), 1u) << popups.last().text;
    // The short file counts as processed and also as short, with its sample counts in the message.
    EXPECT_EQ(popups.last().text,
              "2 of 2 files processed, 1 short, 0 failed.\n"
              "cut.dat.Z: cut short, 8192 of 16384 samples (the rest read as 0)");
    EXPECT_TRUE(console_has("cut.dat.Z: done from a file cut short (8192 of 16384 samples)."));
    EXPECT_TRUE(console_has("whole.dat.Z: done."));
    // A peak list is still written for the cut file.
    EXPECT_TRUE(fs::exists(dir.file("T/Day_0001/Scan_0002/cut.dat_Z.pks")));
}

// A peptide's 2+ envelope near m/z 650, moved up by `deuterons` D - H steps.
std::vector<float> envelope_transient(int points, double bandwidth, double deuterons)
{
    // Default ScanParams supplies cal_a, which turns each m/z into a frequency as cal_a / m/z.
    const ScanParams law;
    std::vector<float> y(static_cast<size_t>(points), 0.0f);
    const double heights[] = {600, 1000, 700, 300};
    // Four peaks with heights 600, 1000, 700 and 300; peak k sits at 650 + (k*1.00335 +
    // deuterons*1.00627675)/2, so three deuterons move every peak up by about 1.509 m/z.
    for (int k = 0; k < 4; ++k) {
        const double mz = 650.0 + (k * 1.00335 + deuterons * 1.00627675) / 2;
        const double f = law.cal_a / mz;
        // Sample i is at time i/(2*bandwidth), and each tone decays by exp(-2i/points), down to
        // e^-2 at the last sample.
        for (int i = 0; i < points; ++i) {
            const double t = i / (2.0 * bandwidth);
            y[static_cast<size_t>(i)] += static_cast<float>(
                heights[k] * std::cos(2 * M_PI * f * t) * std::exp(-2.0 * i / points));
        }
    }
    return y;
}

// After a run the results lists hold one row per file with the deuterons each took up against
// the first file, and the report writes those rows.
TEST_F(HdBatch, ResultsListTheUptakeOfEachFile)
{
    ScratchDir packing, unpacked;
    winzip_on = 1;
    temp_dir = unpacked.path();
    // Folder names carry the day and an exchange number; the second folder's 30 is expected as its
    // Time cell.
    const struct {
        const char* folder;
        double deuterons;
    } scans[] = {
        {"Day_0001/Exch_0000", 0.0}, {"Day_0001/Exch_0030", 3.0}, {"Day_0002/Exch_0120", 6.0}};
    for (const auto& sc : scans) {
        const std::string folder = dir.file(std::string("T/") + sc.folder);
        fs::create_directories(folder);
        TavixBytes b;
        b.lines({"Halvoran Data File v4.00", "Storage Type: float", "Data Points: 65536",
                 "Bandwidth: 250000", "Data:"});
        b.samples(envelope_transient(65536, 250000.0, sc.deuterons));
        ASSERT_EQ(zip1(b.write(packing.file("pep_scan1.dat")), folder), 0);
    }
    PopupResponder popups;
    choose_tree(popups, dir.file("T"));
    set_ctrl_val(hd, BATCH_HD_MIN_MZ, 645.0);
    set_ctrl_val(hd, BATCH_HD_MAX_MZ, 660.0);
    set_ctrl_val(hd, BATCH_HD_MINCHARGE, 1);
    set_ctrl_val(hd, BATCH_HD_MAXCHARGE, 3);
    set_ctrl_val(hd, BATCH_HD_AUTOSAVE, 1);
    set_ctrl_val(hd, BATCH_HD_SAVEFILE, dir.file("report.csv"));
    press(BATCH_HD_OK, StartBatchHD);
    EXPECT_EQ(popups.last().text.rfind("3 of 3 files processed, 0 failed.", 0), 0u)
        << popups.last().text;

    ASSERT_GT(hd_results_panel, 0);
    int n = 0;
    get_num_list_items(hd_results_panel, RESULTS_NAME, n);
    ASSERT_EQ(n, 3);
    std::string rows;
    double first_mass = 0;
    for (int i = 0; i < n; ++i) {
        std::vector<std::string> cells;
        // Reads every column from RESULTS_NAME to RESULTS_MASS, which needs those ids to run in
        // column order; cells[8] is the charge and cells[9] the neutral mass.
        for (int c = RESULTS_NAME; c <= RESULTS_MASS; ++c) {
            std::string text;
            get_list_label(hd_results_panel, c, i, text);
            cells.push_back(text);
        }
        SCOPED_TRACE(testing::PrintToString(cells));
        // Charge 2 is checked first, so a wrong charge stops the row before its numbers are
        // compared.
        ASSERT_EQ(cells[8], "2");  // before the numbers are read
        EXPECT_EQ(cells[0], std::string(scans[i].folder) + "/pep_scan1.dat.Z");
        EXPECT_EQ(cells[2], "1");
        EXPECT_NEAR(std::stod(cells[3]), scans[i].deuterons, 0.1);
        // With one scan searched, the average equals the first HDX cell.
        EXPECT_EQ(cells[3], cells[6]);
        // The neutral mass of the centre moves by the deuterons' mass.
        if (i == 0)
            first_mass = std::stod(cells[9]);
        // For the 6-deuteron file that is 6*1.00627675, about 6.04 above the first file.
        EXPECT_NEAR(std::stod(cells[9]) - first_mass, scans[i].deuterons * 1.00627675, 0.1);
        if (i == 1)
            EXPECT_EQ(cells[1], "30");
        // The row is rebuilt comma-joined so it must appear verbatim in the report after the
        // header and blank line.
        for (size_t c = 0; c < cells.size(); ++c)
            rows += (c ? "," : "") + cells[c];
        rows += "\n";
    }
    std::string report;
    ASSERT_TRUE(read_whole_file(dir.file("report.csv"), report));
    EXPECT_NE(report.find("Neutral Mass\n\n" + rows + "\n"), std::string::npos) << report;
}

// Raw files are read through their mzML conversions: three scans give three lists; a raw file
// without one fails, and conversions alone are not taken.
TEST_F(HdBatch, ThermoFilesAreReadThroughTheirConversions)
{
    const std::string folder = dir.file("T/Day_0001/Scan_0001");
    fs::create_directories(folder);
    std::vector<TestMzmlSpectrum> spectra;
    // Three spectra of 2001 points from 600 to 700 m/z in 0.05 steps, zero except a triangle at
    // index 1000 (m/z 650): 1000 at the top, 1000*(1-5/6), about 166.7, at its edges.
    for (int s = 1; s <= 3; ++s) {
        TestMzmlSpectrum sp;
        sp.id = thermo_id(s);
        for (int i = 0; i < 2001; ++i)
            sp.mz.values.push_back(600.0 + i * 0.05);
        sp.intensity.values.assign(2001, 0.0);
        for (long j = -5; j <= 5; ++j)
            sp.intensity.values[static_cast<size_t>(1000 + j)] =
                1000.0 * (1.0 - static_cast<double>(std::abs(j)) / 6.0);
        spectra.push_back(sp);
    }
    // run.raw has run.mzML beside it, lone.RAW has no conversion, and the U tree holds an mzML
    // without a raw file.
    write_test_file(folder + "/run.mzML", test_mzml(spectra, false));
    write_test_file(folder + "/run.raw", "raw\n");
    write_test_file(folder + "/lone.RAW", "raw without a conversion\n");
    fs::create_directories(dir.file("U/Day_0001/Scan_0001"));
    write_test_file(dir.file("U/Day_0001/Scan_0001/only.mzML"), test_mzml(spectra, false));

    PopupResponder popups;
    // Choosing the XCAL file type clears the Tavix switch; the 600 to 700 range then covers the
    // peak at 650.
    press(BATCH_HD_XCAL, Filetype_Callback);
    EXPECT_EQ(ctrl_int(hd, BATCH_HD_TAVIX), 0);
    set_ctrl_val(hd, BATCH_HD_FPSTART, 600.0);
    set_ctrl_val(hd, BATCH_HD_FPEND, 700.0);
    choose_tree(popups, dir.file("T"));
    popups.clear_log();
    press(BATCH_HD_OK, StartBatchHD);
    ASSERT_EQ(popups.log().size(), 1u);
    // Two raw files count; run.raw succeeds and lone.RAW fails.
    EXPECT_EQ(popups.last().text.rfind("1 of 2 files processed, 1 failed.", 0), 0u)
        << popups.last().text;
    EXPECT_NE(popups.last().text.find("lone.RAW: no mzML conversion"), std::string::npos);
    // One list per spectrum, named run_raw_ with the scan number in four digits, and no fourth.
    for (int s = 1; s <= 3; ++s)
        EXPECT_TRUE(fs::exists(folder + c_sprintf("/run_raw_%04d.pks", s))) << s;
    EXPECT_FALSE(fs::exists(folder + "/run_raw_0004.pks"));

    choose_tree(popups, dir.file("U"));
    popups.clear_log();
    press(BATCH_HD_OK, StartBatchHD);
    ASSERT_EQ(popups.log().size(), 1u);
    // Only raw files are counted, so an mzML alone gives 0 of 0.
    EXPECT_EQ(popups.last().text, "0 of 0 files processed, 0 failed.");
}

}  // namespace
