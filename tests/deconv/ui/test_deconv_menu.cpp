/*
 * Tests the main window's deconvolution menu: loading sequence and ".pk" peak-list files, refusals
 * of the Charge and Mass commands, panels shown by the menu and hidden by their buttons, and the
 * charge of a cluster between the graph cursors. The fixture makes a per-process temporary
 * directory. file writes text into it, and the path is queued with PopupResponder::file as the
 * answer to the next file dialog. cluster builds ".pk" text whose numbers can be predicted from
 * its arguments, and table_rows counts the rows of the THRASH peak table. sequence, thrash_results
 * and thrash_count are globals, so each test sets them up or checks them against a known earlier
 * load.
 */
#include "deconv_fixture.h"

#include "datafiles/conversions.h"
#include "deconv/charge_state.h"
#include "deconv/deconv_state.h"
#include "deconv/ui/charge_panel.h"
#include "deconv/ui/deconv_menu.h"
#include "deconv/ui/deconv_panels.h"
#include "panels/thrashpanels.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

class DeconvMenu : public DeconvFixture {
protected:
    void SetUp() override
    {
        DeconvFixture::SetUp();
        // The directory name includes the process id, so test processes running at the same time
        // do not share files.
        dir =
            std::filesystem::temp_directory_path() / ("tavix_deconv_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        DeconvFixture::TearDown();
    }

    std::string file(const std::string& name, const std::string& text)
    {
        std::string p = (dir / name).string();
        // Binary mode writes "\r\n" and "\n" byte for byte, so both line endings are actually
        // tested.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

    std::filesystem::path dir;
};

// One cluster of a ".pk" file: its envelope pairs are (mz0 + p, p + 1) for the 100 lines.
std::string cluster(int charge, double mz0, int isotopes, const std::string& text1,
                    const std::string& text2, int envelope_lines = 100)
{
    // The first line has the charge, then five numbers, then the isotope count. For charge 3 and
    // mz0 500.25 it is 1500.75, 1501.75, 500.25, 500.75, 1000.5 and 7. The fifth number is mz0 *
    // 2, not multiplied by the charge.
    std::ostringstream s;
    s << charge << '\t' << mz0 * charge << '\t' << mz0 * charge + 1 << '\t' << mz0 << '\t'
      << mz0 + 0.5 << '\t' << mz0 * 2 << '\t' << isotopes << "\r\n";
    s << text1 << '\t' << text2 << "\r\n";
    // Pair p is (mz0 + p, p + 1). With mz0 812.5, pair 99 is (911.5, 100); passing fewer lines
    // makes a short envelope.
    for (int p = 0; p < envelope_lines; ++p)
        s << mz0 + p << '\t' << p + 1 << "\r\n";
    return s.str();
}

int table_rows()
{
    int rows = 0;
    // Reads the row count of the peak list on the THRASH peak panel.
    get_num_table_rows(thrash_peak_panel_handle(), PEAK_PEAKLIST, rows);
    return rows;
}

TEST_F(DeconvMenu, LoadSequenceStoresNameLettersAndLength)
{
    sequence = {};
    PopupResponder popups;
    popups.file(file("ubiquitin.seq", "Ubiquitin\r\n8\r\nMQIFVKTLGG\r\n"));
    menu(PARENTMENU_FILE_LOAD_SEQ);
    EXPECT_TRUE(popups.log().size() == 1 && popups.last().kind == "file");
    EXPECT_EQ(popups.last().title, "Load Sequence File");
    EXPECT_EQ(sequence.loaded, 1);
    EXPECT_EQ(sequence.name, "Ubiquitin");
    // The file states 8, so only 8 of the 10 letters are kept.
    EXPECT_EQ(sequence.text, "MQIFVKTL");  // at most the stated number of letters
    EXPECT_EQ(sequence.length, 8);
    EXPECT_TRUE(visible(choose_seq_panel_handle()));
    hide_panel(choose_seq_panel_handle());

    // Fewer letters than stated: the length is what was read.
    popups.file(file("short.seq", "Short 10 ACDE"));
    menu(PARENTMENU_FILE_LOAD_SEQ);
    EXPECT_EQ(sequence.text, "ACDE");
    EXPECT_EQ(sequence.length, 4);
    hide_panel(choose_seq_panel_handle());
}

TEST_F(DeconvMenu, HostileSequenceFilesKeepThePreviousSequence)
{
    // 2^40 is far beyond an int, which tests the "does not fit" path for overflow.
    const std::string huge = std::to_string(1LL << 40);
    const struct {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"negative length", "Bad -5 ACDEF", "does not fit"},
        {"length beyond the file", "Bad 2000000000 ACDEF", "does not fit"},
        {"length beyond an int", "Bad " + huge + " ACDEF", "does not fit"},
        {"length not a number", "Bad 12abc ACDEF", "not a whole number"},
        {"no length", "Bad", "name and length"},
        {"empty file", "", "name and length"},
        {"no residues", "Bad 5\n", "no residues"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A known sequence is loaded first; every failure must leave it exactly as it was.
        sequence = {};
        sequence.loaded = 1;
        sequence.name = "Kept";
        sequence.text = "ACD";
        sequence.length = 3;
        PopupResponder popups;
        popups.file(file("bad.seq", c.text));
        menu(PARENTMENU_FILE_LOAD_SEQ);
        EXPECT_EQ(popups.last().title, "Load Sequence");
        EXPECT_NE(popups.last().text.find(c.message), std::string::npos) << popups.last().text;
        EXPECT_EQ(sequence.loaded, 1);
        EXPECT_EQ(sequence.name, "Kept");
        EXPECT_EQ(sequence.text, "ACD");
        EXPECT_EQ(sequence.length, 3);
    }
    // Cancelled dialog: nothing happens.
    PopupResponder popups;
    menu(PARENTMENU_FILE_LOAD_SEQ);
    EXPECT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(sequence.name, "Kept");
}

TEST_F(DeconvMenu, LoadPeaklistFillsTableAndRecords)
{
    thrash_results.clear();
    // Two clusters with a blank line between them; the second has an empty first text.
    const std::string pk = "2\r\n" + cluster(3, 500.25, 7, "Assignment one", "N/A") + "\r\n" +
                           cluster(5, 812.5, 11, "", "1.5ppm");
    PopupResponder popups;
    popups.file(file("list.pk", pk));
    menu(PARENTMENU_FILE_LOAD_PEAKLIST);
    ASSERT_EQ(popups.log().size(), 1u) << popups.last().text;
    EXPECT_EQ(popups.last().title, "Load Peaklist");

    const int peak = thrash_peak_panel_handle();
    EXPECT_TRUE(visible(peak));
    ASSERT_EQ(table_rows(), 2);
    int n = 0;
    double v = 0;
    std::string s;
    // Cells are addressed column, then row, with one row per cluster. Column 1 holds the cluster
    // number and column 2 the charge; columns 3, 5 and 6 hold mz0 * charge, mz0 and mz0 + 0.5;
    // columns 7 and 8 hold the two texts; column 9 holds the fifth number.
    get_table_cell_val(peak, PEAK_PEAKLIST, 1, 2, n);
    EXPECT_EQ(n, 2);
    get_table_cell_val(peak, PEAK_PEAKLIST, 2, 1, n);
    EXPECT_EQ(n, 3);
    get_table_cell_val(peak, PEAK_PEAKLIST, 3, 1, v);
    EXPECT_DOUBLE_EQ(v, 1500.75);
    get_table_cell_val(peak, PEAK_PEAKLIST, 5, 2, v);
    EXPECT_DOUBLE_EQ(v, 812.5);
    get_table_cell_val(peak, PEAK_PEAKLIST, 6, 2, v);
    EXPECT_DOUBLE_EQ(v, 813.0);
    get_table_cell_val(peak, PEAK_PEAKLIST, 9, 1, v);
    EXPECT_DOUBLE_EQ(v, 1000.5);
    get_table_cell_val(peak, PEAK_PEAKLIST, 7, 1, s);
    EXPECT_EQ(s, "Assignment one");
    get_table_cell_val(peak, PEAK_PEAKLIST, 8, 1, s);
    EXPECT_EQ(s, "N/A");
    get_table_cell_val(peak, PEAK_PEAKLIST, 7, 2, s);
    EXPECT_EQ(s, "");
    get_table_cell_val(peak, PEAK_PEAKLIST, 8, 2, s);
    EXPECT_EQ(s, "1.5ppm");

    // Cluster i is record i - 1: its envelope and the integer after the five numbers.
    ASSERT_EQ(thrash_results.size(), static_cast<std::size_t>(kThrashResultCapacity));
    EXPECT_EQ(thrash_count, 2);
    EXPECT_EQ(thrash_results[0].isotope_count, 7);
    EXPECT_EQ(thrash_results[1].isotope_count, 11);
    EXPECT_DOUBLE_EQ(thrash_results[1].envelope[0].mz, 812.5);
    EXPECT_DOUBLE_EQ(thrash_results[1].envelope[99].mz, 911.5);
    EXPECT_DOUBLE_EQ(thrash_results[1].envelope[99].height, 100.0);
    EXPECT_EQ(thrash_results[2].isotope_count, 0);

    // A second file replaces the table and the records as a whole.
    popups.file(file("one.pk", "1\n" + cluster(2, 400.0, 4, "x", "y")));
    menu(PARENTMENU_FILE_LOAD_PEAKLIST);
    EXPECT_EQ(table_rows(), 1);
    EXPECT_EQ(thrash_count, 1);
    EXPECT_EQ(thrash_results[0].isotope_count, 4);
    // The second record from the earlier load is cleared, not kept.
    EXPECT_EQ(thrash_results[1].isotope_count, 0);
    hide_panel(peak);
}

TEST_F(DeconvMenu, PeaklistBeyondTheStoreOrDamagedChangesNothing)
{
    // Start from a loaded list of one cluster.
    {
        PopupResponder popups;
        popups.file(file("one.pk", "1\n" + cluster(2, 400.0, 4, "x", "y")));
        menu(PARENTMENU_FILE_LOAD_PEAKLIST);
        ASSERT_EQ(table_rows(), 1);
    }
    const struct {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"more clusters than the store", "1001\n" + cluster(2, 400.0, 4, "x", "y"), "at most 1000"},
        {"negative count", "-3\n", "at most 1000"},
        {"count not a number", "many\n", "number of clusters"},
        {"count larger than the file", "3\n" + cluster(2, 400.0, 4, "x", "y"), "cluster 2"},
        {"short envelope", "1\n" + cluster(2, 400.0, 4, "x", "y", 60), "only 60 of 100"},
        {"bad cluster line", "1\n2\t1\t2\r\nx\ty\r\n", "cluster line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PopupResponder popups;
        popups.file(file("bad.pk", c.text));
        menu(PARENTMENU_FILE_LOAD_PEAKLIST);
        EXPECT_EQ(popups.last().title, "Load Peaklist");
        EXPECT_NE(popups.last().text.find(c.message), std::string::npos) << popups.last().text;
        // Every failure leaves the one-cluster table and record from the load above.
        EXPECT_EQ(table_rows(), 1);
        EXPECT_EQ(thrash_count, 1);
        EXPECT_EQ(thrash_results[0].isotope_count, 4);
    }
}

TEST_F(DeconvMenu, FullStoreLoadsAllThousandRecords)
{
    std::string pk = "1000\n";
    for (int i = 0; i < 1000; ++i)
        pk += cluster(1 + i % 9, 300.0 + i, i, "a", "b");
    PopupResponder popups;
    popups.file(file("full.pk", pk));
    menu(PARENTMENU_FILE_LOAD_PEAKLIST);
    EXPECT_EQ(table_rows(), 1000);
    EXPECT_EQ(thrash_count, 1000);
    EXPECT_EQ(thrash_results.size(), 1000u);
    EXPECT_EQ(thrash_results[999].isotope_count, 999);
    EXPECT_DOUBLE_EQ(thrash_results[999].envelope[0].mz, 1299.0);
    hide_panel(thrash_peak_panel_handle());
}

TEST_F(DeconvMenu, ChargeAndMassRefusals)
{
    struct Case {
        int item;
        int domain;  // -1: no spectrum
        int axis_mode;
        int zmax;  // Maximum Charge of the spectrum-properties panel
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {PARENTMENU_ANALYZE_CHARGE, -1, 0, 20, "Operator Error", "No Spectrum Chosen"},
        {PARENTMENU_ANALYZE_CHARGE, domain_transient, AXIS_TIME, 20, "Operator Error",
         "Not in Mass/Frequency Domain\n Charge Determination Not Allowed"},
        {PARENTMENU_ANALYZE_CHARGE, domain_frequency, AXIS_FREQUENCY, 20, "Error Message",
         "Frequency domain charge determination not allowed."},
        {PARENTMENU_ANALYZE_CHARGE, domain_frequency_mz, AXIS_MASS, 0, "Operator Error",
         "The maximum charge (Spectrum Properties) must be at least 1."},
        {PARENTMENU_ANALYZE_MASS, -1, 0, 20, "Operator Error", "No Spectrum Chosen"},
    };
    const int props = spec_props_panel_handle();
    // The minimum is lowered to 0 so that a maximum charge of 0 can be set to trigger its refusal;
    // it is set back to 1 at the end.
    set_ctrl_attr(props, SPEC_PROPS_MAXCHARGE, ATTR_MIN_VALUE, 0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts with nothing open, so the cases with domain -1 have no spectrum at all.
        close_all();
        if (c.domain >= 0) {
            ASSERT_GE(open(c.domain, c.axis_mode), 0);
        }
        set_ctrl_val(props, SPEC_PROPS_MAXCHARGE, c.zmax);
        // The charge text is preset so that each refusal can be shown to leave it unchanged.
        set_ctrl_val(charge_panel_handle(), CHARGE_TEXT, "Charge: ");
        PopupResponder popups;
        menu(c.item);
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.last().title, c.title);
        EXPECT_EQ(popups.last().text, c.text);
        EXPECT_EQ(ctrl_string(charge_panel_handle(), CHARGE_TEXT), "Charge: ");
    }
    set_ctrl_val(props, SPEC_PROPS_MAXCHARGE, 20);
    set_ctrl_attr(props, SPEC_PROPS_MAXCHARGE, ATTR_MIN_VALUE, 1.0);
}

TEST_F(DeconvMenu, PanelsShownByTheMenuAndHiddenByTheirButtons)
{
    PopupResponder popups;
    menu(PARENTMENU_ANALYZE_SPECPROPS);
    const int props = spec_props_panel_handle();
    EXPECT_TRUE(visible(props));
    int zmax = 0;
    get_ctrl_val(props, SPEC_PROPS_MAXCHARGE, zmax);
    EXPECT_EQ(zmax, 20);
    ui_test_click(props, SPEC_PROPS_COMMANDBUTTON);
    EXPECT_FALSE(visible(props));

    menu(PARENTMENU_ANALYZE_DISPLAY_PEAKS);
    const int peak = thrash_peak_panel_handle();
    EXPECT_TRUE(visible(peak));
    // PEAK_ID_PROT leaves the panel showing; only the close box and PEAK_CLOSE hide it.
    ui_test_click(peak, PEAK_ID_PROT);
    EXPECT_TRUE(visible(peak));
    ui_test_close_panel(peak);
    EXPECT_FALSE(visible(peak));
    menu(PARENTMENU_ANALYZE_DISPLAY_PEAKS);
    ui_test_click(peak, PEAK_CLOSE);
    EXPECT_FALSE(visible(peak));
    EXPECT_TRUE(popups.log().empty());

    // The statistics command does nothing without a spectrum.
    StdDev_callback(menubar, PARENTMENU_CALSTDDEV, nullptr, main_window);
    EXPECT_TRUE(popups.log().empty());
}

}  // namespace

