// Panel snapshots: PRINT's buttons save their panels as bitmaps through the file dialog, the
// JPEG button of the main window presses the button that the AUTO field of the PRINT opened
// last names, and panels that are not loaded give no file.
#include "menu_fixture.h"
#include "panels/PrintSave.h"
#include "shell/panel_snapshots.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

struct BitmapSize {
    bool valid = false;
    int width = 0;
    int height = 0;
};

// The size a Windows bitmap file declares ("BM", then the info header's width and height).
BitmapSize bitmap_size(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char h[26] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h) || h[0] != 'B' || h[1] != 'M')
        return {};
    auto i32 = [&](int at) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(h[at]) |
                                         static_cast<std::uint32_t>(h[at + 1]) << 8 |
                                         static_cast<std::uint32_t>(h[at + 2]) << 16 |
                                         static_cast<std::uint32_t>(h[at + 3]) << 24);
    };
    const int height = i32(22);
    return {true, i32(18), height < 0 ? -height : height};
}

struct PanelSize {
    int width = 0;
    int height = 0;
};
PanelSize panel_size(int panel)
{
    PanelSize s;
    get_panel_attr(panel, ATTR_WIDTH, s.width);
    get_panel_attr(panel, ATTR_HEIGHT, s.height);
    return s;
}

class PanelSnapshots : public MainMenuFixture {
protected:
    void SetUp() override
    {
        MainMenuFixture::SetUp();
        dir = std::filesystem::temp_directory_path() /
              ("tavix_snapshots_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        printsave_panel = -1;
        title_panel = -1;
        snapshot_panel_hooks().clear();
    }
    void TearDown() override
    {
        for (int p : opened)
            if (is_panel_handle(p))
                discard_panel(p);
        register_panel("dadereri.uir", ANALYZE, -1);
        printsave_panel = -1;
        title_panel = -1;
        snapshot_panel_hooks().clear();
        std::filesystem::remove_all(dir);
        MainMenuFixture::TearDown();
    }

    std::string file(const char* name) const { return (dir / name).string(); }

    int open_print()
    {
        OpenPrintsave_Callback(menubar, PARENTMENU_HELP_PRINTSAVE, nullptr, main_window);
        opened.push_back(printsave_panel);
        return printsave_panel;
    }

    void jpeg()
    {
        set_ctrl_val(main_window, PARENT_JPEG, 1);
        Jpeg_callback(main_window, PARENT_JPEG, EVENT_COMMIT, nullptr, 0, 0);
        int v = -1;
        get_ctrl_val(main_window, PARENT_JPEG, v);
        EXPECT_EQ(v, 0) << "the JPEG button is set back";
    }

    std::filesystem::path dir;
    std::vector<int> opened;
};

}  // namespace

