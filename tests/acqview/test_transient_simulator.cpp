/*
 * Tests the transient simulator. generate_transient sums damped cosines, one per ion, and the fast
 * add_ion path is checked against add_ion_direct sample by sample. The refusal checks, damping
 * times and row filling are tested for their ranges and for draws that repeat from seed zero. The
 * file tests write a transient with write_simulated_transient and read it back with
 * Get_Tavix_Data. They expect the header from tavix_simulator_header followed by nothing but the
 * raw float samples.
 */
#include "acqview/resolution_test.h"
#include "acqview/transient_simulator.h"
#include "acqview_scratch.h"
#include "datafiles/tavix_reader.h"
#include "platform/base/popup_responder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Sets only the fields the tests vary. The drift terms c2 to c4 keep SimIon's own values unless a
// test sets them.
SimIon ion(double a, double tau, double f, double phase = 0)
{
    SimIon i;
    i.abundance = a;
    i.tau = tau;
    i.freq = f;
    i.phase = phase;
    return i;
}

SimSettings settings(int points, double bandwidth)
{
    SimSettings s;
    s.points = points;
    s.bandwidth = bandwidth;
    // coeff_a has many fractional digits, so a round trip through a file must keep every digit for
    // the exact comparisons to pass.
    s.coeff_a = 107494170.12345678;
    s.coeff_b = -1e8;
    return s;
}

// The largest difference of two transients relative to the largest value of the first.
double relative_difference(const std::vector<float>& a, const std::vector<float>& b)
{
    // Both maxima run over a's length. For example, a = {2, -4} and b = {2, -3.9} gives 0.1 / 4 =
    // 0.025.
    double big = 0;
    double diff = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        big = std::max(big, std::fabs(static_cast<double>(a[k])));
        diff = std::max(diff, std::fabs(static_cast<double>(a[k]) - b[k]));
    }
    return diff / big;
}

// Splits on CRLF. A final CRLF adds no empty last line; text after the last CRLF is kept as a
// line. For example, "A\r\n\r\nB" gives {"A", "", "B"}.
std::vector<std::string> crlf_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

}  // namespace

TEST(TransientSimulator, OneUndampedIonAtZeroFrequencyGivesOnes)
{
    // Frequency 0, phase 0 and τ = 1e300 make exp(-t/τ)·cos(0) equal to exactly 1.0 in float at
    // every sample.
    const SimTransient t = generate_transient(settings(5000, 1e6), {ion(1, 1e300, 0)});
    ASSERT_EQ(t.sum.size(), 5000u);
    EXPECT_TRUE(std::all_of(t.sum.begin(), t.sum.end(), [](float v) { return v == 1.0f; }));
    // Without scrambling, no reference copy is kept and no delay is drawn.
    EXPECT_TRUE(t.reference.empty());
    EXPECT_EQ(t.last_delay, 0);
}

// Every path of the fast generation (block starts, the tail that is no multiple of the lanes,
// a start delay, a phase, drift terms) against the formula computed sample by sample.
TEST(TransientSimulator, FastGenerationFollowsTheDirectFormula)
{
    struct Case {
        SimIon ion;
        double t0;
    };
    // c2 = 2000 is above one, so this ion uses the drift polynomial.
    SimIon drift = ion(0.7, 0.4, 151234.5, 0.3);
    drift.c2 = 2000;
    drift.c3 = -350;
    drift.c4 = 12;
    const Case cases[] = {
        {ion(1, 2.0, 123456.789), 0},
        {ion(2.5, 0.05, 412345.6, 0.25), 0},
        {ion(0.3, 1e9, 99999.9, -0.6), 3.7e-5},
        {ion(1, 0.2, 0, 0.125), 0},
        {drift, 1.5e-4},
    };
    // 12301 samples: three full blocks of 4096 plus a 13-sample tail.
    const std::size_t n = 3 * 4096 + 13;
    for (const Case& c : cases) {
        // Both buffers start at 0.25, so add_ion must add to the buffer rather than overwrite it.
        std::vector<float> fast(n, 0.25f), direct(n, 0.25f);
        add_ion(fast.data(), n, c.ion, 1.25e6, c.t0);
        add_ion_direct(direct.data(), n, c.ion, 1.25e6, c.t0);
        EXPECT_LT(relative_difference(direct, fast), 1e-6) << c.ion.freq;
    }
}

