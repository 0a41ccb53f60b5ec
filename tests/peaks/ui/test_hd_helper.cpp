// The H/D-exchange helper: its rows and centre, and deletions that reach every list of the peak
// list and the spectrum's records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "peaks/peak_search.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/hd_helper.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"

namespace {

// Collects every row label of a list control in order; if the count query leaves n at zero, the
// result is empty.
std::vector<std::string> labels_of(int panel, int control)
{
    int n = 0;
    get_num_list_items(panel, control, n);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        std::string l;
        get_list_label(panel, control, i, l);
        out.push_back(l);
    }
    return out;
}

// Each test builds its own stick spectrum with make_list, and the peak panels are bound to that
// spectrum until TearDown unbinds them.
class HDHelper : public ::testing::Test {
protected:
    // Runs once for the suite: starts the UI test harness and registers the panel resources and
    // peak list callbacks that every test needs.
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        register_peak_list_callbacks();
    }

    void SetUp() override
    {
        // Clears hooks left by an earlier test before installing the current-spectrum hook.
        peak_panel_hooks() = {};
        // The lambda captures this and hands out the address of the fixture's spectrum member, so
        // it stays valid when make_list reassigns the member; TearDown clears the hooks before the
        // fixture is destroyed.
        peak_panel_hooks().current = [this] {
            PeakCurrentSpectrum c;
            c.spectrum = &spectrum;
            c.y_max = 200;
            c.axis_mode = 5;
            return c;
        };
    }
    void TearDown() override
    {
        // Discards the panels and unbinds the list source, so no test sees panels or a spectrum
        // pointer from the one before it.
        discard_peak_panels();
        peak_panel_hooks() = {};
        set_peak_list_source(nullptr);
    }

    // The peak panels of a stick spectrum with these m/z and heights.
    void make_list(const std::vector<double>& mz, const std::vector<double>& heights)
    {
        // Starts from a default ScanParams so no peaks survive from a previous call.
        spectrum = ScanParams{};
        spectrum.domain = domain_stick_list;
        spectrum.path = "/data/hd.pks";
        std::vector<PeakValueRow> rows;
        // Builds two parallel sequences: the spectrum's PeakRecords and the panel rows, with
        // 1-based row numbers and the m/z as the centroid label; mz and heights must have the same
        // length.
        for (size_t i = 0; i < mz.size(); ++i) {
            PeakRecord p;
            p.mz = mz[i];
            p.height = heights[i];
            p.fwhm = 0.01;
            spectrum.peaks.push_back(p);
            PeakValueRow r;
            r.number = static_cast<int>(i) + 1;
            r.height = heights[i];
            r.fwhm = 0.01;
            r.number_label = std::to_string(r.number);
            r.centroid_label = std::to_string(mz[i]);
            r.visible = "row " + std::to_string(r.number);
            rows.push_back(r);
        }
        // Keeps peak_count equal to the number of records; the deletion test checks that both
        // shrink together.
        spectrum.peak_count = static_cast<int>(mz.size());
        // ASSERT_TRUE only returns from make_list, not from the test that called it.
        ASSERT_TRUE(load_peak_panels());
        fill_peak_panels(peak_values_panel, peaklist2_panel, rows);
        // The spectrum is bound only after the panels are filled.
        set_peak_list_source(&spectrum);
    }

    ScanParams spectrum;
};

TEST_F(HDHelper, ShowsSpacingsAndTheWeightedCentre)
{
    // Worked numbers: the spacings are 600.80-600.30 = 0.5000 and 601.31-600.80 = 0.5100, and the
    // height-weighted centre is (600.30*100 + 600.80*200 + 601.31*100)/400 = 240321/400 =
    // 600.8025.
    make_list({600.30, 600.80, 601.31}, {100, 200, 100});
    call_ctrl_callback(peaklist2_panel, PEAKLIST2_HDHELP, EVENT_COMMIT, 0, 0);
    ASSERT_GT(hdhelper_panel, 0);
    const std::vector<std::string> rows = labels_of(hdhelper_panel, HDHELPER_NUMBER);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NE(rows[0].find("\033p100c600.3000\033p180c0.0000\033p"), std::string::npos);
    EXPECT_NE(rows[1].find("\033p180c0.5000\033p"), std::string::npos);
    EXPECT_NE(rows[2].find("\033p180c0.5100\033p300c0.00\033p410c50.0000"), std::string::npos);
    EXPECT_EQ(ctrl_string(hdhelper_panel, HDHELPER_CENTER), "600.8025");
    int shown = 0;
    get_panel_attr(hdhelper_panel, ATTR_VISIBLE, shown);
    EXPECT_EQ(shown, 1);

    // The close box discards it.
    const int panel = hdhelper_panel;
    // After the close callback the global handle is reset to 0 and the old handle is no longer a
    // panel.
    call_panel_callback(panel, EVENT_CLOSE, 0, 0);
    EXPECT_EQ(hdhelper_panel, 0);
    EXPECT_FALSE(is_panel_handle(panel));
}

