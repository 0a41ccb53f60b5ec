// The manual phasing panels on a pair phased by Go in offscreen windows: the knobs, digit fields
// and exponents re-phase the displayed spectrum; the cross cursor sets the pivot; the
// calculators, the Thermo file and the stored phase of a data file fill the fields.
#include "phasing_pair_fixture.h"

#include "datafiles/conversions.h"
#include "panels/dadereri.h"
#include "panels/plotting.h"
#include "platform/ui/graph.h"

#include <cmath>
#include <fstream>
#include <numbers>

namespace {

class ManualPhasePanel : public PhasingPair {
protected:
    // A pair phased by Go, ready for re-phasing.
    void phased_pair()
    {
        ASSERT_EQ(PhaseTAVIXSingle(write("run.dat", standard_chirp(1 << 12)), 1, 1, 1),
                  phasing_loaded);
        ASSERT_EQ(go(), phasing_done);
        // Shown so that the later clicks and typing in these tests reach a displayed panel.
        display_panel(mphase);
    }

    // Sends the value change and then the commit, in that order, as a user's drag and release
    // would, so the tests check the state after both events.
    void turn(int knob, double value)
    {
        set_ctrl_val(mphase, knob, value);
        ManualPhase_Callback(mphase, knob, EVENT_VAL_CHANGED, nullptr, 0, 0);
        ManualPhase_Callback(mphase, knob, EVENT_COMMIT, nullptr, 0, 0);
    }

    const std::vector<float>& data() const { return panels[phased_data].spectrum.data; }
    const std::vector<float>& slope() const { return panels[partner_data].spectrum.data; }

    // What the panel's settings give for point i, by the re-phasing itself.
    float expected(int i) const
    {
        // Recomputes the displayed point from the panel's current settings. The angle comes from
        // manual_phase_at for point i, and the stored real and imaginary parts are rotated by it.
        // The result is cast to float to match the displayed data.
        const ScanParams& sp = panels[phased_data].spectrum;
        const double phi =
            manual_phase_at(read_manual_phase_panel(mphase), i, sp.points, sp.bandwidth);
        return static_cast<float>(sp.real[std::size_t(i)] * std::cos(phi) -
                                  sp.imag[std::size_t(i)] * std::sin(phi));
    }
};

}  // namespace

TEST_F(ManualPhasePanel, KnobsRephaseTheDisplayedPair)
{
    // A failed ASSERT inside phased_pair returns only from the helper, so a load or Go failure is
    // recorded and the test runs on against an unphased pair.
    phased_pair();
    const int points = panels[phased_data].spectrum.points;
    PopupResponder popups;
    turn(MPHASE_ZERO, -1.234);
    // The last popup's text is printed only when a popup appeared, to show why the turn failed.
    EXPECT_TRUE(popups.log().empty()) << popups.last().text;
    EXPECT_FLOAT_EQ(data()[100], expected(100));
    EXPECT_EQ(panels[phased_data].spectrum.phase_zero, -1.234);
    // -1.234 rad is about -70.7 degrees; -71 shows the degrees are rounded to nearest, since
    // truncation would give -70.
    EXPECT_EQ(panels[phased_data].spectrum.zero_degrees, -71);
    // The digit fields follow the knob.
    EXPECT_EQ(ctrl_int(mphase, MPHASE_ZINTEGER), -1);
    EXPECT_EQ(ctrl_int(mphase, MPHASE_ZTENTHS), -2);
    EXPECT_EQ(ctrl_int(mphase, MPHASE_ZHUNDREDTHS), -3);
    EXPECT_EQ(ctrl_int(mphase, MPHASE_ZTHOUSANDTHS), -4);
    // The partner holds the local slope; the last two points the phase itself.
    const ScanParams& sp = panels[phased_data].spectrum;
    const ManualPhaseSettings s = read_manual_phase_panel(mphase);
    // Only the last point of the partner is checked against the phase angle from the same settings
    // the panel shows.
    EXPECT_FLOAT_EQ(slope()[points - 1],
                    static_cast<float>(manual_phase_at(s, points - 1, points, sp.bandwidth)));

    // A digit typed into a field moves the knob and re-phases.
    ui_test_type(mphase, MPHASE_ZINTEGER, "2");
    // Typing 2 replaces only the integer digit. The tenths, hundredths and thousandths keep -2, -3
    // and -4, so the knob becomes 2 + (-0.234) = 1.766.
    EXPECT_NEAR(ctrl_double(mphase, MPHASE_ZERO), 2 - 0.234, 1e-12);
    EXPECT_FLOAT_EQ(data()[100], expected(100));

    // First order with its exponent; the A field shows the second-order term with its own.
    set_ctrl_val(mphase, MPHASE_EXP, -3);
    // With the exponent at -3, the knob value 2.5 means 2.5 × 10^-3 = 0.0025 rad per point in the
    // stored first-order term.
    turn(MPHASE_FIRST, 2.5);
    EXPECT_DOUBLE_EQ(panels[phased_data].spectrum.phase_first, 0.0025);
    EXPECT_FLOAT_EQ(data()[300], expected(300));
}

