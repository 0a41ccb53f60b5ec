// Opening Thermo raw, Qiv and Tirsel files from the File menu as the user does: the file dialog,
// the scan prompt or the point-count panel (its Done button and its close box), and the window
// that opens in the view of its kind.
#include "datafiles/converted_binary.h"
#include "datafiles/ui/converted_choice_panel.h"
#include "shell/change_calibration.h"

#include "../../shell/menu_fixture.h"
#include "../mzml_files.h"
#include "../tavix_files.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>

namespace {

// Copies each float's bytes in the machine's own byte order, four per value, so a test file holds
// exactly the listed values and nothing more; an empty vector gives an empty string.
std::string float_bytes(const std::vector<float>& v)
{
    std::string bytes(v.size() * 4, '\0');
    std::memcpy(bytes.data(), v.data(), bytes.size());
    return bytes;
}

// Acts on the point-count panel as soon as a reader shows it.
void when_panel_shows(const std::function<void(int panel)>& act, int tries = 1000)
{
    // The reader shows the panel only after choose() has begun, so the check is posted to the UI
    // queue rather than made now. Each run looks for the panel and, if it is not up yet, posts
    // itself again, at most `tries` more times. When the tries run out, act is never called and
    // the test sees its captured values unchanged.
    ui_post([act, tries] {
        // A handle above 0 means the panel is up; the Qiv test expects 0 again once Done has
        // closed it.
        if (const int p = converted_choice_panel(); p > 0)
            act(p);
        else if (tries > 0)
            when_panel_shows(act, tries - 1);
    });
}

// Builds on the main-menu fixture. Each test wires the converted-layout hook and the Qiv co-add
// menu item, and TearDown takes both away again so later suites see neither.
class ConvertedFilesMenu : public MainMenuFixture {
protected:
    void SetUp() override
    {
        MainMenuFixture::SetUp();
        // SetUp runs for every test, but the change-calibration panel is registered only once per
        // process.
        static bool registered = false;
        if (!registered) {
            register_change_calibration();
            registered = true;
        }
        // As the program connects them at start-up.
        datafiles_hooks().choose_converted_layout = choose_converted_layout;
        // The menu arguments other than the panel are ignored; the panel handle goes straight to
        // coadd_qiv_command.
        main_menu_handlers()[PARENTMENU_FILE_ADDSPECT_QIV] = [](int, int, void*, int panel) {
            coadd_qiv_command(panel);
        };
    }
    void TearDown() override
    {
        datafiles_hooks().choose_converted_layout = nullptr;
        main_menu_handlers().erase(PARENTMENU_FILE_ADDSPECT_QIV);
        MainMenuFixture::TearDown();
    }
    // Sends the item through MenuCallback as a click on the main window's menu bar would. Results
    // are checked right after the call, so the command, its dialogs and any posted panel actions
    // have all run by the time it returns.
    void choose(int item) { MenuCallback(menubar, item, nullptr, main_window); }

    // A Qiv file of `samples` samples of 3 floats whose signal is 5 + cos(i / 10) * scale.
    std::string qiv_file(const std::string& name, int samples, float scale = 1)
    {
        // Five header floats, starting with the sample count, then three floats per sample. For
        // 4096 samples that is 5 + 3 × 4096 = 12293 floats, or 49172 bytes.
        std::vector<float> v = {static_cast<float>(samples), 1e-6f, 3, 0, 0};
        // Only the middle float of each triple carries the signal. With scale 1, sample 10 holds 5
        // + cos(1), which the Qiv test reads back exactly.
        for (int i = 0; i < samples; ++i)
            v.insert(v.end(), {-1.0f, 5 + std::cos(i / 10.0f) * scale, -2.0f});
        write_test_file(dir.file(name), float_bytes(v));
        return dir.file(name);
    }
    int open_entries() const
    {
        // Counts the table entries marked in use, whatever windows are shown.
        int n = 0;
        for (const DataRecord& r : panels)
            n += r.in_use;
        return n;
    }

