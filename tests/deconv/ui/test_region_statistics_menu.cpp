/*
 * Checks the standard-deviation menu command on a point-axis window: it reports the mean and
 * standard deviation between the cursors, asks for a multiplier k, and for the answers 6 and 4.5
 * writes mean + k*sd into the ANALYZE panel's peak threshold and 0.7 of that into its noise
 * threshold and shows the panel. Answers 2.5, empty or cancelled leave both thresholds and the
 * panel as they were.
 */
#include "../../shell/menu_fixture.h"

#include "app/wiring.h"
#include "datafiles/conversions.h"
#include "deconv/region_statistics.h"
#include "deconv/ui/deconv_menu.h"
#include "peaks/ui/peak_list_panels.h"
#include "shell/startup.h"

#include <cstdio>
#include <vector>

namespace {

class StdDevMenu : public MainMenuFixture {
protected:
    static void SetUpTestSuite()
    {
        MainMenuFixture::SetUpTestSuite();
        static bool registered = false;
        if (!registered) {
            connect_peaks();
            connect_deconv();
            registered = true;
        }
    }
};

TEST_F(StdDevMenu, AnswersAboveThreeSetThePeakSearchThresholds)
{
    const int entry = open(domain_frequency_mz, AXIS_POINT);
    ASSERT_GE(entry, 0);
    const int win = window(entry);
    graph_set_cursor(win, PLOTPANEL_GRAPH, 1, 100, 0);
    graph_set_cursor(win, PLOTPANEL_GRAPH, 2, 400, 0);
    double c1 = 0, c2 = 0, y = 0;
    graph_get_cursor(win, PLOTPANEL_GRAPH, 1, c1, y);
    graph_get_cursor(win, PLOTPANEL_GRAPH, 2, c2, y);
    // Expected statistics from the cursor positions as read back.
    const RegionStatistics st = region_statistics(c1, c2, AXIS_POINT, panels[entry].spectrum);
    std::vector<int> plots_before;
    graph_get_plot_handles(win, PLOTPANEL_GRAPH, plots_before);

    // The panel is reused if loaded, otherwise loaded and registered.
    int analyze = long_lived_panel("ANALYZE");
    if (!is_panel_handle(analyze)) {
        analyze = load_panel(0, "dadereri.uir", ANALYZE);
        register_panel("dadereri.uir", ANALYZE, analyze);
    }
    const struct {
        const char* answer;  // nullptr: cancelled
        bool pushed;
        double k;
    } cases[] = {
        {"2.5", false, 0}, {nullptr, false, 0}, {"", false, 0}, {"6", true, 6}, {"4.5", true, 4.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "cancel");
        // Sentinel values 1 and 2 and a hidden panel show whether the answer was applied.
        set_ctrl_val(analyze, ANALYZE_FPRELTHRESD, 1.0);
        set_ctrl_val(analyze, ANALYZE_FPNOISETHRESD, 2.0);
        hide_panel(analyze);
        PopupResponder popups;
        if (c.answer)
            popups.prompt(c.answer);
        else
            popups.prompt_cancel();
        StdDev_callback(menubar, PARENTMENU_CALSTDDEV, nullptr, main_window);
        ASSERT_GE(popups.log().size(), 1u);
        const PopupLogEntry report = popups.log()[0];
        EXPECT_EQ(report.title, "Analysis Report");
        char first_line[64];
        std::snprintf(first_line, sizeof first_line, "Average: %f\nStandard Deviation: %f\n",
                      st.mean, st.sd);
        // rfind at position 0 checks that the report starts with these two lines.
        EXPECT_EQ(report.text.rfind(first_line, 0), 0u) << report.text;
        double peak = 0, noise = 0;
        get_ctrl_val(analyze, ANALYZE_FPRELTHRESD, peak);
        get_ctrl_val(analyze, ANALYZE_FPNOISETHRESD, noise);
        int shown = 0;
        get_panel_attr(analyze, ATTR_VISIBLE, shown);
        if (c.pushed) {
            EXPECT_NEAR(peak, st.mean + c.k * st.sd, 1e-3);
            EXPECT_NEAR(noise, 0.7 * (st.mean + c.k * st.sd), 1e-3);
            EXPECT_EQ(shown, 1);
        } else {
            EXPECT_EQ(peak, 1.0);
            EXPECT_EQ(noise, 2.0);
            EXPECT_EQ(shown, 0);
        }
        // The three level lines are gone once the report is answered.
        std::vector<int> plots_after;
        graph_get_plot_handles(win, PLOTPANEL_GRAPH, plots_after);
        // Every plot handle matches the set taken before the command.
        EXPECT_EQ(plots_after, plots_before);
    }
    hide_panel(analyze);
}

}  // namespace
