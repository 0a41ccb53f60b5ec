/*
 * Tests the compression commands. ZipUpCallback packs the files picked in a multiple-file dialog.
 * ZipUpDirCallback packs the .dat files anywhere under a chosen folder, in either letter case, and
 * leaves other files alone. run_zipping works through a list that a Stop click can cut short. Each
 * packed file gets a .Z copy beside it and the original is removed. The fixture starts the test
 * interface before making the PopupResponder and gives each test a fresh temporary folder and
 * reset program state.
 */
#include "datafiles/archive.h"
#include "datafiles/datafiles_state.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"
#include "shell/zipping_panel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

class ZippingPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_test_start();
        // After the start, which installs the real dialogs.
        responder = std::make_unique<PopupResponder>();
        // The static initializer runs registration once per process, however many tests use the
        // fixture.
        static const bool registered =
            (register_panel_resources(), register_zipping_callbacks(), true);
        (void)registered;
        // mkdtemp rewrites XXXXXX in place, so it needs a writable copy of the template with its
        // own terminating null.
        std::string tmpl = (fs::temp_directory_path() / "tavix-zipping-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        dir = mkdtemp(buf.data());
        reset_program_state();
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        reset_program_state();
    }
    std::string make(const std::string& name, const std::string& text = "TAVIX Data File v4\n")
    {
        fs::path p = fs::path(dir) / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    std::string dir;
    std::unique_ptr<PopupResponder> responder;
    PopupResponder& popups() { return *responder; }
};

TEST_F(ZippingPanel, ChosenFilesArePackedAndRemoved)
{
    std::vector<std::string> files = {make("a.dat", "first"), make("b.dat", "second")};
    popups().files(files);
    ZipUpCallback(0, PARENTMENU_FILE_ZIP_ZIPUPTAVIX, nullptr, 0);
    for (const auto& f : files) {
        EXPECT_FALSE(fs::exists(f));
        ASSERT_TRUE(fs::exists(f + ".Z"));
    }
    // Unpacking the second file's .Z copy into check.dat shows that the content survives the round
    // trip.
    ASSERT_EQ(unzip1(files[1] + ".Z", dir, "check.dat"), 0);
    std::ifstream in(fs::path(dir) / "check.dat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "second");
    auto log = popups().log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].title, "Open Multiple TAVIX Files");
    EXPECT_EQ(log[1].title, "Complete");
    EXPECT_EQ(log[1].text, "File Compressed.");
}

TEST_F(ZippingPanel, CancelledDialogDoesNothing)
{
    std::string f = make("a.dat");
    // With no files or folder set, the responder cancels both dialogs.
    ZipUpCallback(0, PARENTMENU_FILE_ZIP_ZIPUPTAVIX, nullptr, 0);
    ZipUpDirCallback(0, PARENTMENU_FILE_ZIP_ZIPUPDIR, nullptr, 0);
    EXPECT_TRUE(fs::exists(f));
    EXPECT_EQ(popups().count("File Compressed."), 0);
}

TEST_F(ZippingPanel, FolderCommandPacksTheWholeTree)
{
    std::string top = make("top.dat"), deep = make("sub/deep/run.DAT"),
                other = make("sub/notes.txt");
    popups().dir(dir);
    ZipUpDirCallback(0, PARENTMENU_FILE_ZIP_ZIPUPDIR, nullptr, 0);
    EXPECT_TRUE(fs::exists(top + ".Z"));
    EXPECT_TRUE(fs::exists(deep + ".Z"));
    EXPECT_FALSE(fs::exists(deep));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_FALSE(fs::exists(other + ".Z"));
    EXPECT_EQ(popups().last().text, "File Compressed.");
}

TEST_F(ZippingPanel, StopClickEndsTheRunBeforeTheNextFile)
{
    std::vector<std::string> files = {make("a.dat"), make("b.dat"), make("c.dat")};
    // The click arrives while the run lets the interface work after its first file.
    ui_post([] {
        StopZip(0, ZIPPING_STOP, EVENT_COMMIT, nullptr, 0, 0);  // not a click: ignored
        EXPECT_EQ(zip_stop_requested.load(), 0);
        // The left click sets zip_stop_requested, which the run checks before starting its next
        // file.
        StopZip(0, ZIPPING_STOP, EVENT_LEFT_CLICK, nullptr, 0, 0);
    });
    run_zipping(files);
    EXPECT_TRUE(fs::exists(files[0] + ".Z"));
    EXPECT_TRUE(fs::exists(files[1]));
    EXPECT_TRUE(fs::exists(files[2]));
    EXPECT_FALSE(fs::exists(files[1] + ".Z"));
}

}  // namespace
