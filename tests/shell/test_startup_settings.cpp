/*
 * Tests that initialize_settings applies the start-up defaults first, then any steps added with
 * add_initialize_step, then the keys of dadereri.ini in the given folder. It returns a
 * ReadIniResult that tells whether the file was found and whether start-up must quit. Each test
 * runs in a ScratchFolder fixture, whose folder and write helper place the file, while a
 * PopupResponder records every popup shown. The settings live in globals shared by all tests, so
 * seeded values show what start-up overwrote.
 */
#include "datafiles/datafiles_state.h"
#include "platform/base/popup_responder.h"
#include "platform/base/workers.h"
#include "process/process_chain.h"
#include "scratch_folder.h"
#include "shell/startup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

using StartupSettings = ScratchFolder;

TEST_F(StartupSettings, DefaultsThenDadereriThenTheReadersCopy)
{
    PopupResponder popups;
    // Non-default values are seeded so that each expectation below proves start-up overwrote them
    // rather than kept them.
    shell_settings = ShellSettings{};
    shell_settings.quick_zoom = 0;
    shell_settings.autocal_error_limit = 9;
    shell_settings.drop_type = DROP_BRUKER;
    process_settings.apodization = 0;
    process_settings.zero_fills = 4;
    process_settings.fft_timing = 0;
    silent_batch = 1;
    winzip_on = 0;
    temp_dir.clear();
    // Lines end in CRLF and only five keys are set, so every other value checked below comes from
    // the start-up defaults.
    write("dadereri.ini", "WINZIP=/usr/bin/unzip\r\nTEMP=" + folder +
                              "\r\nHIGHMASS=2500\r\nAUTOCALUNITS=0\r\nFFTSPEED=on\r\n");

    ReadIniResult r = initialize_settings(folder);
    EXPECT_TRUE(r.found);
    EXPECT_FALSE(r.quit_requested);
    EXPECT_TRUE(popups.log().empty());
    // Start-up values where the file says nothing, the file's where it does.
    EXPECT_EQ(shell_settings.quick_zoom, 1);
    EXPECT_EQ(shell_settings.autocal_error_limit, 1.0);
    EXPECT_EQ(shell_settings.drop_type, DROP_TAVIX);
    EXPECT_EQ(shell_settings.autocal_units, 0);
    EXPECT_EQ(shell_settings.highmass_setting, 2500);
    EXPECT_EQ(silent_batch, 0);
    EXPECT_EQ(process_settings.apodization, 3);
    EXPECT_EQ(process_settings.zero_fills, 1);
    EXPECT_EQ(process_settings.fft_timing, 1);
    // The WINZIP key turns winzip_on on. With no file, as in the next test, it stays 0.
    EXPECT_EQ(winzip_on, 1);
    EXPECT_EQ(winzip_path, "/usr/bin/unzip");
    EXPECT_EQ(temp_dir, folder);

    // Twice the reported cores, capped at 8, with a zero report taken as 1: 3 cores give 6, 6
    // cores give 8, and an unknown count gives 2.
    unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(thread_count, static_cast<int>(std::min(2u * cpus, 8u)));
}

TEST_F(StartupSettings, MissingDadereriKeepsTheDefaultsAndTempRefusalEndsStartUp)
{
    {
        PopupResponder popups;
        shell_settings = ShellSettings{};
        shell_settings.fft_timing = 1;
        // With no dadereri.ini the defaults stand, so the seeded fft_timing of 1 falls back to 0.
        ReadIniResult r = initialize_settings(folder);
        EXPECT_FALSE(r.found);
        EXPECT_EQ(popups.count("Unable to locate dadereri.ini."), 1);
        EXPECT_EQ(shell_settings.fft_timing, 0);
        EXPECT_EQ(winzip_on, 0);
    }
    {
        PopupResponder popups;
        // Answering 0 refuses to create the missing TEMP folder, which forces start-up to quit.
        popups.confirm(0);  // do not create the folder
        write("dadereri.ini", "TEMP=" + path("missing") + "\r\n");
        int asked_after = -1;
        // The callback runs before the question is asked, so the popup count it records shows that
        // nothing had been shown yet.
        ReadIniResult r = initialize_settings(
            folder, [&] { asked_after = static_cast<int>(popups.log().size()); });
        EXPECT_EQ(asked_after, 0);  // the title goes away before the question
        EXPECT_TRUE(r.quit_requested);
        EXPECT_EQ(r.quit_code, kQuitTempFolder);
        // The quit code maps to a non-zero exit status, so a refused TEMP folder ends the run as a
        // failure.
        EXPECT_NE(process_exit_status(r.quit_code), 0);
        EXPECT_EQ(popups.count("Error in dadereri.INI file"), 1);
    }
}

TEST_F(StartupSettings, AddedStepsRunAfterTheDefaultsAndBeforeTheFile)
{
    PopupResponder popups;
    // Static locals let a lambda with no captures record what it saw.
    static int seen_units = -1;
    static int runs = 0;
    add_initialize_step([] {
        seen_units = shell_settings.autocal_units;
        ++runs;
    });
    // Seeded to 7, so the step seeing 1 proves the defaults ran before it, and the final 0 proves
    // the file was read after it.
    shell_settings.autocal_units = 7;
    write("dadereri.ini", "AUTOCALUNITS=0\r\n");
    initialize_settings(folder);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(seen_units, 1);
    EXPECT_EQ(shell_settings.autocal_units, 0);
}

// Unpacked copies and staging files of a killed run are cleared from TEMP at start-up; a fresh
// one (another run may be using it) and the user's own files stay.
TEST_F(StartupSettings, StaleStagingFilesInTempAreRemovedAtStartUp)
{
    PopupResponder popups;
    shell_settings = ShellSettings{};
    make_folder(path("temp"));
    write("dadereri.ini", "TEMP=" + path("temp") + "\r\n");
    write("temp/.tavix-999999999-killedxx.part", std::string(1000, 'x'));
    write("temp/.tavix-999999998-freshxxx.part", "x");
    write("temp/run.dat", "a user's file");
    // Backdates two files by 30 hours. The fresh staging file keeps its current time, so age and
    // name decide what is removed.
    const auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() -
                                                        std::chrono::hours(30));
    struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path("temp/.tavix-999999999-killedxx.part").c_str(), times, 0),
              0);
    ASSERT_EQ(::utimensat(AT_FDCWD, path("temp/run.dat").c_str(), times, 0), 0);
    initialize_settings(folder);
    // The listing omits dot-prefixed names, since the fresh staging file still exists, so its
    // survival is checked on its own.
    EXPECT_EQ(list_files(path("temp"), "*"), std::vector<std::string>{"run.dat"});
    EXPECT_TRUE(file_exists(path("temp/.tavix-999999998-freshxxx.part")));
    EXPECT_FALSE(file_exists(path("temp/.tavix-999999999-killedxx.part")));
    // These globals outlive the test, so they are reset for the tests that follow.
    temp_dir.clear();
    winzip_on = 0;
}