TEST(TransientSimulator, DriftTermsCountOnlyWhenOneIsAboveOne)
{
    const double bw = 1e6;
    const int n = 20000;
    SimIon plain = ion(1, 0.5, 200000, 0.1);
    SimIon small = plain;
    small.c2 = 0.5;
    // c2 = 0.5 is not above one, so the generated sums must be bit-identical to the plain ion's.
    small.c3 = -4;  // negative terms alone do not switch the polynomial on either
    EXPECT_FALSE(uses_drift_terms(small));
    EXPECT_EQ(generate_transient(settings(n, bw), {small}).sum,
              generate_transient(settings(n, bw), {plain}).sum);

    SimIon all = plain;
    all.c2 = 2;
    all.c3 = -3e3;
    all.c4 = 0.5;
    EXPECT_TRUE(uses_drift_terms(all));
    const std::vector<float> got = generate_transient(settings(n, bw), {all}).sum;
    for (int k : {0, 1, 4095, 4096, 12345, n - 1}) {
        // Samples are 1 / (2·bw) apart; for example, k = 4096 is at 0.002048 s. The points checked
        // straddle the 4095/4096 block boundary.
        const double t = k / (2 * bw);
        // The phase in cycles is c4·t⁴ + c3·t³ + c2·t² + f·t. The ion's phase of 0.1 is added in
        // cycles before multiplying by 2π.
        const double p = 0.5 * std::pow(t, 4) - 3e3 * std::pow(t, 3) + 2 * t * t + 200000 * t;
        const double want = std::exp(-t / 0.5) * std::cos(2 * std::numbers::pi * (p + 0.1));
        EXPECT_NEAR(got[static_cast<std::size_t>(k)], want, 2e-6) << k;
    }
}

TEST(TransientSimulator, ScrambleAveragesDelayedTransientsFromSeedZero)
{
    SimSettings s = settings(9000, 1e6);
    const std::vector<SimIon> ions = {ion(1, 0.3, 250000), ion(0.5, 0.1, 260000, 0.2)};
    const std::vector<float> plain = generate_transient(s, ions).sum;

    s.scramble = true;
    s.transients = 4;
    s.max_delay = 0;
    // With no delay, four passes averaged give the plain transient back within 1e-6, so the sum is
    // a mean, not a total.
    const SimTransient zero = generate_transient(s, ions);
    EXPECT_LT(relative_difference(plain, zero.sum), 1e-6);
    EXPECT_EQ(zero.reference, plain);
    EXPECT_EQ(zero.last_delay, 0);

    // With a delay every run draws the same delays, and the first pass's undelayed copy is kept.
    s.max_delay = 20e-6;
    // a also asks for the individual passes, 4 × 9000 samples. b must still draw the same delays.
    const SimTransient a = generate_transient(s, ions, true);
    const SimTransient b = generate_transient(s, ions);
    EXPECT_EQ(a.sum, b.sum);
    EXPECT_EQ(a.reference, plain);
    EXPECT_GT(a.last_delay, 0);
    EXPECT_LT(a.last_delay, 20e-6);
    EXPECT_EQ(a.passes.size(), 4u * 9000u);
    // The delays shift the passes against each other, so the average now differs from the plain
    // transient.
    EXPECT_GT(relative_difference(plain, a.sum), 1e-3);
}

