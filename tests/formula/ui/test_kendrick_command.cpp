/*
 * Tests the Kendrick command: the grouping settings read from the calling panel, the odd and even
 * record lists built from the peak panels, explicit m/z input, failure cleanup, the PETRO box and
 * attended or unattended messages. Each test starts from a reset program state with the display
 * hooks cleared and a fresh PARENT panel. make_list fills both the peak panels and
 * `spectrum.peaks` from the same m/z and heights, and it must run before KendrickCalculate reads
 * them. The results are checked through Odd_array and Even_array, keyed by peak index.
 */
#include "formula/ui/kendrick_command.h"

#include "app/wiring.h"
#include "datafiles/conversions.h"
#include "formula/formula_state.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/base/console.h"
#include "platform/base/memory_guard.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"
#include "shell/shell_state.h"

#include <gtest/gtest.h>

#include <map>

namespace {

class KendrickCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_peaks();
        connect_formula();
        // ANALYZE and CALIBRATE are registered only when no earlier suite has done so, so no
        // second copy is loaded.
        for (int number : {ANALYZE, CALIBRATE})
            if (registered_panel("dadereri.uir", number) <= 0)
                register_panel("dadereri.uir", number, load_panel(0, "dadereri.uir", number));
    }

    void SetUp() override
    {
        reset_program_state();
        console_clear();
        kendrick_display_hooks() = {};
        parent_panel = load_panel(0, "dadereri.uir", PARENT);
    }

    void TearDown() override
    {
        discard_peak_panels();
        discard_panel(parent_panel);
        // The hooks capture references to a test's locals, so they are cleared before those locals
        // go out of scope.
        kendrick_display_hooks() = {};
        reset_program_state();
    }

    // Peak panels holding these peaks of `spectrum` (positions under its calibration).
    void make_list(const std::vector<double>& mz, const std::vector<double>& heights)
    {
        std::vector<PeakValueRow> rows;
        spectrum.peaks.clear();
        for (size_t i = 0; i < mz.size(); ++i) {
            PeakValueRow r;
            // Row numbers start at 1, while `spectrum.peaks` is indexed from 0.
            r.number = int(i) + 1;
            // The position comes from the m/z under this spectrum's calibration, so the panel rows
            // and `spectrum.peaks` describe the same peak.
            r.position = SMass_toPt(mz[i], spectrum);
            r.height = heights[i];
            r.sn = 30;
            // With fwhm = m/z / 200000, the resolving power m/z / fwhm is 200000, which is checked
            // below.
            r.fwhm = mz[i] / 200000.0;
            r.number_label = std::to_string(r.number);
            r.visible = "row " + std::to_string(r.number);
            rows.push_back(r);
            PeakRecord p;
            p.mz = mz[i];
            p.height = heights[i];
            p.fwhm = r.fwhm;
            spectrum.peaks.push_back(p);
        }
        spectrum.peak_count = int(mz.size());
        ASSERT_TRUE(load_peak_panels());
        fill_peak_panels(peak_values_panel, peaklist2_panel, rows);
    }

    // Odd and even records merged by peak_index; a later duplicate index would overwrite an
    // earlier one.
    std::map<int, const KendrickRecord*> records() const
    {
        std::map<int, const KendrickRecord*> out;
        for (const std::vector<KendrickRecord>* a : {&Odd_array, &Even_array})
            for (const KendrickRecord& r : *a)
                out[r.peak_index] = &r;
        return out;
    }

    ScanParams spectrum = [] {
        ScanParams s;
        s.domain = domain_frequency_mz;
        s.points = 1 << 20;
        return s;
    }();
};

