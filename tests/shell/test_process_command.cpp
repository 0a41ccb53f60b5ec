/*
 * Tests process_command, the step between the Process command and the processing chain, with a
 * PopupResponder catching its messages and ProcessViewHooks recording which view callbacks fire.
 * Each case builds a transient with transient_of and sets process_settings and the record's source
 * kind, detection mode and reference frequency. It then checks the returned status and the order
 * of the view calls. Program state is reset before and after every test, so global settings do not
 * carry over between tests.
 */
#include "program_state.h"
#include "shell/process_menu.h"

#include "process/process_chain.h"

#include "platform/base/popup_responder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

// The Process command around the chain: which view follows, and what it refuses.

namespace {

// A real transient of n samples: a DC offset plus one cosine at a whole-cycle frequency.
ScanParams transient_of(int n, double offset, double cycles, double amplitude)
{
    ScanParams sp;
    sp.points = n;
    sp.data.resize(n);
    for (int j = 0; j < n; ++j)
        sp.data[j] = float(offset + amplitude * std::cos(2.0 * std::numbers::pi * cycles * j / n));
    return sp;
}

// popups_ lives as long as the test, so every popup raised by process_command is captured and the
// last one can be read back.
class ProcessCommand : public ::testing::Test {
protected:
    void SetUp() override { reset_program_state(); }
    void TearDown() override { reset_program_state(); }
    PopupResponder popups_;
};

}  // namespace

TEST_F(ProcessCommand, SwitchesToTheViewOfTheData)
{
    struct Case {
        int source;
        int mode;
        double ref;
        int transform;
        const char* views;
    };
    // With no reference frequency, quadrature data ends in the split view; a nonzero ref_freq of
    // 50000 sends the same data to zoom then mass, as for direct data. Without a transform only
    // the zoom view follows.
    const Case cases[] = {
        {source_tavix, detect_direct, 0, transform_fft, "zoom,mass"},
        {source_bruker, detect_direct, 0, transform_fft, "zoom,frequency"},
        {source_tavix, detect_quadrature, 0, transform_fft, "split"},
        {source_tavix, detect_quadrature, 50000, transform_fft, "zoom,mass"},
        {source_tavix, detect_direct, 0, transform_none, "zoom"},
    };
    for (auto c : cases) {
        std::string views;
        auto note = [&](const char* v) {
            // v is captured by value because note's parameter is gone once note returns, while
            // views is captured by reference. Each hook appends its name with a comma before it
            // unless it is first, so views records which views were called and in what order.
            return [&views, v] { views += views.empty() ? v : std::string(",") + v; };
        };
        ProcessViewHooks hooks{note("phase"), note("zoom"), note("mass"), note("frequency"),
                               note("split")};
        ScanParams sp = transient_of(1024, 1.0, 10, 1.0);
        sp.source_kind = c.source;
        sp.detect_mode = c.mode;
        sp.ref_freq = c.ref;
        // process_settings is global; every case sets transform_mode itself, so a value left by an
        // earlier case never decides a later one.
        process_settings.transform_mode = c.transform;
        ASSERT_EQ(process_command(&sp, false, hooks), process_done);
        EXPECT_EQ(views, c.views) << c.source << " " << c.mode << " " << c.transform;
    }
}

TEST_F(ProcessCommand, RefusalsAndPhasingMode)
{
    std::string views;
    ProcessViewHooks hooks;
    hooks.phasing = [&] { views += "phase"; };
    hooks.full_zoom = [&] { views += "zoom"; };

    EXPECT_EQ(process_command(nullptr, false, hooks), process_refused);
    EXPECT_EQ(popups_.last().text, "No Spectrum Chosen");

    ScanParams spectrum;
    spectrum.domain = domain_frequency;
    // points keeps its default; the later comparison against 16384 copies of 1.0f shows that
    // length and proves the refused call left every sample as it was.
    spectrum.data.assign(spectrum.points, 1.0f);
    EXPECT_EQ(process_command(&spectrum, false, hooks), process_refused);
    EXPECT_EQ(popups_.last().title, "Operator Error");
    EXPECT_EQ(popups_.last().text, "Transform of Frequency Domain\n Spectrum Not Allowed");
    EXPECT_EQ(spectrum.data, std::vector<float>(16384, 1.0f));

    ScanParams sp = transient_of(64, 1.0, 3, 1.0);
    const std::vector<float> kept = sp.data;
    // The second argument set to true selects phasing mode: only the phasing hook fires and the
    // samples are unchanged, so no processing ran.
    EXPECT_EQ(process_command(&sp, true, hooks), process_done);
    EXPECT_EQ(views, "phase");
    EXPECT_EQ(sp.data, kept);
}
