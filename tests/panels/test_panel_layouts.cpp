// Every panel of every resource file, as the program loads it, in the platform font: no text
// wider than its box, no control (or caption) over another, nothing past the panel's edge.
#include "panels/panel_resources.h"
#include "platform/ui/layout_check.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

TEST(PanelLayouts, EveryPanelOfEveryResourceFileFitsItsTexts)
{
    ui_test_start();
    register_panel_resources();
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
    EXPECT_GT(panels_checked, 40);
}
