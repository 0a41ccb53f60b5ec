// The whole start-up offscreen: the work each test does inside the running program is posted
// to the event loop before it starts.
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"
#include "scratch_folder.h"
#include "shell/startup.h"

#include <gtest/gtest.h>

namespace {
// Runs `work` once the program waits for the user: start-up processes events on its way, so
// work posted before it starts would otherwise run half-way through it.
void when_running(std::function<void()> work)
{
    ui_post([work] {
        int visible = 0;
        if (consent_panel > 0)
            get_panel_attr(consent_panel, ATTR_VISIBLE, visible);
        if (!visible)
            when_running(work);
        else
            work();
    });
}

class StartupSequence : public ScratchFolder {
protected:
    void SetUp() override
    {
        ScratchFolder::SetUp();
        ui_test_start();
        static bool registered = false;
        if (!registered)
            register_panel_resources();
        registered = true;
        // A run that ended before the user answered leaves its consent panel behind.
        if (is_panel_handle(consent_panel))
            discard_panel(consent_panel);
        reset_program_state();
    }
    void write_ini(const std::string& extra = "HIGHMASS=3000\r\n")
    {
        write("dadereri.ini", "WINZIP=/usr/bin/unzip\r\nTEMP=" + folder + "\r\n" + extra);
    }
    static int dimmed(int panel, int control)
    {
        int v = -1;
        get_ctrl_attr(panel, control, ATTR_DIMMED, v);
        return v;
    }
    static int menu_dimmed(int item)
    {
        int v = -1;
        get_menu_bar_attr(parent_menubar, item, ATTR_DIMMED, v);
        return v;
    }
    static int panel_attr(int panel, int attr)
    {
        int v = -1;
        get_panel_attr(panel, attr, v);
        return v;
    }
};
}  // namespace

TEST_F(StartupSequence, ConsentOverTheDimmedMainWindowThenAgreeAndClose)
{
    write_ini();
    PopupResponder popups;
    bool checked = false;
    when_running([&] {
        // Every long-lived panel that has a resource file is loaded, in the table's files.
        for (const auto& p : long_lived_panels()) {
            if (std::string(p.file) != "plotting.uir") {
                EXPECT_GT(long_lived_panel(p.constant), 0) << p.constant;
            }
        }
        for (int page : preference_pages)
            EXPECT_GT(page, 0);
        EXPECT_EQ(long_lived_panel("PEAKLIST"), -1);
        // The three items this build does not offer are gone.
        for (int item : {113, 112, 24})
            EXPECT_FALSE(is_menu_item(parent_menubar, item)) << item;
        EXPECT_TRUE(is_menu_item(parent_menubar, 109));
        // Walking calibration controls shown and available.
        int cal = long_lived_panel("CALIBRATE");
        int visible = 0;
        get_ctrl_attr(cal, CALIBRATE_WALKPTS, ATTR_VISIBLE, visible);
        EXPECT_EQ(visible, 1);
        EXPECT_EQ(dimmed(cal, CALIBRATE_WALKING), 0);

        EXPECT_EQ(panel_attr(title_panel, ATTR_VISIBLE), 0);
        EXPECT_EQ(panel_attr(parent_panel, ATTR_VISIBLE), 1);
        EXPECT_EQ(panel_attr(consent_panel, ATTR_VISIBLE), 1);
        EXPECT_EQ(panel_attr(parent_panel, ATTR_DIMMED), 1);
        for (int menu : {2, 73, 74, 93, 97, 108, 114, 115})
            EXPECT_EQ(menu_dimmed(menu), 1) << menu;
        // Agree cannot be pressed before the timer's first tick.
        EXPECT_EQ(dimmed(consent_panel, COPYRIGHT_AGREE), 1);
        int consent = consent_panel;
        ui_test_process(2600);
        EXPECT_EQ(dimmed(consent, COPYRIGHT_AGREE), 0);
        ui_test_click(consent, COPYRIGHT_AGREE);
        ui_test_process(50);
        EXPECT_FALSE(is_panel_handle(consent));
        EXPECT_EQ(panel_attr(parent_panel, ATTR_DIMMED), 0);
        for (int menu : {2, 73, 74, 93, 97, 108, 114, 115})
            EXPECT_EQ(menu_dimmed(menu), 0) << menu;

        // The close box asks; No keeps the program running, Yes ends it.
        popups.confirm(0);
        ui_test_close_panel(parent_panel);
        ui_test_process(50);
        EXPECT_EQ(popups.count("Are you sure you want to quit TAVIX Analysis?"), 1);
        EXPECT_EQ(popups.last().title, "Quit TAVIX Analysis");
        popups.confirm(1);
        checked = true;
        ui_test_close_panel(parent_panel);
    });
    EXPECT_EQ(run_tavix_analysis(folder, 0), 0);
    EXPECT_TRUE(checked);
    EXPECT_EQ(popups.count("Are you sure you want to quit TAVIX Analysis?"), 2);
    // The settings files were set up beside the program; dadereri.ini was only read.
    EXPECT_TRUE(file_exists(path("preference.ini")));
    EXPECT_TRUE(file_exists(path("default.txt")));
    EXPECT_EQ(read("tavix.ini"), "NUMFILE=0\r\nFILE1=\r\nFILE2=\r\nFILE3=\r\nFILE4=\r\nFILE5=\r\n");
    EXPECT_EQ(shell_settings.highmass_setting, 3000);
    EXPECT_TRUE(dde_reply_buffer.empty());
}

