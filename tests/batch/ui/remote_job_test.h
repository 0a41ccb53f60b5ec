// What the remote-job step tests share: the program wired offscreen, a scratch folder per test,
// the remote-job and phase-optimisation panels fresh from their resources (they keep their
// values between uses otherwise), a job site below the scratch folder, and every spectrum closed
// afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/wiring.h"
#include "batch/batch_state.h"
#include "batch/ui/remote_job.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "panels/plotting.h"
#include "phase/phase_state.h"
#include "phase/ui/phase_optimize_panel.h"
#include "platform/base/console.h"
#include "platform/ui/graph.h"
#include "platform/ui/image_save.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"

#include "../../shell/spectrum_windows.h"

// The leak checker of this toolchain misreads a thread-local block that the allocator puts 16
// bytes into a page, and crashes at exit. A job's picture makes the JPEG library's block on this
// thread where the peak search's workers have moved the allocator on, somewhere new every run;
// made at a suite's start instead, before any worker, it lands in the same place every run.
inline void place_jpeg_thread_block()
{
    const int plot = load_panel(0, "plotting.uir", PLOTPANEL);
    if (plot <= 0)
        return;
    const std::filesystem::path picture =
        std::filesystem::temp_directory_path() /
        ("tavix_jpeg_block_" + std::to_string(::getpid()) + ".jpg");
    save_ctrl_image(plot, PLOTPANEL_GRAPH, picture.string(), ImageFileFormat::jpeg, 80);
    discard_panel(plot);
    std::filesystem::remove(picture);
}

// The program wired offscreen, once for a suite, as the job runs drive it.
class WiredProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_program();
        place_jpeg_thread_block();
    }
};

class RemoteJobTest : public WiredProgramTest {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("tavix_" + std::string(t->test_suite_name()) + "_" + std::to_string(::getpid()) +
               "_" + t->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        reset_program_state();
        discard_pdravo_panel();
        if (phaseopt_panel > 0)
            discard_panel(phaseopt_panel);
        parent = load_panel(0, "dadereri.uir", PARENT);
        ASSERT_GT(parent, 0);
        parent_panel = parent;
        pd = pdravo_panel_handle();
        opt = phaseopt_panel_handle();
        ASSERT_GT(pd, 0);
        ASSERT_GT(opt, 0);
        console_clear();
    }

    void TearDown() override
    {
        close_all_spectra();
        phased_data = partner_data = -1;
        phasing_mode = 0;
        discard_pdravo_panel();
        if (phaseopt_panel > 0)
            discard_panel(phaseopt_panel);
        parent_panel = 0;
        discard_panel(parent);
        std::filesystem::remove_all(dir);
    }

    // A job site at dir/root with the one user "ana" and these job folders; the remote-job
    // panel is loaded afresh, as its user list comes from the site.
    void use_site(const std::vector<std::string>& folders)
    {
        for (const std::string& folder : folders)
            std::filesystem::create_directories(dir / "root" / folder / "ana");
        remote_job_site.root = (dir / "root").string();
        remote_job_site.users = {"ana"};
        discard_pdravo_panel();
        pd = pdravo_panel_handle();
        ASSERT_GT(pd, 0);
    }

    std::filesystem::path dir;
    int parent = 0;
    int pd = 0;   // PDRAVO
    int opt = 0;  // PHASEOPT
};