TEST_F(ManualPhasePanel, SecondExponentWaitsForTheNextRephasing)
{
    phased_pair();
    turn(MPHASE_SECOND, 3.0);
    const std::vector<float> before = data();
    // Both events are fired for the exponent as well, so the test shows that even a committed
    // exponent change neither re-phases nor updates A.
    set_ctrl_val(mphase, MPHASE_EXP_2, -9);
    ManualPhase_Callback(mphase, MPHASE_EXP_2, EVENT_VAL_CHANGED, nullptr, 0, 0);
    ManualPhase_Callback(mphase, MPHASE_EXP_2, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(data(), before);
    EXPECT_EQ(ctrl_double(mphase, MPHASE_A), 3.0);
    // Only Recalculate combines the knob's 3.0 with exponent -9, which gives the 3e-9 stored and
    // shown in A.
    ui_test_click(mphase, MPHASE_RECAL);
    EXPECT_NE(data(), before);
    EXPECT_DOUBLE_EQ(ctrl_double(mphase, MPHASE_A), 3e-9);
    EXPECT_DOUBLE_EQ(panels[phased_data].spectrum.phase_second, 3e-9);
}

TEST_F(ManualPhasePanel, ForceFlipAndLimitOnThePair)
{
    phased_pair();
    turn(MPHASE_ZERO, 0.4);
    const std::vector<float> plain = data();
    set_ctrl_val(mphase, MPHASE_FLIP, 1);
    // Two recalculations in a row both give the negated plain data. The flip is applied once to
    // each fresh re-phasing and does not toggle against the previous result.
    for (int i = 0; i < 2; ++i) {
        ui_test_click(mphase, MPHASE_RECAL);
        EXPECT_EQ(data()[500], -plain[500]) << i;
    }
    set_ctrl_val(mphase, MPHASE_FLIP, 0);
    set_ctrl_val(mphase, MPHASE_LIMIT, 1);
    // The limit keeps points 100 to 199. The range is half-open, so index 200 is zeroed along with
    // everything else outside it.
    set_ctrl_val(mphase, MPHASE_PROCESS1, 100);
    set_ctrl_val(mphase, MPHASE_PROCESS2, 200);
    ui_test_click(mphase, MPHASE_RECAL);
    const int points = panels[phased_data].spectrum.points;
    for (int i = 0; i < points; ++i) {
        if (i >= 100 && i < 200)
            continue;
        ASSERT_EQ(data()[std::size_t(i)], 0.0f) << i;
        ASSERT_EQ(slope()[std::size_t(i)], 0.0f) << i;
    }
    // With flip off again and the zero order still 0.4, the kept points equal the plain
    // re-phasing.
    EXPECT_EQ(data()[150], plain[150]);
}

TEST_F(ManualPhasePanel, RecalculateWithoutPhasingShiftsTheCurrentEntry)
{
    phased_pair();
    // The no-phase recalculation works on the active entry, so the phased half is made active
    // first.
    set_active_entry(phased_data);
    const std::vector<float> before = data();
    set_ctrl_val(mphase, MPHASE_NOPHASE, 1);
    set_ctrl_val(mphase, MPHASE_BLSHIFT, 2.5);
    ui_test_click(mphase, MPHASE_RECAL);
    EXPECT_EQ(data(), before);  // "Shift data" off: a redraw only
    set_ctrl_val(mphase, MPHASE_SHIFT, 1);
    ui_test_click(mphase, MPHASE_RECAL);
    // With Shift data on, the baseline shift of 2.5 is added to every point, checked at an early
    // point and the last point.
    EXPECT_FLOAT_EQ(data()[10], before[10] + 2.5f);
    EXPECT_FLOAT_EQ(data().back(), before.back() + 2.5f);
}

TEST_F(ManualPhasePanel, WithoutHalvesTheUserIsToldAndNothingChanges)
{
    // The pair is only loaded and never run through Go, so there are no phased halves to work on.
    ASSERT_EQ(PhaseTAVIXSingle(write("run.dat", standard_chirp(1 << 11)), 1, 1, 1), phasing_loaded);
    const std::vector<float> before = data();
    PopupResponder popups;
    turn(MPHASE_ZERO, 1.0);
    // At least one warning is expected because turn sends two events and each may raise the
    // message.
    EXPECT_GE(popups.count("There is no phased spectrum to re-phase"), 1);
    EXPECT_EQ(data(), before);
    EXPECT_EQ(panels[phased_data].spectrum.phase_zero, 0.0);
    // Nothing open at all.
    Close_Active_Spectrum();
    set_active_entry(phased_data);
    Close_Active_Spectrum();
    popups.clear_log();
    ui_test_click(mphase, MPHASE_RECAL);
    EXPECT_EQ(popups.count("There is no phased spectrum to re-phase"), 1);
}

TEST_F(ManualPhasePanel, CrossCursorSetsThePivot)
{
    phased_pair();
    DataRecord& rec = panels[phased_data];
    plot_menu_item(phased_data, PLOTMENU_ATTRIBUTES_XAXIS_MZ);
    ASSERT_EQ(rec.axis_mode, AXIS_MASS);
    graph_set_cursor(rec.graph_panel, PLOTPANEL_GRAPH, 3, 500.7, 0);
    ui_test_click(mphase, MPHASE_GETLOCK);
    // In mass view, the pivot is the point for m/z 500.7, truncated toward zero. The same value
    // reaches the ZEROVAL field and GetCrossPosition.
    const int expected = static_cast<int>(std::trunc(One_mass_topt(500.7, rec.spectrum)));
    EXPECT_EQ(ctrl_int(mphase, MPHASE_ZEROVAL), expected);
    EXPECT_EQ(GetCrossPosition(rec), expected);
    // Point view: rounded; frequency view (kHz): through the frequency's point, rounded.
    rec.axis_mode = AXIS_POINT;
    graph_set_cursor(rec.graph_panel, PLOTPANEL_GRAPH, 3, 41.6, 0);
    // In point view the cursor value is rounded, so 41.6 gives 42, not the truncated 41.
    EXPECT_EQ(GetCrossPosition(rec), 42);
    rec.axis_mode = AXIS_FREQUENCY;
    graph_set_cursor(rec.graph_panel, PLOTPANEL_GRAPH, 3, 250.0, 0);
    // The frequency axis is in kHz, so a cursor at 250 is 250000 Hz before it is converted to a
    // point and rounded.
    const double hz = 250000.0;
    double point = 0;
    Freq_topt(&hz, &point, 1, rec.spectrum);
    EXPECT_EQ(GetCrossPosition(rec), static_cast<int>(std::lround(point)));
    rec.axis_mode = AXIS_TIME;
    // The time axis gives no pivot and yields 0.
    EXPECT_EQ(GetCrossPosition(rec), 0);
}

TEST_F(ManualPhasePanel, CalculatorsAndApply)
{
    phased_pair();
    set_ctrl_val(mphase, MPHASE_BANDWIDTH, 1000.0);
    set_ctrl_val(mphase, MPHASE_INITFREQ, 600.0);
    set_ctrl_val(mphase, MPHASE_FINALFREQ, 100.0);
    set_ctrl_val(mphase, MPHASE_SWEEP, 100.0);
    set_ctrl_val(mphase, MPHASE_DELAY, 2.0);
    ui_test_click(mphase, MPHASE_USESWEEP);
    // The excitation time is (final − initial) / sweep = (100 − 600) / 100 = -5.
    EXPECT_DOUBLE_EQ(ctrl_double(mphase, MPHASE_EXTIME), -5.0);
    EXPECT_DOUBLE_EQ(ctrl_double(mphase, MPHASE_ACALC), std::numbers::pi / 1e8);
    // Apply2 leaves C alone; Apply Solution sets all three and re-phases.
    set_ctrl_val(mphase, MPHASE_ZERO, 0.1);
    ui_test_click(mphase, MPHASE_APPLYPHASE2);
    EXPECT_DOUBLE_EQ(ctrl_double(mphase, MPHASE_ZERO), 0.1);
    // The knob holds the mantissa and the exponent its power of ten, so that it shows the term.
    EXPECT_NEAR(ctrl_double(mphase, MPHASE_FIRST) * std::pow(10.0, ctrl_int(mphase, MPHASE_EXP)),
                2 * std::numbers::pi * 0.002, 1e-15);
    EXPECT_EQ(ctrl_int(mphase, MPHASE_EXP), -2);
    ui_test_click(mphase, MPHASE_APPLYPHASE);
    // Apply Solution sets the zero order to -77 degrees in radians. The stored phase_zero and the
    // displayed data follow at once.
    EXPECT_NEAR(ctrl_double(mphase, MPHASE_ZERO), -77 * std::numbers::pi / 180, 1e-12);
    EXPECT_DOUBLE_EQ(panels[phased_data].spectrum.phase_zero, ctrl_double(mphase, MPHASE_ZERO));
    EXPECT_FLOAT_EQ(data()[700], expected(700));

    // A zero sweep rate is refused with a message and changes no field.
    PopupResponder popups;
    // A zero sweep rate would divide by zero in the time calculation. The refusal leaves the
    // earlier -5 in place.
    set_ctrl_val(mphase, MPHASE_SWEEP, 0.0);
    ui_test_click(mphase, MPHASE_USESWEEP);
    EXPECT_EQ(popups.count("must not be 0"), 1);
    EXPECT_DOUBLE_EQ(ctrl_double(mphase, MPHASE_EXTIME), -5.0);
}

TEST_F(ManualPhasePanel, ThermoFileFillsTheCompanionAndFillCopiesIt)
{
    phased_pair();
    const std::string params = (dir / "thermo.txt").string();
    {
        std::ofstream out(params, std::ios::binary);
        // The lines end in CRLF, and FTWFHIF has its value on the following line. The loader still
        // reads it as 25.
        out << "Method\r\nFTWFHIF = \r\n25\r\nFTWFLOF = 120.5\r\nFTDDelay = 0.75\r\n"
               "ftexwflength[ftcmodemsr] = 4.5\r\n";
    }
    // MODE starts at 1 so that the load can be seen to reset it to 0. That dims the sweep field
    // and enables the excitation time.
    set_ctrl_val(phaseman, PHASEMAN_MODE, 1);
    PopupResponder popups;
    popups.file(params);
    ui_test_click(phaseman, PHASEMAN_LOAD);
    EXPECT_EQ(popups.last().title, "Select File with Thermo Phase Parameters.");
    EXPECT_EQ(ctrl_double(phaseman, PHASEMAN_INITFREQ), 25.0);
    EXPECT_EQ(ctrl_double(phaseman, PHASEMAN_FINALFREQ), 120.5);
    EXPECT_EQ(ctrl_double(phaseman, PHASEMAN_DELAY), 0.75);
    EXPECT_EQ(ctrl_double(phaseman, PHASEMAN_EXTIME), 4.5);
    EXPECT_EQ(ctrl_int(phaseman, PHASEMAN_MODE), 0);
    // The bandwidth in kHz, as labelled.
    EXPECT_EQ(ctrl_double(phaseman, PHASEMAN_BANDWIDTH), 1000.0);
    int dimmed = 0;
    get_ctrl_attr(phaseman, PHASEMAN_SWEEP, ATTR_DIMMED, dimmed);
    EXPECT_EQ(dimmed, 1);
    get_ctrl_attr(phaseman, PHASEMAN_EXTIME, ATTR_DIMMED, dimmed);
    EXPECT_EQ(dimmed, 0);

    // Calculate from the excitation time: the sweep rate over the band's width.
    ui_test_click(phaseman, PHASEMAN_CALCULATE);
    // Sweep = (120.5 − 25) / 4.5 = 95.5 / 4.5 ≈ 21.22, the band width over the excitation time.
    EXPECT_NEAR(ctrl_double(phaseman, PHASEMAN_SWEEP), 95.5 / 4.5, 1e-9);
    EXPECT_NEAR(ctrl_double(phaseman, PHASEMAN_BCALC), 2 * std::numbers::pi * 0.75, 1e-12);

    // Fill copies the companion's fields, including the computed sweep and BCALC, into the manual
    // panel.
    ui_test_click(mphase, MPHASE_FILL);
    EXPECT_EQ(ctrl_double(mphase, MPHASE_INITFREQ), 25.0);
    EXPECT_EQ(ctrl_double(mphase, MPHASE_EXTIME), 4.5);
    EXPECT_NEAR(ctrl_double(mphase, MPHASE_SWEEP), 95.5 / 4.5, 1e-9);
    EXPECT_EQ(ctrl_double(mphase, MPHASE_BCALC), ctrl_double(phaseman, PHASEMAN_BCALC));
    EXPECT_EQ(ctrl_double(mphase, MPHASE_BANDWIDTH), 1000.0);

    // A cancelled dialog changes nothing.
    popups.file_cancel();
    set_ctrl_val(phaseman, PHASEMAN_INITFREQ, 1.0);
    ui_test_click(phaseman, PHASEMAN_LOAD);
    EXPECT_EQ(ctrl_double(phaseman, PHASEMAN_INITFREQ), 1.0);
}

TEST_F(ManualPhasePanel, IterateShowsTheBestConstantAndAppliesNothing)
{
    phased_pair();
    const SyntheticChirp c = standard_chirp(1 << 12);
    set_ctrl_val(phaseman, PHASEMAN_BANDWIDTH, 1000.0);
    set_ctrl_val(phaseman, PHASEMAN_INITFREQ, 100.0);
    set_ctrl_val(phaseman, PHASEMAN_FINALFREQ, 600.0);
    set_ctrl_val(phaseman, PHASEMAN_SWEEP, 100.0);
    set_ctrl_val(phaseman, PHASEMAN_DELAY, 2.0);
    set_ctrl_val(phaseman, PHASEMAN_DELAYF, 1);
    set_ctrl_val(phaseman, PHASEMAN_MODE, 0);
    const std::vector<float> before = data();
    PopupResponder popups;
    ui_test_click(phaseman, PHASEMAN_OPTIMIZE);
    EXPECT_TRUE(popups.log().empty()) << popups.last().text;
    // The optimised constant must land within 2 degrees of the chirp model's constant.
    EXPECT_NEAR(ctrl_double(phaseman, PHASEMAN_CCALC), c.model.constant,
                2.0 * std::numbers::pi / 180);
    // Iterate only reports its result: the displayed data stays as it was and the phased entry
    // stays active.
    EXPECT_EQ(data(), before);
    EXPECT_EQ(active_panel, phased_data);
}

TEST_F(ManualPhasePanel, StoredPhaseOfADataFileReachesThePanel)
{
    // The stored header carries the zero order, first order and pivot that the load copies into
    // the panel.
    const std::string path = write("stored.dat", standard_chirp(1 << 11),
                                   "Phased_Zero=0.8125\nPhased_First=0.0036\n"
                                   "Phased_Intercept=123\n");
    ASSERT_EQ(PhaseTAVIXSingle(path, 1, 1, 0), phasing_loaded);
    EXPECT_DOUBLE_EQ(ctrl_double(mphase, MPHASE_ZERO), 0.8125);
    // 0.8125 puts 8 in the tenths digit.
    EXPECT_EQ(ctrl_int(mphase, MPHASE_ZTENTHS), 8);
    EXPECT_NEAR(ctrl_double(mphase, MPHASE_FIRST) * std::pow(10.0, ctrl_int(mphase, MPHASE_EXP)),
                0.0036, 1e-15);
    // Phased_Intercept becomes the pivot point shown in ZEROVAL.
    EXPECT_EQ(ctrl_int(mphase, MPHASE_ZEROVAL), 123);
}

TEST_F(ManualPhasePanel, MenuAndManualRunShowThePanels)
{
    hide_panel(mphase);
    // The View menu's phase item shows the panel. Both the close button and the window's own close
    // hide it again.
    PhasePanelCallback(0, PARENTMENU_VIEW_PHASE, nullptr, parent);
    EXPECT_TRUE(shown(mphase));
    ui_test_click(mphase, MPHASE_CLOSE_B);
    EXPECT_FALSE(shown(mphase));
    display_panel(mphase);
    ui_test_close_panel(mphase);
    EXPECT_FALSE(shown(mphase));

    // The automatic run's manual branch opens MPHASE and PHASEMAN.
    ASSERT_EQ(PhaseTAVIXSingle(write("run.dat", standard_chirp(1 << 11)), 1, 1, 0), phasing_loaded);
    // With Manual set, the automatic run ends by showing both MPHASE and PHASEMAN instead of
    // finishing on its own.
    set_ctrl_val(phase, PHASE_MANUAL, 1);
    PopupResponder popups;
    ASSERT_EQ(go(), phasing_done);
    EXPECT_TRUE(shown(mphase));
    EXPECT_TRUE(shown(phaseman));
    ui_test_click(phaseman, PHASEMAN_CLOSE);
    EXPECT_FALSE(shown(phaseman));

    // Optimize goes to the peak phase optimisation through its hook.
    int optimised = 0;
    // The hook is replaced by a counter, so the click can be checked to call it once without
    // running the real optimisation. The manual panel is hidden on the way.
    manual_phase_hooks().optimize_from_manual_panel = [&] { ++optimised; };
    ui_test_click(mphase, MPHASE_OPTIMIZE);
    EXPECT_EQ(optimised, 1);
    EXPECT_FALSE(shown(mphase));
}