TEST_F(StartupSequence, ExitOnTheConsentPanelEndsNormally)
{
    write_ini();
    PopupResponder popups;
    when_running([&] { ui_test_click(consent_panel, COPYRIGHT_EXIT); });
    EXPECT_EQ(run_tavix_analysis(folder, 0), 0);
    EXPECT_TRUE(popups.log().empty());
}

TEST_F(StartupSequence, RefusedTempFolderFailsTheStartUp)
{
    write("dadereri.ini", "TEMP=" + path("no/such/folder") + "\r\nHIGHMASS=3000\r\n");
    PopupResponder popups;
    popups.confirm(0);
    EXPECT_NE(run_tavix_analysis(folder, 0), 0);
    EXPECT_EQ(popups.count("Error in dadereri.INI file"), 1);
    EXPECT_FALSE(folder_exists(path("no/such/folder")));
}

TEST_F(StartupSequence, MissingSettingsAreReportedAndAnEmptyHighmassIsAskedFor)
{
    {
        PopupResponder popups;
        when_running([] { ui_test_click(consent_panel, COPYRIGHT_EXIT); });
        EXPECT_EQ(run_tavix_analysis(folder, 0), 0);
        EXPECT_EQ(popups.count("Unable to locate dadereri.ini."), 1);
        EXPECT_EQ(shell_settings.drop_type, DROP_TAVIX);
        EXPECT_EQ(shell_settings.quick_zoom, 1);
    }
    {
        write_ini("HIGHMASS=\r\n");
        PopupResponder popups;
        popups.prompt("2500.5");
        when_running([] { ui_test_click(consent_panel, COPYRIGHT_EXIT); });
        EXPECT_EQ(run_tavix_analysis(folder, 0), 0);
        EXPECT_EQ(popups.count("There was no Highest Mass value found in your DADERERI.INI file "),
                  1);
        EXPECT_EQ(shell_settings.highmass_setting, 2500.5);
    }
}

TEST_F(StartupSequence, FilesDroppedOnTheMainWindowOpenByTheDropType)
{
    write_ini("HIGHMASS=3000\r\nDRAGNDROPFTYPE=BRUKER\r\n");
    PopupResponder popups;
    std::vector<std::string> read;
    DropSteps saved = parent_drop_steps();
    parent_drop_steps() = DropSteps{};
    parent_drop_steps().take_free_entry = [] { return 0; };
    parent_drop_steps().read = [&](int type, const std::string& p, int) {
        read.push_back(std::to_string(type) + " " + p);
        return 0;
    };
    when_running([&] {
        ui_test_drop_files(parent_panel, {"/data/a.dat", "/data/b.dat"});
        ui_test_process(50);
        ui_test_click(consent_panel, COPYRIGHT_EXIT);
    });
    EXPECT_EQ(run_tavix_analysis(folder, 0), 0);
    parent_drop_steps() = saved;
    // preference.ini was missing, so its drop type (TAVIX) was written and is in force.
    EXPECT_EQ(read, (std::vector<std::string>{"0 /data/a.dat", "0 /data/b.dat"}));
}
