// File > Save As > "Halvoran Frequency Data" as the user meets it: the file beside the data
// file, nothing to do without a spectrum, and a spectrum that cannot be saved said so, in a
// message or, for the unattended queue, in the standard-I/O window.
#include "datafiles/datafiles_state.h"
#include "datafiles/frequency_file.h"
#include "datafiles/tavix_reader.h"
#include "datafiles/ui/export_commands.h"
#include "datafiles/ui/frequency_commands.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/callbacks.h"
#include "platform/ui/test_support.h"
#include "shell/spectrum_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class FrequencyCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_datafiles_callbacks();
    }
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("tavix_hfd_cmd_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "runs.dat");
        DataRecord& r = panels[0];
        r = DataRecord{};
        Set_Default_Parameters(&r.spectrum);
        r.spectrum.domain = domain_frequency_mz;
        r.spectrum.points = 4;
        r.spectrum.bandwidth = 2000;
        r.spectrum.data = {1, 2, 3, 4};
        r.spectrum.path = (dir / "runs.dat" / "scan.dat.new").string();
        r.in_use = 1;
        set_active_entry(0);
        console_clear();
    }
    void TearDown() override
    {
        panels[0] = DataRecord{};
        set_active_entry(-1);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    PopupResponder popups;
};

}  // namespace

TEST_F(FrequencyCommands, MenuItemWritesBesideTheDataFile)
{
    MenuCallbackPtr item = find_menu_callback("PrephaseFrequency_callback");
    ASSERT_NE(item, nullptr);
    item(0, 56, nullptr, 0);
    EXPECT_EQ(popups.log().size(), 0u);
    const std::string written = (dir / "runs.dat" / "scan.hfd").string();
    ASSERT_TRUE(std::filesystem::exists(written));
    ScanParams back;
    ASSERT_EQ(Get_Tavix_Data(written, &back), 0);
    EXPECT_EQ(back.data, panels[0].spectrum.data);
    EXPECT_EQ(back.bandwidth, 2000);

    // No current spectrum: nothing happens.
    std::filesystem::remove(written);
    set_active_entry(-1);
    item(0, 56, nullptr, 0);
    EXPECT_EQ(popups.log().size(), 0u);
    EXPECT_FALSE(std::filesystem::exists(written));
}

TEST_F(FrequencyCommands, UnsavedSpectrumIsReported)
{
    panels[0].spectrum.domain = domain_transient;
    EXPECT_EQ(save_frequency_data_file(false), hfd_not_frequency);
    EXPECT_EQ(popups.count("no frequency data file was written"), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "runs.dat" / "scan.hfd"));

    // The unattended queue is told in the standard-I/O window, never in a message.
    popups.clear_log();
    EXPECT_EQ(save_frequency_data_file(true), hfd_not_frequency);
    EXPECT_EQ(popups.log().size(), 0u);
    ASSERT_FALSE(console_lines().empty());

    // A write that fails.
    panels[0].spectrum.domain = domain_frequency;
    panels[0].spectrum.path = (dir / "missing" / "scan.dat").string();
    EXPECT_EQ(save_frequency_data_file(false), hfd_short_write);
    EXPECT_EQ(popups.count("could not be written"), 1);
}
