/*
 * Tests the planning helpers of the resolution-test batch against fixed cases. The helpers covered
 * are the list of test masses, the refusal of settings, the order and names of the combinations,
 * the m/z, field and frequency law, and the filling of peak columns. The final-output test writes
 * a CSV file into a scratch folder and compares it byte for byte, CR LF line ends included. Every
 * other test calls pure functions.
 */
#include "acqview/resolution_test.h"
#include "acqview_scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

TEST(ResolutionPlan, TestMassesStopBeforeTheLastAndSwapAReversedRange)
{
    struct Case {
        int first, last, step;
        std::vector<int> want;
    };
    // A mass is listed only while mass plus step is still no more than last: 500 to 850 by 100
    // stops at 700 because 900 exceeds 850, and 500 to 550 gives none.
    const Case cases[] = {
        {500, 600, 100, {500}},
        {600, 500, 100, {500}},
        {500, 800, 100, {500, 600, 700}},
        {500, 850, 100, {500, 600, 700}},
        {500, 500, 10, {}},
        {500, 550, 100, {}},
        {500, 600, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ttb_test_masses(c.first, c.last, c.step), c.want)
            << c.first << " " << c.last << " " << c.step;
}

TEST(ResolutionPlan, RefusesAStepOfZeroAndATrapVoltageOfZero)
{
    TtbBatchSettings s;
    s.mass_step = 100;
    s.trap_voltage = 1;
    s.bandwidth = 1e6;
    // An empty refusal means the settings are accepted.
    EXPECT_EQ(ttb_batch_refusal(s), "");
    for (int step : {0, -5}) {
        TtbBatchSettings t = s;
        t.mass_step = step;
        EXPECT_NE(ttb_batch_refusal(t), "") << step;
    }
    TtbBatchSettings v = s;
    v.trap_voltage = 0;
    EXPECT_NE(ttb_batch_refusal(v), "");
    v.trap_voltage = -2;  // negative ions are fine
    EXPECT_EQ(ttb_batch_refusal(v), "");
}

TEST(ResolutionPlan, CombinationsRunInLoopOrderWithTheLongestTransientFirst)
{
    TtbBatchSettings s;
    s.magnets = {false, true, false, true};
    s.dampings = {true, false, false, false, false};
    s.modes = {true, true};
    s.points[0] = s.points[7] = true;
    s.spacings[2] = true;
    s.charges[1] = true;
    s.ratios = {true, false, false, true, false};
    const std::vector<TtbCombination> all = ttb_combinations(s);
    // 2 magnets, 1 damping, 2 modes, 2 point counts, 1 spacing, 1 charge and 2 ratios give 16
    // combinations. The ratio changes fastest, then the points, then the mode, then the magnet, so
    // the fastest-changing field sets the gaps between all[1], all[2], all[4] and all[8].
    ASSERT_EQ(all.size(), 2u * 1 * 2 * 2 * 1 * 1 * 2);
    EXPECT_EQ(ttb_combination_name(all[0]), "9T_damp90_Magnitude_32MP_space06_charge1_ratio01");
    EXPECT_EQ(ttb_combination_name(all[1]), "9T_damp90_Magnitude_32MP_space06_charge1_ratio05");
    EXPECT_EQ(ttb_combination_name(all[2]), "9T_damp90_Magnitude_256KP_space06_charge1_ratio01");
    EXPECT_EQ(ttb_combination_name(all[4]), "9T_damp90_Absorbance_32MP_space06_charge1_ratio01");
    EXPECT_EQ(ttb_combination_name(all[8]), "21T_damp90_Magnitude_32MP_space06_charge1_ratio01");
    // Points index 0 is the larger count, so the longest transient runs before index 7's.
    EXPECT_EQ(ttb_points(all[0]), 1 << 25);
    EXPECT_EQ(ttb_points(all[2]), 1 << 18);
    // Every name part, and ratio 0 and 1 as the laboratory names them.
    EXPECT_EQ(ttb_combination_name({3, 4, 1, 3, 4, 3, 1}),
              "21T_damp05_Absorbance_2MP_space18_charge3_ratio00");
    EXPECT_EQ(ttb_combination_name({0, 1, 0, 5, 1, 2, 2}),
              "7T_damp75_Magnitude_8MP_space02_charge2_ratio02");
    EXPECT_EQ(ttb_combination_name({2, 3, 0, 1, 3, 0, 4}),
              "15T_damp10_Magnitude_512KP_space12_charge0_ratio10");
    // With no ratio selected, no combination is formed.
    s.ratios = {};
    EXPECT_TRUE(ttb_combinations(s).empty());
}

TEST(ResolutionPlan, MassChargeFieldAndFrequencyFollowTheCalibrationLaw)
{
    // The m/z is mass plus charge times 1.007825032, divided by the charge: (1000 + 2.015650064) /
    // 2 = 501.007825032. A charge of 0 returns the mass unchanged.
    EXPECT_NEAR(ttb_mz(1000, 2), 501.007825032, 1e-9);
    EXPECT_EQ(ttb_mz(1000, 0), 1000);
    EXPECT_NEAR(ttb_mz(1000, 1), 1001.007825032, 1e-9);
    EXPECT_DOUBLE_EQ(ttb_coefficient_a(7), 7 / 6.512114795548e-8);
    for (double v : {1.0, 3.5, -2.0}) {
        const double a = ttb_coefficient_a(9.4);
        const double f = ttb_frequency(523.4, a, v);
        // ttb_frequency inverts m/z = a / f + kTtbCoeffB * v / f², checked for a positive, a
        // fractional and a negative trap voltage.
        EXPECT_NEAR(a / f + kTtbCoeffB * v / (f * f), 523.4, 1e-7) << v;  // 0.0002 ppm
    }
    // The data file is named by the mass with six decimals inside the given folder.
    EXPECT_EQ(ttb_data_path("/x/y", 500), "/x/y/500.000000.dat");
}

TEST(ResolutionPlan, PeakColumnsByPeakCount)
{
    PeakRecord p1;
    p1.mz = 500.0;
    p1.fwhm = 0.001;
    p1.height = 80;
    p1.position = 12345;
    PeakRecord p2 = p1;
    p2.mz = 500.01;
    p2.height = 40;
    p2.fwhm = 0.002;

    TtbResultRow two;
    ttb_fill_peak_columns(two, {p1, p2});
    EXPECT_EQ(two.mass1, 500.0);
    EXPECT_EQ(two.abun1, 80);
    // Resolving power is m/z over FWHM: 500 / 0.001 = 500000, and 500.01 / 0.002 = 250005.
    EXPECT_DOUBLE_EQ(two.rp1, 500000);  // m/z over width, not the point index
    EXPECT_EQ(two.mass2, 500.01);
    EXPECT_DOUBLE_EQ(two.rp2, 250005);
    EXPECT_EQ(two.exratio, 2);

    // With a single peak, the second peak's columns hold -1 and exratio holds 0.
    TtbResultRow one;
    ttb_fill_peak_columns(one, {p1});
    EXPECT_EQ(one.mass1, 500.0);
    EXPECT_EQ(one.mass2, -1);
    EXPECT_EQ(one.abun2, -1);
    EXPECT_EQ(one.rp2, -1);
    EXPECT_EQ(one.exratio, 0);

    // With no peak or with three peaks, every column holds -2.
    for (const std::vector<PeakRecord>& peaks :
         {std::vector<PeakRecord>{}, std::vector<PeakRecord>{p1, p2, p1}}) {
        TtbResultRow r;
        ttb_fill_peak_columns(r, peaks);
        for (double v : {r.mass1, r.abun1, r.rp1, r.mass2, r.abun2, r.rp2, r.exratio})
            EXPECT_EQ(v, -2) << peaks.size();
    }
}

class FinalOutput : public AcqviewScratch {};

TEST_F(FinalOutput, HeaderAndOneLinePerTestWithCrLf)
{
    TtbResultRow r;
    r.testmass = 501.007825032;
    r.spacing = 0.006;
    r.ratio = 2;
    r.magnet = 9.4;
    r.damping = 0.5;
    r.mode = 1;
    r.points = 262144;
    ttb_fill_peak_columns(r, {});
    // The row carries no peaks, so its peak columns print as -2 after the test fields.
    ASSERT_EQ(ttb_write_final_output(folder, {r}), 0);
    std::ifstream in(path("finaloutput.csv"), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "Testmass  Testspacing  Testratio  Magnet  Damping  Mode  Points  Mass1  "
                         "Abun1  RP1  Mass2  Abun2  RP2 Exratio\r\n"
                         "501.007825, 0.006000, 2.000000, 9.400000, 0.500000, 1, 262144, "
                         "-2.000000, -2.000000, -2.000000, -2.000000 , -2.000000, -2.000000, "
                         "-2.000000\r\n");
    // No test mass: the header alone.
    ASSERT_EQ(ttb_write_final_output(folder, {}), 0);
    std::ifstream again(path("finaloutput.csv"), std::ios::binary);
    std::stringstream header;
    header << again.rdbuf();
    const std::string text = header.str();
    // The header alone is exactly the text for an empty list, with a single line end.
    EXPECT_EQ(text, ttb_final_output_text({}));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    // A folder that was never created cannot take the file, and the call returns -1.
    EXPECT_EQ(ttb_write_final_output(path("missing"), {}), -1);
}
