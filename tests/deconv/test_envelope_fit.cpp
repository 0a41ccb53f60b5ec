#include "averagine_fixture.h"
#include "deconv/deconv_state.h"
#include "deconv/envelope_fit.h"
#include "isotope_reference.h"
#include "program_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Every row the same envelope (fractions of 1).
AveragineTable constant_table(const std::vector<double>& values)
{
    AveragineTable t;
    for (auto& row : t.row)
        std::copy(values.begin(), values.end(), row.begin());
    return t;
}

// Row r: 100 % and (10 + r/2) %, so the second value tells which rows were mixed and how.
AveragineTable row_marked_table()
{
    AveragineTable t;
    for (int r = 0; r < kAveragineRows; ++r) {
        t.row[static_cast<std::size_t>(r)][0] = 1.0;
        t.row[static_cast<std::size_t>(r)][1] = (10 + 0.5 * r) / 100;
    }
    return t;
}

std::vector<double> envelope_of(double mz, int z, const AveragineTable& t,
                                const EnvelopeOptions& o = {}, double trap_voltage = 1.0)
{
    std::vector<double> env(kEnvelopeSlots, 7.0);
    distrib_calculation(mz, z, env.data(), envelope_isotope_count, t, o, trap_voltage);
    return env;
}

TEST(Envelope, NeutralMassPicksAndMixesTheRows)
{
    const AveragineTable t = row_marked_table();
    const struct {
        double mass;
        double second;  // the second value: 0.10 + 0.005 f, f = mass / 500 - 1 within 0 .. 149
    } cases[] = {
        {300.0, 0.10},                        // below 500 Da: row 0 alone
        {500.0, 0.10},    {10250.0, 0.1975},  // rows 19 and 20 at equal weights
        {75000.0, 0.845},                     // row 149 alone
        {90000.0, 0.845},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mass);
        const std::vector<double> env = envelope_of(c.mass / 2 + kThrashProton, 2, t);
        EXPECT_DOUBLE_EQ(env[0], 1.0);
        EXPECT_NEAR(env[1], c.second, 1e-12);
        EXPECT_EQ(env[2], kEnvelopeEnd);
    }
    // Negative ions (a negative trap voltage) add the protons.
    const double pos = envelope_of(1000.0, 10, t, {}, 1.0)[1];
    const double neg = envelope_of(1000.0, 10, t, {}, -1.0)[1];
    EXPECT_NEAR(pos, 0.10 + 0.005 * ((10000 - 10 * kThrashProton) / 500 - 1), 1e-12);
    EXPECT_NEAR(neg, 0.10 + 0.005 * ((10000 + 10 * kThrashProton) / 500 - 1), 1e-12);
}