TEST(TransientSimulator, RefusesWhatCannotMakeATransient)
{
    const std::vector<SimIon> one = {ion(1, 1, 1000)};
    struct Case {
        SimSettings s;
        std::vector<SimIon> ions;
        const char* what;
    };
    SimSettings scramble0 = settings(100, 1e6);
    scramble0.scramble = true;
    scramble0.transients = 0;
    // Refusals: a single point, a bandwidth of zero or below, τ of zero or below in any ion, and
    // scrambling with no transients.
    const Case refused[] = {
        {settings(1, 1e6), one, "one point"},
        {settings(100, 0), one, "no bandwidth"},
        {settings(100, -1), one, "negative bandwidth"},
        {settings(100, 1e6), {ion(1, 1, 10), ion(1, 0, 20)}, "tau 0"},
        {settings(100, 1e6), {ion(1, -2, 10)}, "negative tau"},
        {scramble0, one, "no transient"},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(simulation_refusal(c.s, c.ions).empty()) << c.what;
    // Two points is the smallest accepted count.
    EXPECT_EQ(simulation_refusal(settings(2, 1e6), one), "");
    // The damping fraction must lie in [0, 1); 1.0 and NaN are refused.
    for (double d : {-0.1, 1.0, 1.5, std::nan("")})
        EXPECT_FALSE(damping_fraction_refusal(d).empty()) << d;
    for (double d : {0.0, 0.5, 0.999})
        EXPECT_EQ(damping_fraction_refusal(d), "") << d;
}

TEST(TransientSimulator, DampingTimesLeaveTheirFractionAtTheEnd)
{
    const int n = 1 << 20;
    const double bw = 2e6;
    // T = n / (2·bw) = 1,048,576 / 4e6 ≈ 0.262 s.
    const double big_t = transient_length(n, bw);
    EXPECT_DOUBLE_EQ(big_t, n / 4e6);
    const DampingTimes d = damping_times(n, bw);
    // Each τ is chosen so that exp(-T/τ) leaves its fraction at the end, i.e. τ = -T /
    // ln(fraction).
    EXPECT_NEAR(std::exp(-big_t / d.tau99), 0.99, 1e-12);
    EXPECT_NEAR(std::exp(-big_t / d.tau50), 0.50, 1e-12);
    EXPECT_NEAR(std::exp(-big_t / d.tau25), 0.25, 1e-12);
    EXPECT_NEAR(std::exp(-big_t / d.tau10), 0.10, 1e-12);
}

TEST(TransientSimulator, FillSetsRowsFromTheDampingFractionAndSeedZero)
{
    const int n = 1 << 16;
    const double bw = 1e6;
    SimRandom rng;
    std::vector<SimIon> rows(2);
    rows[0].c3 = 7;  // kept
    // Grows two rows to three. Fields the fill does not draw, like c3, keep their values.
    fill_ion_rows(rows, 3, 0.5, 0, n, bw, rng);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].c3, 7);
    for (const SimIon& r : rows) {
        EXPECT_DOUBLE_EQ(r.tau, damping_time_for_fraction(0.5, n, bw));
        EXPECT_GE(r.freq, 10000);
        // Frequencies are drawn in [10000, bw/2.5), here [10000, 400000).
        EXPECT_LT(r.freq, bw / 2.5);
        EXPECT_GE(r.abundance, 0.25);
        EXPECT_LT(r.abundance, 1);
    }
    EXPECT_NE(rows[0].abundance, rows[1].abundance);
    std::vector<SimIon> again;
    fill_ion_rows(again, 3, 0.5, 0, n, bw, rng);
    // The same rng object gives the same draw again, so each fill restarts from seed zero.
    EXPECT_EQ(again[2].freq, rows[2].freq);

    fill_ion_rows(rows, 2, 0.5, -3, n, bw, rng);
    // An abundance argument of -3 is expected as 0.1, while 4 is taken as it stands.
    EXPECT_EQ(rows[0].abundance, 0.1);
    fill_ion_rows(rows, 2, 0.5, 4, n, bw, rng);
    EXPECT_EQ(rows[1].abundance, 4);

    // Random damping: one τ for all rows in [τ10, τ99); Fill2 draws the same and touches
    // nothing else.
    fill_ion_rows(rows, 3, 0, 4, n, bw, rng);
    const DampingTimes d = damping_times(n, bw);
    EXPECT_GE(rows[0].tau, d.tau10);
    EXPECT_LT(rows[0].tau, d.tau99);
    EXPECT_EQ(rows[2].tau, rows[0].tau);
    std::vector<SimIon> only(3, ion(9, 1, 55));
    // fill_ion_damping draws the same τ but leaves frequency and abundance alone.
    fill_ion_damping(only, 3, 0, n, bw, rng);
    EXPECT_EQ(only[1].tau, rows[0].tau);
    EXPECT_EQ(only[1].freq, 55);
    EXPECT_EQ(only[1].abundance, 9);
}

