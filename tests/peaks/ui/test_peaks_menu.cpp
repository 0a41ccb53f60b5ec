/*
 * Tests of the Analyze menu's peak items, run through the shared main-menu fixture. Each test
 * opens a menu item and checks which panel is shown or which popup is raised.
 */
#include "../../shell/menu_fixture.h"

#include "app/wiring.h"
#include "peaks/ui/calibration_panel.h"
#include "peaks/ui/peak_list_panels.h"

namespace {

class PeaksMenu : public MainMenuFixture {
protected:
    static void SetUpTestSuite()
    {
        MainMenuFixture::SetUpTestSuite();
        // The static flag keeps connect_peaks to one call in the program, however many suites run
        // this setup.
        static bool registered = false;
        if (!registered) {
            connect_peaks();
            registered = true;
        }
    }
};

TEST_F(PeaksMenu, CalibrationPanelsAreShownFromTheAnalyzeMenu)
{
    const struct {
        int item;
        int (*panel)();
    } cases[] = {
        {PARENTMENU_ANALYZE_CALIBRATE, calibrate_panel_handle},
        {PARENTMENU_ANALYZE_RECALIBRATE, recalspec_panel_handle},
    };
    for (const auto& c : cases) {
        PopupResponder popups;
        menu(c.item);
        const int panel = c.panel();
        int visible = 0;
        get_panel_attr(panel, ATTR_VISIBLE, visible);
        EXPECT_EQ(visible, 1) << c.item;
        EXPECT_TRUE(popups.log().empty()) << c.item;
        // Hidden again so the next case starts from a hidden panel.
        hide_panel(panel);
    }
}

TEST_F(PeaksMenu, PeakSearchItemsRefuseWithoutASpectrum)
{
    // Without a chosen spectrum, both items must stop at an Operator Error popup.
    for (int item : {PARENTMENU_ANALYZE_OPTIONS, PARENTMENU_ANALYZE_PEAKS}) {
        PopupResponder popups;
        menu(item);
        EXPECT_EQ(popups.last().title, "Operator Error") << item;
        EXPECT_EQ(popups.last().text, "No Spectrum Chosen") << item;
    }
}

}  // namespace
