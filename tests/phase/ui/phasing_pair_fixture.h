// Phasing pairs opened by the loaders into real (offscreen) graph windows from synthetic
// chirp-excited data files, with the phasing panels wired as the program wires them.
#pragma once

#include "../synthetic_chirp.h"
#include "app/wiring.h"
#include "datafiles/datafiles_state.h"
#include "panels/panel_resources.h"
#include "panels/phase.h"
#include "panels/plotting.h"
#include "phase/ui/manual_phase_panel.h"
#include "phase/ui/phase_panel.h"
#include "phase/ui/phasing_loaders.h"
#include "phasing_windows.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"
#include "scratch_test.h"
#include "shell/graph_windows.h"
#include "shell/main_menu.h"
#include "shell/spectrum_table.h"
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

class PhasingPair : public ScratchTest {
protected:
    // SetUpTestSuite runs once for the suite: the UI, panel resources and the shell and phase
    // wiring are set up before any test loads a panel.
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_shell();
        connect_phase();
    }

    PhasingPair() : ScratchTest("phase_ui") {}

    void SetUp() override
    {
        ScratchTest::SetUp();
        parent = load_panel(0, "plotting.uir", PLOTPANEL);
        ASSERT_GT(parent, 0);
        display_panel(parent);
        parent_panel = parent;
        // Each hook table is emptied before the handlers the tests rely on are set, so handlers
        // left by an earlier test never fire in this one.
        spectrum_table_hooks() = {};
        // recent_adds counts file-list updates; the lambda captures this fixture, which is why
        // TearDown empties the hook again.
        spectrum_table_hooks().update_file_list = [this](const std::string&) { ++recent_adds; };
        phase_panel_hooks() = {};
        phase_panel_hooks().show_manual_panels = show_manual_phasing_panels;
        manual_phase_hooks() = {};
        // The manual-phase setters go to the stored-phase functions for the test's length and are
        // set back to null in TearDown.
        datafiles_hooks().set_manual_phase_zero = set_stored_phase_zero;
        datafiles_hooks().set_manual_phase_first = set_stored_phase_first;
        datafiles_hooks().set_manual_phase_intercept = set_stored_phase_intercept;
        attach_phasing_partner();
        phasing_wait_scale = 0;
        // The panels keep their values between uses: start from the resource's every time.
        for (int* handle : {&phase_panel, &mphase_panel, &phaseman_panel})
            if (*handle > 0)
                discard_panel(*handle);
        // The handles are fetched after any old panels are discarded, so each test gets panels
        // with the resource's own values.
        phase = phase_panel_handle();
        mphase = mphase_panel_handle();
        phaseman = phaseman_panel_handle();
        ASSERT_GT(phase, 0);
        ASSERT_GT(mphase, 0);
        ASSERT_GT(phaseman, 0);
        // Console checks in a test then see only that test's output.
        console_clear();
    }

    void TearDown() override
    {
        // Spectra the test opened are closed first, while the hooks and the parent panel still
        // exist.
        close_phasing_spectra();
        datafiles_hooks().set_manual_phase_zero = nullptr;
        datafiles_hooks().set_manual_phase_first = nullptr;
        datafiles_hooks().set_manual_phase_intercept = nullptr;
        for (const int p : {phase, mphase, phaseman})
            hide_panel(p);
        discard_panel(parent);
        // The hook counts into this fixture, which is gone once the test ends.
        spectrum_table_hooks().update_file_list = {};
        ScratchTest::TearDown();
    }

    // A synthetic chirp file phased as Go phases it; `header` lines go before "Data:".
    std::string write(const std::string& name, SyntheticChirp c, const std::string& header = {})
    {
        // Every file carries the standard phasing's extra-point shift of 1 / bandwidth, whatever
        // shift the caller's chirp held; c is taken by value, so the caller's copy keeps its own.
        c.model.shift = 1.0 / c.bandwidth;
        std::string path = (dir / name).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        // A failed open still returns the path, so the caller gets the name of a file that was
        // never written; EXPECT_NE has already recorded the failure.
        if (!f)
            return path;
        std::fprintf(f,
                     "TAVIX Data File v4\nData Points: %d\nBandwidth: %.9g\nStorage Type: float\n",
                     c.points, c.bandwidth);
        // The layout is the fixed header, the caller's extra lines, the chirp script, then "Data:"
        // and the raw floats.
        std::fputs(header.c_str(), f);
        std::fputs(chirp_script(c).c_str(), f);
        std::fputs("Data:\n", f);
        const std::vector<float> x = chirp_transient(c);
        std::fwrite(x.data(), sizeof(float), x.size(), f);
        std::fclose(f);
        return path;
    }

    // Presses Go as a commit event on the phase panel and returns the callback's result.
    int go() { return PhasingCallback(phase, PHASE_GO, EVENT_COMMIT, nullptr, 0, 0); }

    bool shown(int panel) const
    {
        int v = 0;
        get_panel_attr(panel, ATTR_VISIBLE, v);
        return v != 0;
    }

    // Sums in_use over every record in panels.
    int open_entries() const
    {
        int n = 0;
        for (const DataRecord& r : panels)
            n += r.in_use;
        return n;
    }

    int parent = 0;
    int phase = 0;
    int mphase = 0;
    int phaseman = 0;
    int recent_adds = 0;
};
