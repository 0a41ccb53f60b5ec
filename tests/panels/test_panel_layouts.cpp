// Every panel of every resource file, as the program loads it, in the platform font: no text
// wider than its box, no control (or caption) over another, nothing past the panel's edge; and
// rows of option boxes that keep to the columns of the fields above them.
#include "panels/panel_resources.h"
#include "panels/phase_optimize.h"
#include "platform/ui/layout_check.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PanelLayouts, EveryPanelOfEveryResourceFileFitsItsTexts)
{
    ui_test_start();
    register_panel_resources();
    // A screen that holds the largest panel: a smaller one makes the window fit it, which is
    // the screen's limit, not the panel's layout.
    ui_test_set_screen_area({0, 0, 1920, 1200});
    int panels_checked = 0;
    for (const std::string& file : ui_resource_names()) {
        const std::vector<int> numbers = ui_resource_panels(file);
        EXPECT_FALSE(numbers.empty()) << file;
        for (int number : numbers) {
            const int panel = load_panel(0, file, number);
            ASSERT_GT(panel, 0) << file << " panel " << number;
            display_panel(panel);
            ui_test_process();
            for (const std::string& problem : panel_layout_problems(panel))
                ADD_FAILURE() << problem;
            ++panels_checked;
            discard_panel(panel);
        }
    }
    ui_test_process();
    ui_test_set_screen_area({});
    EXPECT_GT(panels_checked, 40);
}

// The option boxes of the peak phase optimisation panel stand in the columns of the fields above
// them, each row filled from the left, without an empty column inside a row.
TEST(PanelLayouts, PhaseOptimisationOptionsFillTheFieldColumns)
{
    ui_test_start();
    register_panel_resources();
    const int panel = load_panel(0, "phase_optimize.uir", PHASEOPT);
    ASSERT_GT(panel, 0);
    const auto left = [panel](int control) {
        int v = -1;
        get_ctrl_attr(panel, control, ATTR_LEFT, v);
        return v;
    };
    const int columns[] = {PHASEOPT_FIT, PHASEOPT_SLOPE, PHASEOPT_LOWFIL};
    const std::vector<std::vector<int>> rows = {
        {PHASEOPT_VISUALIZE, PHASEOPT_VISUALIZE2, PHASEOPT_SAVEBMP},
        {PHASEOPT_SHORTCUT, PHASEOPT_FLIP, PHASEOPT_ADAPTIVE}};
    for (const std::vector<int>& row : rows)
        for (size_t i = 0; i < row.size(); ++i)
            EXPECT_EQ(left(row[i]), left(columns[i])) << "control " << row[i];
    discard_panel(panel);
}