namespace {

TEST_F(DeconvMenu, ChargeStateOfTheClusterBetweenTheCursors)
{
    const int entry = open(domain_frequency_mz, AXIS_MASS, 1 << 20);
    ASSERT_GE(entry, 0);
    ScanParams& s = panels[entry].spectrum;
    // A charge-3 cluster at 800 m/z on an empty spectrum.
    std::fill(s.data.begin(), s.data.end(), 0.0f);
    const double amp[] = {0.55, 1.0, 0.85, 0.5, 0.22, 0.08};
    for (long i = static_cast<long>(One_mass_topt(804.0, s));
         i <= static_cast<long>(One_mass_topt(799.0, s)); ++i) {
        const double m = One_pt_tomass(static_cast<double>(i), s);
        double v = 0;
        for (int k = 0; k < 6; ++k) {
            const double d = m - (800.0 + k * 1.00335 / 3);
            v += 1000.0 * amp[k] * std::exp(-d * d / (2 * 0.012 * 0.012));
        }
        s.data[static_cast<std::size_t>(i)] = static_cast<float>(v);
    }
    Update_Display(&panels[entry]);
    // The cursors at 802.2 and 799.7 bracket the whole cluster, whose last isotope lies near
    // 801.67.
    graph_set_cursor(window(entry), PLOTPANEL_GRAPH, 1, 802.2, 0);
    graph_set_cursor(window(entry), PLOTPANEL_GRAPH, 2, 799.7, 0);

    PopupResponder popups;
    menu(PARENTMENU_ANALYZE_CHARGE);
    EXPECT_TRUE(popups.log().empty()) << popups.last().text;
    const int charge = charge_panel_handle();
    EXPECT_TRUE(visible(charge));
    EXPECT_EQ(ctrl_string(charge, CHARGE_TEXT), "Charge: 3");
    // The curve was drawn and dropped: the graph keeps no plot.
    std::vector<int> plots;
    graph_get_plot_handles(charge, CHARGE_GRAPH, plots);
    EXPECT_TRUE(plots.empty());
    // ... but the window, painted after the command, shows the red curve.
    ui_test_process(20);
    EXPECT_GT(ui_test_count_color(charge, CHARGE_GRAPH, 0xff0000, 50), 20);

    // The panel's buttons redo it from the same cursors; Close hides the panel.
    set_ctrl_val(charge, CHARGE_TEXT, "Charge: ");
    ui_test_click(charge, CHARGE_FCHARGE);
    EXPECT_EQ(ctrl_string(charge, CHARGE_TEXT), "Charge: 3");
    ui_test_click(charge, CHARGE_CLOSE);
    EXPECT_FALSE(visible(charge));
    EXPECT_TRUE(popups.log().empty());
}

}  // namespace