TEST_F(KendrickCommand, GroupingSettingsComeFromTheCallingPanel)
{
    make_list({401.2}, {10});
    set_ctrl_val(peaklist2_panel, PEAKLIST2_KENFIT, 2.5);
    set_ctrl_val(peaklist2_panel, PEAKLIST2_ABUNHI, 30.0);
    set_ctrl_val(peaklist2_panel, PEAKLIST2_ABUNLO, 20.0);
    const int calibrate = registered_panel("dadereri.uir", CALIBRATE);
    set_ctrl_val(calibrate, CALIBRATE_KENFIT, 0.7);
    set_ctrl_val(calibrate, CALIBRATE_ABUNHI, 80.0);
    set_ctrl_val(calibrate, CALIBRATE_ABUNLO, 60.0);
    struct Case {
        int panel;
        KendrickGrouping expected;
    };
    // The panels' abundance percentages come back as fractions: 30 and 20 give 0.3 and 0.2. Any
    // other panel, and 0, get the defaults 1.0, 0.5 and 0.5.
    const Case cases[] = {
        {peaklist2_panel, {2.5, 0.3, 0.2}},
        {calibrate, {0.7, 0.8, 0.6}},
        {peak_values_panel, {1.0, 0.5, 0.5}},
        {0, {1.0, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        const KendrickGrouping g = kendrick_grouping_for_panel(c.panel);
        EXPECT_DOUBLE_EQ(g.ppm, c.expected.ppm) << c.panel;
        EXPECT_DOUBLE_EQ(g.abund_high, c.expected.abund_high) << c.panel;
        EXPECT_DOUBLE_EQ(g.abund_low, c.expected.abund_low) << c.panel;
    }
}

TEST_F(KendrickCommand, BuildsTheProgramListsFromThePeakPanels)
{
    const double ch2 = 14.01565006;
    // The three peaks one CH2 apart form a single even series of three; 500.2585 is the one odd
    // record, with KMD 300.
    make_list({401.2, 401.2 + ch2, 401.2 + 2 * ch2, 500.2585}, {40, 80, 60, 20});
    active_panel = 0;
    panels[0].y_max = 160;
    int prepared = 0, shown = -1;
    kendrick_display_hooks().prepare = [&] { ++prepared; };
    kendrick_display_hooks().fill = [&](int show) { shown = show; };
    // The box is read on every call.
    for (int box : {1, 0}) {
        set_ctrl_val(parent_panel, PARENT_PETRO, box);
        ASSERT_EQ(KendrickCalculate(4, &spectrum, 1, peaklist2_panel), 0);
        EXPECT_EQ(petro_mode, box);
    }
    EXPECT_EQ(prepared, 2);
    // The last call passed show = 1, and the prepare hook ran once per call.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Odd_count, 1);
    EXPECT_EQ(Even_count, 3);
    EXPECT_EQ(Even_series_count, 1);
    auto r = records();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_NEAR(r[3]->mz, 500.2585, 1e-6);
    EXPECT_EQ(r[3]->kmd, 300);
    // Abundances against the current spectrum's largest intensity.
    EXPECT_DOUBLE_EQ(r[1]->rel_abundance, 50.0);
    EXPECT_NEAR(r[0]->resolving_power, 200000.0, 1e-3);

    // Without a current spectrum the batches' reference holds; unset, the largest height.
    active_panel = -1;
    default_max = 400;
    // With default_max 400, height 80 gives 20 percent. With default_max -1, the largest height,
    // 80, gives 100 percent.
    ASSERT_EQ(KendrickCalculate(4, &spectrum, 0, 0), 0);
    EXPECT_DOUBLE_EQ(records()[1]->rel_abundance, 20.0);
    default_max = -1;
    ASSERT_EQ(KendrickCalculate(4, &spectrum, 0, 0), 0);
    EXPECT_DOUBLE_EQ(records()[1]->rel_abundance, 100.0);
    EXPECT_EQ(shown, 0);
}

TEST_F(KendrickCommand, ExplicitMzListTakesItsRecordsMz)
{
    make_list({401.2, 500.2585}, {10, 20});
    ScanParams own = spectrum;
    own.domain = domain_explicit_mz;
    // In the explicit-m/z domain the record's own m/z is used rather than one converted from its
    // position.
    own.peaks[0].mz = 402.5;  // the positions say 401.2; a list on its own axis says otherwise
    ASSERT_EQ(KendrickCalculate(2, &own, 0, 0), 0);
    EXPECT_DOUBLE_EQ(records()[0]->mz, 402.5);
    EXPECT_DOUBLE_EQ(records()[1]->mz, 500.2585);
}

TEST_F(KendrickCommand, FailureEndsTheWaitCursor)
{
    make_list({401.2, 500.2585}, {10, 20});
    // Every allocation throws, so the command must return -1, hide the wait cursor and leave both
    // lists empty.
    set_allocation_test_hook([](std::size_t) { throw std::bad_alloc(); });
    EXPECT_EQ(KendrickCalculate(2, &spectrum, 1, 0), -1);
    set_allocation_test_hook(nullptr);
    EXPECT_FALSE(wait_cursor_shown());
    EXPECT_EQ(Odd_count + Even_count, 0);
}

TEST_F(KendrickCommand, PetroBoxShowsItsText)
{
    display_panel(parent_panel);
    int visible = -1;
    get_ctrl_attr(parent_panel, PARENT_PTEXT, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 0);
    // Each click toggles PTEXT between visible and hidden.
    ui_test_click(parent_panel, PARENT_PETRO);
    get_ctrl_attr(parent_panel, PARENT_PTEXT, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 1);
    ui_test_click(parent_panel, PARENT_PETRO);
    get_ctrl_attr(parent_panel, PARENT_PTEXT, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 0);
}

TEST_F(KendrickCommand, UnattendedMessagesPrintAndQuestionsTakeTheNamedAnswer)
{
    PopupResponder popups;
    // The attended question takes the scripted answer 1, and both calls raise popups.
    popups.confirm(1);
    // Attended: the popups.
    program_reporter().message("Formula", "No peaks");
    EXPECT_EQ(program_reporter().question("Formula", "Go on?"), 1);
    EXPECT_EQ(popups.log().size(), 2u);
    popups.clear_log();

    // Unattended, messages and questions become "title: text" console lines. A question returns
    // its given default answer, or 0 when none is given.
    remote_job_running = 1;
    program_reporter().message("Formula", "No peaks");
    EXPECT_EQ(program_reporter().question("Formula", "Go on?", 1), 1);
    EXPECT_EQ(program_reporter().question("Formula", "Overwrite?"), 0);
    EXPECT_TRUE(popups.log().empty()) << popups.last().title;
    EXPECT_EQ(console_lines(), (std::vector<std::string>{"Formula: No peaks", "Formula: Go on?",
                                                         "Formula: Overwrite?"}));
}

}  // namespace