    ScratchDir dir;
};

// While the panel waits, a different entry is made active. The Qiv data must still land in a new
// entry, not in the one that was active when Done was pressed.
TEST_F(ConvertedFilesMenu, QivFileOpensInTheTimeViewAfterDone)
{
    // A frequency spectrum already open, whose window the user clicks while the panel waits.
    const int other = open(domain_frequency, AXIS_FREQUENCY);
    ASSERT_GE(other, 0);
    const std::string path = qiv_file("q.bin", 4096);
    PopupResponder popups;
    popups.file(path);
    int preset_count = 0, preset_display = -1, display_mode = -1;
    when_panel_shows([&](int p) {
        set_active_entry(other);
        preset_count = ctrl_int(p, UPDATECAL_DATACOUNT);
        preset_display = ctrl_int(p, UPDATECAL_DISPLAY);
        // For Qiv the display choice is only shown (an indicator); the Tirsel test expects the
        // same control to be one the user can change.
        get_ctrl_attr(p, UPDATECAL_DISPLAY, ATTR_CTRL_MODE, display_mode);
        ui_test_click(p, UPDATECAL_DONE);
    });
    choose(PARENTMENU_FILE_OPEN_QIV);
    EXPECT_EQ(preset_count, 4096);
    EXPECT_EQ(preset_display, display_qiv_signal);
    EXPECT_EQ(display_mode, CTRL_INDICATOR);
    EXPECT_EQ(converted_choice_panel(), 0);
    // The point-count panel is not a popup, so the file dialog is the only logged entry.
    ASSERT_EQ(popups.log().size(), 1u);  // the file dialog only
    EXPECT_EQ(popups.last().title, "Open Qiv Binary Converted Data File");
    ASSERT_GE(active_panel, 0);
    EXPECT_NE(active_panel, other);
    const DataRecord& r = panels[active_panel];
    EXPECT_TRUE(r.in_use);
    EXPECT_EQ(r.axis_mode, AXIS_TIME);
    EXPECT_EQ(r.spectrum.source_kind, source_tavix);
    EXPECT_EQ(r.spectrum.path, path);
    EXPECT_NEAR(r.spectrum.bandwidth, 500000.0, 0.05);
    ASSERT_EQ(r.spectrum.points, 4096);
    // i / 10.0f is exactly 1.0f here, and the file was written with the same float expression, so
    // exact equality holds.
    EXPECT_EQ(r.spectrum.data[10], 5 + std::cos(1.0f));
}

TEST_F(ConvertedFilesMenu, ClosingThePanelOpensNothing)
{
    // Both the Qiv and the Tirsel items are given the same Qiv file; the panel's close box is used
    // in place of Done.
    for (int item : {PARENTMENU_FILE_OPEN_QIV, PARENTMENU_FILE_OPEN_TIRSEL}) {
        SCOPED_TRACE(item);
        const std::string path = qiv_file("q.bin", 1024);
        PopupResponder popups;
        popups.file(path);
        int closed = 0;
        when_panel_shows([&](int p) {
            closed = p;
            ui_test_close_panel(p);
        });
        choose(item);
        EXPECT_GT(closed, 0);
        // Closing the panel discards it, so its handle is no longer valid.
        EXPECT_FALSE(is_panel_handle(closed));
        EXPECT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(active_panel, -1);
        EXPECT_EQ(open_entries(), 0);
    }
}

TEST_F(ConvertedFilesMenu, TirselFileOpensInTheFrequencyView)
{
    // Five floats per point. The first is 2000 × (i + 1), so the last point has 2000 × 1000 =
    // 2,000,000, the bandwidth the test expects.
    std::vector<float> v;
    // 1000 points: a count the panel's list does not offer, preselected all the same.
    for (int i = 0; i < 1000; ++i) {
        const double a = i * 0.05;
        v.insert(v.end(), {2000.0f * static_cast<float>(i + 1), 0, static_cast<float>(std::cos(a)),
                           static_cast<float>(std::sin(a)), 1});
    }
    write_test_file(dir.file("t.bin"), float_bytes(v));
    PopupResponder popups;
    popups.file(dir.file("t.bin"));
    int display_mode = -1, preset_count = 0;
    when_panel_shows([&](int p) {
        get_ctrl_attr(p, UPDATECAL_DISPLAY, ATTR_CTRL_MODE, display_mode);
        preset_count = ctrl_int(p, UPDATECAL_DATACOUNT);
        // The phase display is chosen, so every value must lie within ±π/2.
        set_ctrl_val(p, UPDATECAL_DISPLAY, display_tirsel_phase);
        ui_test_click(p, UPDATECAL_DONE);
    });
    choose(PARENTMENU_FILE_OPEN_TIRSEL);
    EXPECT_EQ(display_mode, CTRL_HOT);
    EXPECT_EQ(preset_count, 1000);
    ASSERT_GE(active_panel, 0);
    const DataRecord& r = panels[active_panel];
    EXPECT_EQ(r.axis_mode, AXIS_FREQUENCY);
    EXPECT_EQ(r.spectrum.source_kind, source_tirsel);
    EXPECT_EQ(r.spectrum.bandwidth, 2000000.0);
    ASSERT_EQ(r.spectrum.points, 1000);
    for (float x : r.spectrum.data) {
        ASSERT_GE(x, -std::numbers::pi / 2);
        ASSERT_LE(x, std::numbers::pi / 2);
    }
}

// Two files with scales 1 and 3 come out as 5 + 2·cos(i/10), their mean. At i = 0 that is (6 + 8)
// / 2 = 7.
TEST_F(ConvertedFilesMenu, QivFilesCoaddIntoOneWindow)
{
    const std::string a = qiv_file("a.bin", 2048, 1);
    const std::string b = qiv_file("b.bin", 2048, 3);
    std::vector<std::string> recent;
    spectrum_table_hooks().update_file_list = [&](const std::string& p) { recent.push_back(p); };
    PopupResponder popups;
    popups.files({a, b});
    // One panel is shown for both files: the count chosen there applies to the whole co-add.
    int panels_shown = 0;
    when_panel_shows([&](int p) {
        ++panels_shown;
        set_ctrl_val(p, UPDATECAL_DATACOUNT, 2048);
        ui_test_click(p, UPDATECAL_DONE);
    });
    choose(PARENTMENU_FILE_ADDSPECT_QIV);
    EXPECT_EQ(panels_shown, 1);
    ASSERT_GE(active_panel, 0);
    const DataRecord& r = panels[active_panel];
    EXPECT_EQ(open_entries(), 1);
    EXPECT_EQ(r.axis_mode, AXIS_TIME);
    // The co-added window takes the first file's path.
    EXPECT_EQ(r.spectrum.path, a);
    // A ".bin" item could not tell a Qiv file from a Tirsel one: it is not listed.
    EXPECT_TRUE(recent.empty());
    ASSERT_EQ(r.spectrum.points, 2048);
    for (int i = 0; i < 2048; i += 97)
        EXPECT_FLOAT_EQ(r.spectrum.data[static_cast<std::size_t>(i)], 5 + 2 * std::cos(i / 10.0f));
}

// The ".raw" file holds only a stub; the scan data come from run.mzML beside it. Answering "2" at
// the prompt picks the second scan, s[1].
TEST_F(ConvertedFilesMenu, ThermoRawFileOpensTheChosenScan)
{
    std::vector<TestMzmlSpectrum> s;
    for (int i = 1; i <= 3; ++i)
        s.push_back(test_scan(i, 400 + i));
    write_test_file(dir.file("run.mzML"), test_mzml(s, true));
    write_test_file(dir.file("run.raw"), "raw");
    PopupResponder popups;
    popups.file(dir.file("run.raw"));
    popups.prompt("2");
    choose(PARENTMENU_FILE_OPEN_XCALIBUR);
    const auto log = popups.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].title, "Open Finnigan RAW Data File");
    EXPECT_EQ(log[1].kind, "prompt");
    ASSERT_GE(active_panel, 0);
    const DataRecord& r = panels[active_panel];
    EXPECT_EQ(r.axis_mode, AXIS_EXPLICIT_MASS);
    EXPECT_EQ(r.spectrum.source_kind, source_thermo_raw);
    EXPECT_EQ(r.spectrum.path, dir.file("run.raw"));
    EXPECT_EQ(r.spectrum.x_axis, s[1].mz.values);

    // No conversion beside the raw file: said so, nothing opens.
    write_test_file(dir.file("lone.raw"), "raw");
    PopupResponder again;
    again.file(dir.file("lone.raw"));
    choose(PARENTMENU_FILE_OPEN_XCALIBUR);
    EXPECT_EQ(again.count("No mzML conversion"), 1);
    EXPECT_EQ(active_panel, -1);
    // The first raw file's window is still open, so one entry stays in use.
    EXPECT_EQ(open_entries(), 1);
}

}  // namespace