TEST_F(HDHelper, DeletingCheckedPeaksTrimsEveryList)
{
    // Peaks 600.3 and 601.3 (helper rows 0 and 2) are deleted below, which leaves 600.8, 601.8 and
    // 602.3.
    make_list({600.3, 600.8, 601.3, 601.8, 602.3}, {50, 100, 150, 100, 50});
    // A calibrant mark on the fourth peak must stay on that peak.
    check_list_item(peaklist2_panel, PEAKLIST2_NUMBER, 3, 1);
    // Opens the helper by calling HDHelp directly instead of through the button callback.
    HDHelp(5);
    check_list_item(hdhelper_panel, HDHELPER_NUMBER, 0, 1);
    check_list_item(hdhelper_panel, HDHELPER_NUMBER, 2, 1);
    call_ctrl_callback(hdhelper_panel, HDHELPER_DELETE, EVENT_COMMIT, 0, 0);

    EXPECT_EQ(spectrum.peak_count, 3);
    ASSERT_EQ(spectrum.peaks.size(), 3u);
    // The shortened list is still the spectrum's own.
    EXPECT_TRUE(peak_list_belongs_to(&spectrum));
    EXPECT_DOUBLE_EQ(spectrum.peaks[0].mz, 600.8);
    EXPECT_DOUBLE_EQ(spectrum.peaks[1].mz, 601.8);
    EXPECT_DOUBLE_EQ(spectrum.peaks[2].mz, 602.3);
    const std::vector<std::string> helper = labels_of(hdhelper_panel, HDHELPER_NUMBER);
    ASSERT_EQ(helper.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(helper[static_cast<size_t>(i)].rfind("\033p20c" + std::to_string(i + 1), 0), 0u);
    // The new second row is 601.8, and its spacing from 600.8 is 1.0000.
    EXPECT_NE(helper[1].find("601.8000\033p180c1.0000"), std::string::npos);
    // Each column list of the values panel must shrink to the same three rows.
    for (int list : {PEAKLIST_NUMBER, PEAKLIST_CENTROID, PEAKLIST_FREQUENCY, PEAKLIST_ABUNDANCE,
                     PEAKLIST_SN, PEAKLIST_SCALED_ABUNDANCE, PEAKLIST_FWHM}) {
        int n = 0;
        get_num_list_items(peak_values_panel, list, n);
        EXPECT_EQ(n, 3) << list;
    }
    EXPECT_EQ(labels_of(peak_values_panel, PEAKLIST_NUMBER),
              (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(labels_of(peak_values_panel, PEAKLIST_CENTROID)[1], std::to_string(601.8));
    ASSERT_EQ(labels_of(peaklist2_panel, PEAKLIST2_NUMBER).size(), 3u);
    int checked = 0;
    // The calibrant check moves from old row 3 to new row 1, because 601.8 is now the second peak.
    is_list_item_checked(peaklist2_panel, PEAKLIST2_NUMBER, 1, checked);
    EXPECT_EQ(checked, 1);
    is_list_item_checked(peaklist2_panel, PEAKLIST2_NUMBER, 0, checked);
    EXPECT_EQ(checked, 0);
}

TEST_F(HDHelper, NoRowsGiveAnEmptyListAndABlankCentre)
{
    // With no peaks the helper still opens, but with an empty list and a blank centre.
    make_list({}, {});
    HDHelp(0);
    ASSERT_GT(hdhelper_panel, 0);
    EXPECT_TRUE(labels_of(hdhelper_panel, HDHELPER_NUMBER).empty());
    EXPECT_EQ(ctrl_string(hdhelper_panel, HDHELPER_CENTER), "");
}

}  // namespace