TEST_F(PanelSnapshots, TheMainButtonSavesTheCurrentWindowAndNothingWithoutOne)
{
    const int print = open_print();
    ASSERT_GT(print, 0);
    {
        // No current record: no question, no file.
        PopupResponder popups;
        popups.file(file("none.bmp"), VAL_NEW_FILE_SELECTED);
        ui_test_click(print, PRINT_MAIN);
        EXPECT_EQ(popups.count("Select File to Save Panel Bitmap"), 0);
        EXPECT_FALSE(std::filesystem::exists(file("none.bmp")));
    }
    const int entry = open(2, 2, 2000);
    ASSERT_GE(entry, 0);
    {
        PopupResponder popups;
        popups.file(file("main.bmp"), VAL_NEW_FILE_SELECTED);
        ui_test_click(print, PRINT_MAIN);
        ASSERT_EQ(popups.count("Select File to Save Panel Bitmap"), 1);
        const BitmapSize b = bitmap_size(file("main.bmp"));
        ASSERT_TRUE(b.valid);
        const PanelSize p = panel_size(window(entry));
        EXPECT_EQ(b.width, p.width);
        EXPECT_EQ(b.height, p.height);
    }
    {
        // A file that cannot be written is reported, not passed over.
        PopupResponder popups;
        popups.file(file("missing/main.bmp"), VAL_NEW_FILE_SELECTED);
        ui_test_click(print, PRINT_MAIN);
        EXPECT_EQ(popups.count("could not be written"), 1);
        EXPECT_FALSE(std::filesystem::exists(file("missing")));
    }
    {
        // A cancelled dialog saves nothing.
        PopupResponder popups;
        popups.file_cancel();
        ui_test_click(print, PRINT_MAIN);
        EXPECT_EQ(popups.count("Select File to Save Panel Bitmap"), 1);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

TEST_F(PanelSnapshots, ButtonsOfPanelsThatAreNotLoadedGiveNoFile)
{
    const int print = open_print();
    ASSERT_GT(print, 0);
    // Calibrate and ANALYZE are not registered in this test; Kendrick, the sequence viewer, the
    // petroleum plots and both synthetic-transient panels do not exist in this program; a hook
    // that reports its panel closed counts as not loaded.
    snapshot_panel_hooks()[PRINT_PEAKS] = [] { return 0; };
    for (int button : {PRINT_CALIBRATE, PRINT_KENDRICK, PRINT_PEAKS, PRINT_SCRIPT, PRINT_ANALYZE,
                       PRINT_MZERROR, PRINT_AUTOTTB, 26, PRINT_SNERROR}) {
        PopupResponder popups;
        popups.file(file("x.bmp"), VAL_NEW_FILE_SELECTED);
        Printsave_Callback(print, button, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_EQ(popups.count("Select File"), 0) << button;
        EXPECT_FALSE(std::filesystem::exists(file("x.bmp"))) << button;
    }
    // A panel handed over by the hook is saved once it is on screen; loaded but hidden (as
    // start-up loads Calibrate) it gives no file.
    const int peaks = load_panel(0, "dadereri.uir", PEAKLIST2);
    opened.push_back(peaks);
    snapshot_panel_hooks()[PRINT_PEAKS] = [peaks] { return peaks; };
    {
        PopupResponder hidden;
        hidden.file(file("hidden.bmp"), VAL_NEW_FILE_SELECTED);
        Printsave_Callback(print, PRINT_PEAKS, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_EQ(hidden.count("Select File"), 0);
        EXPECT_FALSE(std::filesystem::exists(file("hidden.bmp")));
    }
    display_panel(peaks);
    PopupResponder popups;
    popups.file(file("peaks.bmp"), VAL_NEW_FILE_SELECTED);
    Printsave_Callback(print, PRINT_PEAKS, EVENT_COMMIT, nullptr, 0, 0);
    const BitmapSize b = bitmap_size(file("peaks.bmp"));
    ASSERT_TRUE(b.valid);
    EXPECT_EQ(b.width, panel_size(peaks).width);
    EXPECT_EQ(b.height, panel_size(peaks).height);
}

TEST_F(PanelSnapshots, TheJpegButtonSavesTheTitleUntilAPrintPanelSaysOtherwise)
{
    // PRINT never opened, title panel not loaded: the title is loaded for the picture and
    // discarded again.
    int expected_width = 0, expected_height = 0;
    {
        const int probe = load_panel(0, "dadereri.uir", TITLE);
        ASSERT_GT(probe, 0);
        expected_width = panel_size(probe).width;
        expected_height = panel_size(probe).height;
        discard_panel(probe);
    }
    {
        PopupResponder popups;
        popups.file(file("title.bmp"), VAL_NEW_FILE_SELECTED);
        ui_test_click(main_window, PARENT_JPEG);
        ui_test_process();
        const BitmapSize b = bitmap_size(file("title.bmp"));
        ASSERT_TRUE(b.valid);
        EXPECT_EQ(b.width, expected_width);
        EXPECT_EQ(b.height, expected_height);
        EXPECT_EQ(title_panel, -1);
        int v = -1;
        get_ctrl_val(main_window, PARENT_JPEG, v);
        EXPECT_EQ(v, 0);
    }

    // Two PRINT panels: the JPEG button reads the one opened last; the buttons of the first
    // still work.
    const int analyze = load_panel(0, "dadereri.uir", ANALYZE);
    opened.push_back(analyze);
    register_panel("dadereri.uir", ANALYZE, analyze);
    display_panel(analyze);  // only a panel on screen gives a picture
    const int entry = open(2, 2, 2000);
    ASSERT_GE(entry, 0);
    const int first = open_print();
    const int second = open_print();
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    ASSERT_NE(first, second);
    set_ctrl_val(first, PRINT_AUTO, PRINT_MAIN - 1);
    set_ctrl_val(second, PRINT_AUTO, PRINT_ANALYZE - 1);
    {
        PopupResponder popups;
        popups.file(file("auto.bmp"), VAL_NEW_FILE_SELECTED);
        jpeg();
        const BitmapSize b = bitmap_size(file("auto.bmp"));
        ASSERT_TRUE(b.valid);
        EXPECT_EQ(b.width, panel_size(analyze).width);
        EXPECT_EQ(b.height, panel_size(analyze).height);
    }
    {
        PopupResponder popups;
        popups.file(file("first.bmp"), VAL_NEW_FILE_SELECTED);
        ui_test_click(first, PRINT_MAIN);
        const BitmapSize b = bitmap_size(file("first.bmp"));
        ASSERT_TRUE(b.valid);
        EXPECT_EQ(b.width, panel_size(window(entry)).width);
    }

    // The last one closed by its close box: it is gone, and the JPEG button is back on the
    // title, now the loaded one.
    ui_test_close_panel(second);
    ui_test_process();
    EXPECT_FALSE(is_panel_handle(second));
    title_panel = load_panel(0, "dadereri.uir", TITLE);
    opened.push_back(title_panel);
    {
        PopupResponder popups;
        popups.file(file("title2.bmp"), VAL_NEW_FILE_SELECTED);
        jpeg();
        const BitmapSize b = bitmap_size(file("title2.bmp"));
        ASSERT_TRUE(b.valid);
        EXPECT_EQ(b.width, expected_width);
        EXPECT_TRUE(is_panel_handle(title_panel));
    }

    // An AUTO value that names no button does nothing.
    const int third = open_print();
    set_ctrl_val(third, PRINT_AUTO, 0);
    int auto_value = -1;
    get_ctrl_val(third, PRINT_AUTO, auto_value);
    if (auto_value + 1 < PRINT_CALIBRATE) {
        PopupResponder popups;
        jpeg();
        EXPECT_EQ(popups.count("Select File"), 0);
    }
}