TEST(Envelope, ExtentKindsAndMixture)
{
    const struct {
        const char* what;
        std::vector<double> row;
        std::vector<double> expected;  // the slots up to and including the marker
        int most_abundant;
    } cases[] = {
        {"ends at the first value not above 1 % of the largest before it",
         {0.1, 1.0, 0.5, 0.01, 0.3},
         {0.1, 1.0, 0.5, -1},
         1},
        {"leading zeros stay in front", {0, 0, 1.0, 0.5}, {0, 0, 1.0, 0.5, -1}, 2},
        {"no positive value is empty", {}, {-1}, 0},
        {"first of equal maxima", {0.5, 1.0, 1.0}, {0.5, 1.0, 1.0, -1}, 1},
        {"at most 99 values", std::vector<double>(100, 0.5),
         [] {
             std::vector<double> v(99, 0.5);
             v.push_back(-1);
             return v;
         }(),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const AveragineTable t = constant_table(c.row);
        const std::vector<double> env = envelope_of(2000.0, 2, t);
        for (std::size_t j = 0; j < env.size(); ++j)
            EXPECT_EQ(env[j], j < c.expected.size() ? c.expected[j] : 0.0) << j;
        double scratch[kEnvelopeSlots];
        EXPECT_EQ(distrib_calculation(2000.0, 2, scratch, envelope_isotope_count, t, {}, 1.0),
                  static_cast<double>(c.expected.size() - 1));
        EXPECT_EQ(distrib_calculation(2000.0, 2, scratch, envelope_most_abundant, t, {}, 1.0),
                  c.most_abundant);
        EXPECT_EQ(distrib_calculation(2000.0, 2, scratch, 0, t, {}, 1.0), 0.0);
    }

    // The mixture with OFFSET 0 scales by 1 + 1/RATIO; a RATIO of 0 or less leaves it out.
    const AveragineTable t = constant_table({0.4, 1.0, 0.6});
    EnvelopeOptions mix;
    mix.mixture = 1;
    mix.ratio = 4;
    std::vector<double> env = envelope_of(1000.0, 1, t, mix);
    EXPECT_DOUBLE_EQ(env[0], 0.5);
    EXPECT_DOUBLE_EQ(env[1], 1.25);
    EXPECT_DOUBLE_EQ(env[2], 0.75);
    for (double ratio : {0.0, -2.0}) {
        mix.ratio = ratio;
        env = envelope_of(1000.0, 1, t, mix);
        EXPECT_DOUBLE_EQ(env[1], 1.0);
    }
}

TEST(Envelope, BinomialClassesFollowTheirUnitsOnTheNeutralMass)
{
    // Class 1: 321.2916 Da units with 0.1509 heavy atoms at 1.1 %; class 2: 308.8006 Da, 0.1494.
    const struct {
        int cls;
        double unit, load;
    } classes[] = {{1, 321.2916, 0.1509}, {2, 308.8006, 0.1494}};
    for (const auto& c : classes) {
        SCOPED_TRACE(c.cls);
        const double mass = 20000.0;
        const int heavy = static_cast<int>(static_cast<int>(mass / c.unit) * c.load / 0.011);
        const std::vector<IsotopeNode> nodes = cdistrib(mass, c.cls, 0, 1, 0);
        ASSERT_GT(nodes.size(), 3u);
        EXPECT_DOUBLE_EQ(nodes[0].value, std::pow(0.9889, heavy));
        double largest = 0;
        for (std::size_t k = 1; k < nodes.size(); ++k) {
            EXPECT_EQ(nodes[k].index, static_cast<int>(k));
            EXPECT_NEAR(nodes[k].value,
                        nodes[k - 1].value * (heavy - static_cast<double>(k) + 1) * 0.011 /
                            (static_cast<double>(k) * 0.9889),
                        1e-15);
            largest = std::max(largest, nodes[k - 1].value);
            EXPECT_GE(nodes[k].value, 0.01 * largest);
        }
        // distrib_calculation hands the same envelope to its callers, from the neutral mass.
        EnvelopeOptions o;
        o.analyte = c.cls;
        const int z = 10;
        const std::vector<double> env =
            envelope_of((mass + z * kThrashProton) / z, z, AveragineTable{}, o);
        const std::vector<IsotopeNode> same = cdistrib(mass, c.cls, 0, 1, 0);
        for (std::size_t k = 0; k < same.size(); ++k)
            EXPECT_NEAR(env[k], same[k].value, 1e-12) << k;
    }
    // Any other class: one heavy atom.
    const std::vector<IsotopeNode> one = cdistrib(5000.0, 7, 0, 1, 0);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_DOUBLE_EQ(one[0].value, 0.9889);
    EXPECT_DOUBLE_EQ(one[1].value, 0.011);
    // The mixture's second series from slot DELTA_MASS, divided by RATIO.
    const std::vector<IsotopeNode> mixed = cdistrib(5000.0, 7, 1, 2.0, 3.0);
    ASSERT_EQ(mixed.size(), 5u);
    EXPECT_DOUBLE_EQ(mixed[3].value, 0.9889 / 2);
    EXPECT_DOUBLE_EQ(mixed[4].value, 0.011 / 2);
    EXPECT_EQ(mixed[2].value, 0.0);
}

TEST(Envelope, HugeBinomialMassesStopAt99Values)
{
    // 0.9889^N underflows to 0 and the 1 % rule never ends the list.
    for (int cls : {1, 2}) {
        const std::vector<IsotopeNode> nodes = cdistrib(2e6, cls, 1, 1.0, 5.0);
        EXPECT_LE(nodes.size(), 99u);
        EnvelopeOptions o;
        o.analyte = cls;
        double env[kEnvelopeSlots];
        const double count =
            distrib_calculation(2e6, 1, env, envelope_isotope_count, AveragineTable{}, o, 1.0);
        EXPECT_LE(count, 99);
        for (double v : env)
            EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(Reliability, TheLawOfEachCharge)
{
    const struct {
        double fom;
        int z;
        double rl, tolerance;
    } cases[] = {
        {3, 2, 0.0056, 0.00005},
        {10, 2, 0.789, 0.0005},
        {10, 1, 0.685, 0.0005},
        {15, 2, 0.974, 0.0005},  // Add to Peaklist's fixed FOM at charge 2
        {10, 20, std::exp(-6 * std::exp(-4.0)), 1e-12},
        {10, 0, std::exp(-6 * std::exp(-4.0)), 1e-12},
        {10, 12, std::exp(-18.901 * std::exp(-5.8)), 1e-12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "FOM " << c.fom << " charge " << c.z);
        EXPECT_NEAR(convert_FOM_to_RL(c.fom, c.z), c.rl, c.tolerance);
    }
    for (int z = 1; z <= 20; ++z) {
        SCOPED_TRACE(z);
        // The power laws give nothing at FOM 0.
        if (z == 1 || z == 3 || z == 4 || z == 6) {
            EXPECT_EQ(convert_FOM_to_RL(0, z), 0.0);
        }
        double previous = convert_FOM_to_RL(0, z);
        EXPECT_GE(previous, 0.0);
        for (int half = 1; half <= 80; ++half) {
            const double fom = 0.5 * half;
            const double rl = convert_FOM_to_RL(fom, z);
            EXPECT_GE(rl, previous);
            EXPECT_LE(rl, 1.0);
            previous = rl;
        }
    }
}

// ---- the FOM scan on IsoSpec clusters -----------------------------------------------------------

using Scan = EnvelopeFitResult;

Scan run_match(const ScanParams& s, double low, double high, int P, int z, int no_valley,
               const double* env, double noise_width, double threshold)
{
    Scan r = match({.baseline = 0.0,
                    .noise_width = noise_width,
                    .sn_threshold = threshold,
                    .z = z,
                    .low_mz = low,
                    .high_mz = high,
                    .slots = P,
                    .valley_terms = no_valley == 0,
                    .envelope = env},
                   s);
    EXPECT_EQ(r.fom.size(), static_cast<std::size_t>(P));
    EXPECT_EQ(r.scale.size(), static_cast<std::size_t>(P) + 1);
    EXPECT_EQ(r.placed.size(), static_cast<std::size_t>(P));
    for (std::size_t i = 0; i < r.fom.size(); ++i)
        EXPECT_TRUE(std::isfinite(r.fom[i])) << i;
    for (std::size_t i = 0; i < r.scale.size(); ++i)
        EXPECT_TRUE(std::isfinite(r.scale[i])) << i;
    return r;
}

class EnvelopeScan : public AveragineFixture {};

// Points a candidate step of the scan covers at m/z 1000 (0.002 m/z, about 1.9 points): the
// averagine spacing of 1.00235 is 0.001 short of the 13C spacing that rules light ions, so their
// best candidate may sit one step up.
constexpr long kPointsPerStep = 2;

// The one-region form: the bracket around the whole cluster, the fit range shifted down by the
// most abundant isotope, no valley or M-1 terms, S/N threshold 0.
TEST_F(EnvelopeScan, TheBestSlotIsTheMostAbundantPeak)
{
    for (int z : {1, 3, 10}) {
        SCOPED_TRACE(z);
        ScanParams s = isoref::empty_spectrum();
        const isoref::Cluster c =
            isoref::add_cluster(s, isoref::averagine_formula(1000.0 * z), z, 1000);
        double env[kEnvelopeSlots];
        const int count = static_cast<int>(
            distrib_calculation(c.mono_mz, z, env, envelope_isotope_count, *table, {}, 1.0));
        const double a_mz = c.mono_mz - 0.3 / z;
        const double b_mz = c.mono_mz + (count + 1.0) / z;
        auto abundant = [&](double mz) {
            return distrib_calculation(mz, z, env, envelope_most_abundant, *table, {}, 1.0);
        };
        const double start = a_mz - abundant(a_mz) / z;
        const double end = b_mz - abundant(b_mz) / z;
        const int P =
            static_cast<int>(One_mass_topt(a_mz, s)) - static_cast<int>(One_mass_topt(b_mz, s)) + 1;
        distrib_calculation(start, z, env, envelope_isotope_count, *table, {}, 1.0);
        // Peaks of 1000 over a noise width of 20: the tail of a light cluster is "weak", so an
        // envelope slid onto it is rejected.
        const Scan r = run_match(s, start, end, P, z, 1, env, 20.0, 0.0);
        const int k = r.best_slot();
        EXPECT_GT(r.best_fom(), 0);
        const long point = static_cast<long>(One_mass_topt(end, s) + k);
        EXPECT_NEAR(point, c.apex_point, z == 1 ? kPointsPerStep : 1);
        // The monoisotopic m/z of that slot's envelope: within one step.
        const double point_mz = One_pt_tomass(static_cast<double>(point), s);
        const double a = abundant(point_mz);
        EXPECT_NEAR(point_mz - a * 1.00235 / z, c.mono_mz, 0.002);
    }
}

// THRASH's form: the fit range below the apex, valley and M-1 terms on; the clean cluster is
// found at its most abundant point with a reliable fit.
TEST_F(EnvelopeScan, ThrashFitsCleanClustersReliably)
{
    for (int z : {1, 3, 10}) {
        SCOPED_TRACE(z);
        ScanParams s = isoref::empty_spectrum();
        const isoref::Cluster c =
            isoref::add_cluster(s, isoref::averagine_formula(1000.0 * z), z, 1000);
        const double peak = One_pt_tomass(static_cast<double>(c.apex_point), s);
        double env[kEnvelopeSlots];
        const int a = static_cast<int>(
            distrib_calculation(peak, z, env, envelope_most_abundant, *table, {}, 1.0));
        const double step = 1.00235 / z;
        const double low = a > 0 ? peak - 2 * a * step : peak - step;
        const double high = a > 0 ? peak : peak + step;
        const double win_low = a > 0 ? peak - a * step : low;
        const double win_high = a > 0 ? peak + a * step : high;
        const int P = static_cast<int>(One_mass_topt(win_low, s)) -
                      static_cast<int>(One_mass_topt(win_high, s)) + 1;
        distrib_calculation(low, z, env, envelope_isotope_count, *table, {}, 1.0);
        const Scan r = run_match(s, low, high, P, z, 0, env, 1.0, 10.0);
        const int k = r.best_slot();
        EXPECT_NEAR(static_cast<long>(One_mass_topt(high, s) + k), c.apex_point,
                    z == 1 ? kPointsPerStep : 1);
        EXPECT_GT(convert_FOM_to_RL(r.best_fom(), z), 0.9) << r.best_fom();
    }
}

TEST_F(EnvelopeScan, NoiseAloneScoresNothing)
{
    ScanParams s = isoref::empty_spectrum();
    std::mt19937 gen(7);
    std::normal_distribution<float> noise(100.0f, 4.0f);
    for (float& v : s.data)
        v = noise(gen);
    double env[kEnvelopeSlots];
    for (int z : {1, 3, 10}) {
        SCOPED_TRACE(z);
        distrib_calculation(999.0, z, env, envelope_isotope_count, *table, {}, 1.0);
        const int P = static_cast<int>(One_mass_topt(999.0, s)) -
                      static_cast<int>(One_mass_topt(1001.0, s)) + 1;
        // Baseline 100, noise width 4: the S/N threshold of 10 asks for 180.
        const Scan r = match({.baseline = 100.0,
                              .noise_width = 4.0,
                              .sn_threshold = 10.0,
                              .z = z,
                              .low_mz = 999.0,
                              .high_mz = 1001.0,
                              .slots = P,
                              .envelope = env},
                             s);
        EXPECT_EQ(r.best_fom(), 0.0);
    }
}

TEST_F(EnvelopeScan, ClustersBelowTheThresholdKeepFomZero)
{
    ScanParams s = isoref::empty_spectrum();
    const isoref::Cluster c = isoref::add_cluster(s, isoref::averagine_formula(3000.0), 3, 10);
    double env[kEnvelopeSlots];
    distrib_calculation(c.mono_mz, 3, env, envelope_isotope_count, *table, {}, 1.0);
    const double low = c.mono_mz - 0.2, high = c.mono_mz + 1.0;
    const int P =
        static_cast<int>(One_mass_topt(low, s)) - static_cast<int>(One_mass_topt(high, s)) + 1;
    // Peaks of 10 over a noise width of 1: S/N 5.
    EXPECT_EQ(run_match(s, low, high, P, 3, 0, env, 1.0, 6.0).best_fom(), 0.0);
    EXPECT_GT(run_match(s, low, high, P, 3, 0, env, 1.0, 4.0).best_fom(), 0.0);
}

// Positions whose first two isotopes are weak are rejected below 1500 Da only.
TEST_F(EnvelopeScan, WeakFirstIsotopesRejectOnlyLightIons)
{
    const AveragineTable t = constant_table({0.5, 1.0, 0.6});
    for (int z : {1, 2}) {
        SCOPED_TRACE(z);
        ScanParams s = isoref::empty_spectrum();
        const double mono = 1001.0;
        // Isotope 0 barely above the baseline (O / 2w = 0.5), isotopes 1 and 2 strong.
        const double heights[] = {1.0, 100.0, 60.0};
        for (int k = 0; k < 3; ++k) {
            const long c = static_cast<long>(One_mass_topt(mono + k * 1.00235 / z, s));
            for (long i = c - 3; i <= c + 3; ++i)
                s.data[static_cast<std::size_t>(i)] = static_cast<float>(heights[k]);
        }
        double env[kEnvelopeSlots];
        distrib_calculation(mono, z, env, envelope_isotope_count, t, {}, 1.0);
        // Only positions near the true monoisotopic m/z.
        const double low = mono - 0.0005, high = mono + 0.0005;
        const int P = static_cast<int>(One_mass_topt(low - 1.0, s)) -
                      static_cast<int>(One_mass_topt(high + 1.0, s)) + 1;
        const Scan r = run_match(s, low, high + 1.0, P, z, 1, env, 1.0, 0.0);
        if (z == 1)
            EXPECT_EQ(r.best_fom(), 0.0);  // 1000 Da
        else
            EXPECT_GT(r.best_fom(), 0.0);  // 2000 Da
    }
}

// A noise width of 0, an empty envelope, windows past the data's ends: no NaN, every slot
// scored.
TEST_F(EnvelopeScan, DegenerateInputsStayFinite)
{
    ScanParams s = isoref::empty_spectrum();
    const isoref::Cluster c = isoref::add_cluster(s, isoref::averagine_formula(3000.0), 3, 1000);
    double env[kEnvelopeSlots];
    distrib_calculation(c.mono_mz, 3, env, envelope_isotope_count, *table, {}, 1.0);
    const double low = c.mono_mz - 0.2, high = c.mono_mz + 1.0;
    const int P =
        static_cast<int>(One_mass_topt(low, s)) - static_cast<int>(One_mass_topt(high, s)) + 1;
    for (int no_valley : {0, 1}) {
        SCOPED_TRACE(no_valley);
        EXPECT_GT(run_match(s, low, high, P, 3, no_valley, env, 0.0, 3.0).best_fom(), 0.0);
        double empty[kEnvelopeSlots] = {kEnvelopeEnd};
        EXPECT_EQ(run_match(s, low, high, P, 3, no_valley, empty, 1.0, 0.0).best_fom(), 0.0);
        // m/z beyond the grid at both ends, and a slot count larger than the window.
        run_match(s, 5.0, 8.0, 50, 3, no_valley, env, 1.0, 0.0);
        run_match(s, 1e7, 1e7 + 2, 50, 3, no_valley, env, 1.0, 0.0);
        run_match(s, low, high, 3 * P, 3, no_valley, env, 1.0, 0.0);
        // Flat data at the baseline.
        ScanParams flat = isoref::empty_spectrum();
        EXPECT_EQ(run_match(flat, low, high, P, 3, no_valley, env, 0.0, 0.0).best_fom(), 0.0);
    }
}

// ---- scaling an envelope to the spectrum
// -----------------------------------------------------------

class EnvelopeScaling : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program_state();
        s = isoref::empty_spectrum();
    }
    void TearDown() override { reset_program_state(); }
    // A one-point peak of `height` at the point of `mz`.
    void spike(double mz, float height)
    {
        s.data[static_cast<std::size_t>(One_mass_topt(mz, s))] = height;
    }
    ScanParams s;
};

TEST_F(EnvelopeScaling, TheLowIsotopeCutAlwaysSubtractsTheProtons)
{
    // T = 1 and 0.05: with the cut of 1000 Da and more (0.1) the second isotope is left out and
    // the best factor is 1.05; without it (below 1000 Da) the fit needs 1.0.
    const AveragineTable t = constant_table({1.0, 0.05});
    const struct {
        double mono;
        double trap_voltage;
        double height;
    } cases[] = {
        {1000.5, 1.0, 100.0},   // 999.49 Da
        {1001.5, 1.0, 105.0},   // 1000.49 Da
        {1000.5, -1.0, 100.0},  // negative ions: still 999.49 Da here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mono << " " << c.trap_voltage);
        s.data.assign(s.data.size(), 0.0f);
        spike(c.mono, 100.0f);
        s.trap_voltage = c.trap_voltage;
        const EnvelopeDisplay d = calc_distrib(c.mono, 1, 0.0, 0, t, 1, {}, &s);
        EXPECT_EQ(d.count, 2);
        EXPECT_NEAR(fitted_envelope[0].height, c.height, 1e-9);
        EXPECT_NEAR(fitted_envelope[1].height, 0.05 * c.height, 1e-9);
        EXPECT_EQ(fitted_envelope[2].mz, 0.0);
    }
}

TEST_F(EnvelopeScaling, TargetsPlaceDrawAndFileThePeaks)
{
    const AveragineTable t = constant_table({0.6, 1.0, 0.5});
    spike(800.0, 50.0f);
    spike(800.0 + 1.00235 / 2, 100.0f);
    spike(800.0 + 2 * 1.00235 / 2, 60.0f);
    const struct {
        int target, show;
        double spacing;
        bool draw;
    } cases[] = {
        {0, 0, 1.00235, false}, {0, 1, 1.00235, true}, {1, 0, 1.0029, true}, {2, 1, 1.0029, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        s.envelope_target = c.target;
        const int before = thrash_count;
        const EnvelopeDisplay d = calc_distrib(800.0, 2, 10.0, 0, t, c.show, {}, &s);
        EXPECT_EQ(d.status, 0);
        EXPECT_EQ(d.target, c.target);
        EXPECT_EQ(d.draw, c.draw);
        EXPECT_EQ(d.count, 3);
        EXPECT_DOUBLE_EQ(d.trace_low_mz, 799.0);
        EXPECT_DOUBLE_EQ(d.trace_high_mz, 800.0 + 3 * 1.0029 / 2 + 1);
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(fitted_envelope[static_cast<std::size_t>(k)].mz,
                             800.0 + k * c.spacing / 2);
            EXPECT_GT(fitted_envelope[static_cast<std::size_t>(k)].height, 10.0);
        }
        if (c.target == 2) {
            // The first filing creates the store; the record gets the peaks and the count.
            ASSERT_EQ(thrash_results.size(), static_cast<std::size_t>(kThrashResultCapacity));
            EXPECT_EQ(thrash_count, before + 1);
            EXPECT_EQ(thrash_results[static_cast<std::size_t>(before)].envelope, fitted_envelope);
            EXPECT_EQ(thrash_results[static_cast<std::size_t>(before)].isotope_count, 3);
            EXPECT_EQ(s.envelope_target, 0);
        } else {
            EXPECT_EQ(thrash_count, before);
            EXPECT_EQ(s.envelope_target, c.target);
        }
    }
    // With a store, every target writes the isotope count into the next record.
    s.envelope_target = 0;
    thrash_results[1].isotope_count = 0;
    calc_distrib(800.0, 2, 10.0, 0, t, 0, {}, &s);
    EXPECT_EQ(thrash_results[1].isotope_count, 3);
    EXPECT_EQ(thrash_count, 1);
}

TEST_F(EnvelopeScaling, AFullStoreTakesNothing)
{
    const AveragineTable t = constant_table({1.0, 0.5});
    spike(900.0, 100.0f);
    create_thrash_results();
    thrash_count = kThrashResultCapacity;
    const ThrashResult untouched = thrash_results.back();
    for (int target : {0, 1, 2}) {
        SCOPED_TRACE(target);
        s.envelope_target = target;
        const EnvelopeDisplay d = calc_distrib(900.0, 1, 0.0, 0, t, 1, {}, &s);
        EXPECT_EQ(d.status, target == 2 ? -1 : 0);
        EXPECT_EQ(thrash_count, kThrashResultCapacity);
        EXPECT_EQ(thrash_results.back().envelope, untouched.envelope);
        EXPECT_EQ(thrash_results.back().isotope_count, untouched.isotope_count);
        EXPECT_EQ(s.envelope_target, target == 2 ? 0 : target);
    }
}

TEST_F(EnvelopeScaling, EmptyEnvelopesGiveNoPeaks)
{
    spike(900.0, 100.0f);
    s.envelope_target = 2;
    const EnvelopeDisplay d = calc_distrib(900.0, 1, 0.0, 0, AveragineTable{}, 1, {}, &s);
    EXPECT_EQ(d.count, 0);
    for (const EnvelopePoint& p : fitted_envelope) {
        EXPECT_EQ(p.mz, 0.0);
        EXPECT_EQ(p.height, 0.0);
    }
    EXPECT_EQ(thrash_count, 1);
    EXPECT_EQ(thrash_results[0].isotope_count, 0);
}

TEST_F(EnvelopeScaling, TheWorkingCopyIsReadOnRequest)
{
    const AveragineTable t = constant_table({1.0});
    spike(900.0, 100.0f);
    s.data2 = s.data;
    s.data2[static_cast<std::size_t>(One_mass_topt(900.0, s))] = 40.0f;
    calc_distrib(900.0, 1, 0.0, 1, t, 0, {}, &s);
    const double from_copy = fitted_envelope[0].height;
    calc_distrib(900.0, 1, 0.0, 0, t, 0, {}, &s);
    EXPECT_NEAR(fitted_envelope[0].height / from_copy, 2.5, 1e-9);
}

}  // namespace
