// Where the tool panels open on a laptop screen and on a larger one, on the user's way from a
// peak list through calibration to the petroleum tables, and from a spectrum to its zoom range,
// mass and acquisition sequence: every window on the screen, every title bar in reach, and the
// buttons of the next step clear of the panels opened after them.
#include "menu_fixture.h"

#include "panels/FormulaCalculator.h"
#include "panels/eyechart.h"
#include "panels/petro.h"
#include "panels/thrashpanels.h"
#include "panels/zavided.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Screen {
    int width, height;
};

[[maybe_unused]] void PrintTo(const Screen& s, std::ostream* os)
{
    *os << s.width << "x" << s.height;
}

bool inside(const TestRect& outer, const TestRect& r)
{
    return r.x >= outer.x && r.y >= outer.y && r.x + r.width <= outer.x + outer.width &&
           r.y + r.height <= outer.y + outer.height;
}

bool contains(const TestRect& r, int x, int y)
{
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

bool intersects(const TestRect& a, const TestRect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

std::string text(const TestRect& r)
{
    return "(" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) +
           "x" + std::to_string(r.height) + ")";
}

// The main window, a spectrum in it and the tool panels opened over them, in the order they came
// to the front.
class PanelPlacement : public MainMenuFixture, public ::testing::WithParamInterface<Screen> {
protected:
    void SetUp() override
    {
        screen = {0, 0, GetParam().width, GetParam().height};
        ui_test_set_screen_area(screen);
        MainMenuFixture::SetUp();
        // Only this test's windows on the screen: those earlier tests left shown are hidden.
        for (int h = 1; h < main_window; ++h) {
            int visible = 0;
            if (is_panel_handle(h) && get_panel_attr(h, ATTR_VISIBLE, visible) >= 0 && visible)
                hide_panel(h);
        }
        set_main_panel(main_window);
        // Shown again on this screen at its top left, as the window manager puts the program's
        // first window.
        hide_panel(main_window);
        set_panel_pos(main_window, 0, 0);
        display_panel(main_window);
        ASSERT_EQ(open(2, AXIS_MASS), 0);
        ui_test_process(10);
    }

    void TearDown() override
    {
        for (auto it = shown.rbegin(); it != shown.rend(); ++it)
            if (is_panel_handle(*it))
                discard_panel(*it);
        MainMenuFixture::TearDown();
        ui_test_set_screen_area({});
    }

    // Loads a panel and shows it as a command of `opener` does.
    int open_from(int opener, const std::string& file, int number)
    {
        const int panel = load_panel(0, file, number);
        EXPECT_GT(panel, 0) << file << " " << number;
        ui_test_display_from(opener, panel);
        ui_test_process(10);
        std::erase(shown, panel);
        shown.push_back(panel);
        return panel;
    }

    void close(int panel)
    {
        discard_panel(panel);
        std::erase(shown, panel);
        ui_test_process(10);
    }

    // The windows in front of `panel` (opened after it), the main window at the back.
    std::vector<TestRect> above(int panel) const
    {
        std::vector<TestRect> out;
        auto it = std::find(shown.begin(), shown.end(), panel);
        it = it == shown.end() ? shown.begin() : it + 1;
        for (; it != shown.end(); ++it)
            out.push_back(ui_test_window_rect(*it));
        return out;
    }

    // Every window whole on the screen and every title bar with a grip of at least 48 pixels
    // left by the windows in front of it; the buttons named clear of them.
    void check(const std::string& step, const std::vector<std::pair<int, int>>& buttons = {})
    {
        std::vector<int> windows = {main_window};
        windows.insert(windows.end(), shown.begin(), shown.end());
        std::string places = step + ":";
        for (int w : windows)
            places += " " + title(w) + " " + text(ui_test_window_rect(w));
        places += " spectrum " + text(ui_test_window_rect(spectrum()));
        SCOPED_TRACE(places);
        for (int w : windows) {
            const TestRect r = ui_test_window_rect(w);
            EXPECT_TRUE(inside(screen, r)) << title(w) << " at " << text(r);
            const TestRect head = ui_test_head_rect(w);
            const std::vector<TestRect> front = above(w == main_window ? 0 : w);
            int run = 0, longest = 0;
            const int y = head.y + std::min(10, head.height / 2);
            for (int x = head.x; x < head.x + head.width; ++x) {
                const bool covered =
                    std::any_of(front.begin(), front.end(),
                                [&](const TestRect& f) { return contains(f, x, y); });
                run = covered ? 0 : run + 1;
                longest = std::max(longest, run);
            }
            EXPECT_GE(longest, 48) << "the title bar of " << title(w) << " at " << text(r);
            // The main window's menu bar is never covered.
            if (w == main_window)
                for (const TestRect& f : front)
                    EXPECT_FALSE(intersects(f, head)) << "the menu bar under " << text(f);
        }
        for (const auto& [panel, control] : buttons) {
            const TestRect b = ui_test_control_rect(panel, control);
            for (const TestRect& f : above(panel))
                EXPECT_FALSE(intersects(f, b))
                    << "control " << control << " of " << title(panel) << " at " << text(b)
                    << " under a window at " << text(f);
        }
    }

    static std::string title(int panel)
    {
        std::string t;
        get_panel_attr(panel, ATTR_TITLE, t);
        return "\"" + t + "\"";
    }

    int spectrum() const { return window(0); }

    TestRect screen;
    std::vector<int> shown;
};

// From the peak list to the petroleum tables (the README's organic-matter steps): the
// calibration panel beside the peak list, a new peak list where the last one was, then (the
// calibration left open, as a user leaves it) the Kendrick list and the petroleum panel in front
// of it, the list's Save in reach, the formula calculator, the two panels back where they were
// after the calculation, the eye chart clear of the petroleum panel's buttons.
TEST_P(PanelPlacement, FromThePeakListToThePetroleumTables)
{
    int peaks = open_from(main_window, "dadereri.uir", PEAKLIST2);
    check("Peaks Found");

    const int calibration = open_from(peaks, "dadereri.uir", CALIBRATE);
    check("Calibration", {{peaks, PEAKLIST2_KENDRICK}});
    const TestRect first_peaks = ui_test_window_rect(peaks);

    // Apply: the peak list is made anew, where the last one was.
    close(peaks);
    peaks = open_from(calibration, "dadereri.uir", PEAKLIST2);
    EXPECT_EQ(ui_test_window_rect(peaks).x, first_peaks.x);
    EXPECT_EQ(ui_test_window_rect(peaks).y, first_peaks.y);
    check("Peaks Found again", {{calibration, CALIBRATE_APPLY}});

    const int kendrick = open_from(peaks, "dadereri.uir", KENDRICK);
    const int petro = open_from(peaks, "petro.uir", PETRO);
    using Buttons = std::vector<std::pair<int, int>>;
    check("Kendrick and Petro Panels", {{kendrick, KENDRICK_SAVE}});

    const int calculator = open_from(petro, "Formula Calculator.uir", MOLECAL);
    check("Formula Calculator", {{calculator, MOLECAL_CALC_FORM}});
    // Calculate Formula hides the calculator, the Kendrick list and the petroleum panel while it
    // works, and shows the two again: where they stood.
    const TestRect kendrick_was = ui_test_window_rect(kendrick);
    const TestRect petro_was = ui_test_window_rect(petro);
    for (int p : {petro, kendrick, calculator}) {
        hide_panel(p);
        std::erase(shown, p);
    }
    ui_test_process(10);
    for (int p : {kendrick, petro}) {
        ui_test_display_from(calculator, p);
        shown.push_back(p);
    }
    ui_test_process(10);
    for (const auto& [now, was] :
         {std::pair(kendrick, kendrick_was), std::pair(petro, petro_was)}) {
        EXPECT_EQ(ui_test_window_rect(now).x, was.x) << title(now);
        EXPECT_EQ(ui_test_window_rect(now).y, was.y) << title(now);
    }
    check("Calculate Formula", {{kendrick, KENDRICK_SAVE}});

    open_from(petro, "eyechart.uir", EYECHART);
    check("Ink Blot", Buttons({{petro, PETRO_SAVE},
                               {petro, PETRO_PROCESS},
                               {petro, PETRO_FORMLA_CALCULATOR},
                               {petro, PETRO_MAKEEYECHART},
                               {petro, PETRO_SNERROR},
                               {petro, PETRO_MASSERROR}}));
}

// Panels a spectrum opens (its zoom range, the mass of a cluster, its acquisition sequence with
// the instrument parameters beside the viewer) stand on the screen, clear of the viewer's
// fields and of the title bars.
TEST_P(PanelPlacement, PanelsOfASpectrumAndItsSequence)
{
    const int zoom = open_from(spectrum(), "plotting.uir", MANUALZOOM);
    check("Zoom Range");
    close(zoom);
    const int mass = open_from(main_window, "thrashpanels.uir", MASS);
    check("Mass");
    close(mass);

    const int viewer = open_from(main_window, "zavided.uir", ACQUIRE);
    const int instrument = open_from(viewer, "zavided.uir", INSTRUMENT);
    check("Instrument Parameters",
          {{viewer, ACQUIRE_EXPCOUNT}, {viewer, ACQUIRE_LOOP}, {viewer, ACQUIRE_EVENTS}});
    EXPECT_FALSE(intersects(ui_test_window_rect(instrument), ui_test_window_rect(viewer)))
        << "Instrument Parameters at " << text(ui_test_window_rect(instrument))
        << " over the viewer at " << text(ui_test_window_rect(viewer));
}

INSTANTIATE_TEST_SUITE_P(Screens, PanelPlacement,
                         ::testing::Values(Screen{1366, 768}, Screen{1600, 1000}));

}  // namespace