TEST(TransientSimulator, HeaderLinesInOrderWithFramingFrequencies)
{
    double fi = 0, ff = 0;
    // The frame runs 50 below the lowest frequency and 50 above the highest, whatever order the
    // ions come in.
    header_frequencies({ion(1, 1, 300000), ion(1, 1, 100000)}, fi, ff);
    EXPECT_EQ(fi, 99950);
    EXPECT_EQ(ff, 300050);
    const std::string h = tavix_simulator_header(4096, 1000000, 1.5e8, -1e8, fi, ff);
    ASSERT_GE(h.size(), 7u);
    // The header ends with "Data:" and its CRLF, directly before the samples.
    EXPECT_EQ(h.substr(h.size() - 7), "Data:\r\n");
    const std::vector<std::string> want = {"TAVIX Data File v3.0",
                                           "",
                                           "Phase Parameters:",
                                           "Optimized Sweep Rate:50",
                                           "Optimized Delay:0",
                                           "Optimized Constant:360",
                                           "Final Frequency:300050",
                                           "Initial Frequency:99950",
                                           "Initial Constant:0",
                                           "Detection BW:1000000",
                                           "Use Phase Delay F:0",
                                           "",
                                           "Data Parameters:",
                                           "Digitizer: NI_DIGITIZER",
                                           "Data Points: 4096",
                                           "Storage Type: float",
                                           "Collection Mode: NORMAL",
                                           "Bandwidth: 1000000",
                                           "Voltage Scale: 0.0000159963",
                                           "Detect Mode: 0",
                                           "Reference Frequency: 0.000000",
                                           "Calibration Type: 0",
                                           "Source Coeff0:150000000",
                                           "Source Coeff1:-100000000",
                                           "Source Coeff2:  0.000000",
                                           "Trap Voltage: 1.0000",
                                           "Data:"};
    EXPECT_EQ(crlf_lines(h), want);
}

class SimulatedFile : public AcqviewScratch {};

TEST_F(SimulatedFile, TheTavixReaderGivesEverythingBackBitForBit)
{
    PopupResponder popups;
    // A bandwidth and coeff_b with binary-exact fractions, which must come back unchanged.
    SimSettings s = settings(1 << 14, 1234567.25);
    s.coeff_b = -98765432.0625;
    const std::vector<SimIon> ions = {ion(1, 0.01, 111111.1, 0.2), ion(0.4, 0.003, 222222.2)};
    const std::vector<float> samples = generate_transient(s, ions).sum;
    const std::string file = path("sim.dat");
    SimWriteFailure why;
    ASSERT_EQ(write_simulated_transient(file, s, ions, samples, why), 0);

    ScanParams rec;
    ASSERT_EQ(Get_Tavix_Data(file, &rec), 0);
    EXPECT_EQ(rec.points, s.points);
    EXPECT_EQ(rec.bandwidth, s.bandwidth);
    EXPECT_EQ(rec.cal_a, s.coeff_a);
    EXPECT_EQ(rec.cal_b, s.coeff_b);
    EXPECT_EQ(rec.trap_voltage, 1.0);
    EXPECT_EQ(rec.domain, 0);
    ASSERT_EQ(rec.data.size(), samples.size());
    // Compares the raw bytes, so even one differing float fails the test.
    EXPECT_EQ(std::memcmp(rec.data.data(), samples.data(), samples.size() * sizeof(float)), 0);
    EXPECT_TRUE(popups.log().empty());

    // Nothing beyond the samples.
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file to check its length and header.
    std::stringstream all;
    all << in.rdbuf();
    const std::string h = tavix_simulator_header(s.points, s.bandwidth, s.coeff_a, s.coeff_b,
                                                 111111.1 - 50, 222222.2 + 50);
    // The file is exactly the header plus 4 bytes per sample.
    EXPECT_EQ(all.str().size(), h.size() + samples.size() * sizeof(float));
    EXPECT_EQ(all.str().substr(0, h.size()), h);
}

TEST_F(SimulatedFile, AFileThatCannotBeCreatedIsRefusedAndNothingIsLeft)
{
    const SimSettings s = settings(64, 1e6);
    SimWriteFailure why;
    // The folder "missing" is never created, so the file cannot be opened.
    const std::string file = path("missing/sim.dat");
    EXPECT_EQ(write_simulated_transient(file, s, {ion(1, 1, 10)}, std::vector<float>(64), why), -1);
    EXPECT_EQ(why.title, "File Invalid");
    EXPECT_EQ(why.text, "exiting");
    // The refusal leaves no partial file at that path.
    EXPECT_FALSE(std::filesystem::exists(file));
}
