/*
 * Tests the batch auto-calibration in four groups. The first reads reference lists with comments,
 * sections and a 100-mass cap. The second matches refined peak m/z to references, holding the fast
 * search to the pair-by-pair literal match on small cases, on the benchmark spectrum and on
 * shuffled lists with ties. The third checks which rows get a refined m/z. The fourth runs whole
 * calibrations of Gaussian spectra placed under a known law and searched under a law put off it,
 * then checks the recovered A and B, the re-massed rows, the calibrant table and the cases that
 * must leave a file's law alone.
 */
#include "batch/batch_autocal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "autocal_bench_data.h"
#include "datafiles/conversions.h"

namespace {

// ---- reference lists ---------------------------------------------------------------------

class BatchReferenceListTest : public ::testing::Test {
protected:
    // The process id in the name keeps test programs that run at the same time from sharing one
    // file.
    void SetUp() override
    {
        path = (std::filesystem::temp_directory_path() /
                ("tavix_batchref_" + std::to_string(::getpid()) + ".ref"))
                   .string();
    }
    // Removing a file that does not exist just returns false, so tests that delete the file
    // themselves still tear down cleanly.
    void TearDown() override { std::filesystem::remove(path); }
    // Binary mode keeps the "\r\n" endings exactly as written.
    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string path;
};

TEST_F(BatchReferenceListTest, CommentsSectionsShortLinesAndZeroGiveNoValues)
{
    write("; masses of the ladder\r\n[Positive]\r\n12\r\n0.000\r\n");
    const BatchReferenceList list = read_batch_reference_list(path);
    // The file reads successfully (status 1) even though it yields no masses.
    EXPECT_EQ(list.status, 1);
    EXPECT_TRUE(list.masses.empty());
    EXPECT_FALSE(list.truncated);
}

TEST_F(BatchReferenceListTest, KeepsTheFirstHundredOfALongerList)
{
    // Masses 101.5 to 220.5, each followed by words the reader must ignore. Only the first 100,
    // ending at 200.5, are kept.
    std::string text = "; 120 masses\n";
    for (int i = 1; i <= 120; ++i)
        text += std::to_string(100 + i) + ".5 extra words\n";
    write(text);
    const BatchReferenceList list = read_batch_reference_list(path);
    ASSERT_EQ(list.masses.size(), 100u);
    EXPECT_TRUE(list.truncated);
    EXPECT_DOUBLE_EQ(list.masses.front(), 101.5);
    EXPECT_DOUBLE_EQ(list.masses.back(), 200.5);

    write("101.5\n102.5\n");
    EXPECT_FALSE(read_batch_reference_list(path).truncated);
    std::filesystem::remove(path);
    // Once the file is gone, the reader reports status -1.
    EXPECT_EQ(read_batch_reference_list(path).status, -1);
}

// ---- matching ----------------------------------------------------------------------------

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Turns the per-row flags into row indices, so a failing case prints which rows were checked.
std::vector<int> checked_rows(const std::vector<bool>& checked)
{
    std::vector<int> rows;
    for (size_t i = 0; i < checked.size(); ++i)
        if (checked[i])
            rows.push_back(static_cast<int>(i));
    return rows;
}

// The tolerance's second field picks the unit, as the cases show: 1 for ppm (500.0004 against
// 500.0 is 0.8 ppm) and 0 for m/z (200.9 lies 0.1 from 201.0). Each reference checks at most the
// one nearest row within the limit, and equal distances go to the lower row index. In the
// non-monotonic case, 100.06 takes row 3 (0.04 away) over row 1 (0.06), and 240.0 takes row 4 (10
// away).
TEST(BatchAutocalMatch, NearestEligibleRowWithinTheToleranceIsChecked)
{
    struct Case {
        const char* what;
        std::vector<double> refined;
        std::vector<double> references;
        AutocalTolerance tolerance;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {"0.8 ppm is inside 1 ppm", {500.0004}, {500.0}, {1.0, 1}, {0}},
        {"1.2 ppm is outside", {500.0006}, {500.0}, {1.0, 1}, {}},
        {"two references, one peak", {400.0, 500.0, 600.0}, {499.9999, 500.0001}, {1.0, 1}, {1}},
        {"the nearer of two", {500.0, 500.0003}, {500.0002}, {1.0, 1}, {1}},
        {"equal errors: the earlier row", {100.0, 101.0}, {100.5}, {1.0, 0}, {0}},
        {"equal errors, falling list", {101.0, 100.0}, {100.5}, {1.0, 0}, {0}},
        {"equal m/z: the earlier row", {99.0, 100.25, 100.25, 102.0}, {100.0}, {0.5, 0}, {1}},
        {"rows without part are passed over", {kNaN, 100.2, kNaN}, {100.0}, {0.5, 0}, {1}},
        {"a non-monotonic list",
         {300.0, 100.0, 200.0, 100.1, 250.0},
         {100.06, 240.0},
         {20.0, 0},
         {3, 4}},
        {"absolute limit", {200.0, 200.9}, {201.0}, {0.5, 0}, {1}},
        {"no reference", {200.0}, {}, {1.0, 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the fast and the literal match are checked against the same expected rows, so a
        // wrong expectation cannot let only one of them pass.
        EXPECT_EQ(checked_rows(autocal_match(c.references, c.refined, c.tolerance)), c.expected);
        EXPECT_EQ(checked_rows(autocal_match_literal(c.references, c.refined, c.tolerance)),
                  c.expected);
    }
}

// The binary search must check exactly what comparing every pair checks: on the benchmark's
// spectrum, and on lists rearranged to break its order and to make ties.
TEST(BatchAutocalMatch, BinarySearchEqualsTheLiteralMatch)
{
    // The default benchmark has 2^22 points.
    const AutocalBenchData d = autocal_bench_data();
    ASSERT_GT(d.items.size(), 3000u);
    ASSERT_EQ(d.references.size(), 100u);
    const std::vector<double> refined = autocal_refined_mz(d.spectrum, d.items);
    for (const AutocalTolerance t : {AutocalTolerance{1.0, 1}, AutocalTolerance{5.0, 1},
                                     AutocalTolerance{0.01, 0}, AutocalTolerance{2.0, 0}}) {
        const std::vector<bool> fast = autocal_match(d.references, refined, t);
        EXPECT_EQ(fast, autocal_match_literal(d.references, refined, t));
        // With a 1 ppm limit, at least 95 of the 100 references, each placed 0.3 ppm off a
        // generator peak, must find a row.
        if (t.limit == 1.0)
            EXPECT_GE(std::count(fast.begin(), fast.end(), true), 95);
    }

    // A fixed seed makes the shuffle and the ties the same on every run.
    std::mt19937 rng(7);
    std::vector<double> shuffled = refined;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    // Ties: copies of some rows, and rows exactly halfway around some references.
    for (int i = 0; i < 200; ++i)
        shuffled[rng() % shuffled.size()] = shuffled[rng() % shuffled.size()];
    std::vector<double> refs = d.references;
    // For i = 0, 2, …, 38, 20 rows become extra references. Each gets two new rows exactly 0.25
    // below and above it, so both lie at equal distance.
    for (size_t i = 0; i + 1 < 40; i += 2) {
        refs.push_back(shuffled[i]);
        shuffled.push_back(shuffled[i] + 0.25);
        shuffled.push_back(shuffled[i] - 0.25);
    }
    for (const AutocalTolerance t : {AutocalTolerance{3.0, 1}, AutocalTolerance{0.5, 0}}) {
        EXPECT_EQ(autocal_match(refs, shuffled, t), autocal_match_literal(refs, shuffled, t));
        std::vector<double> falling = shuffled;
        // The same values in falling order cover a search over a reversed list.
        std::sort(falling.begin(), falling.end(), [](double a, double b) { return a > b; });
        EXPECT_EQ(autocal_match(refs, falling, t), autocal_match_literal(refs, falling, t));
    }
}

TEST(BatchAutocalMatch, RefinedMassSkipsRowsThatCannotTakePart)
{
    ScanParams sp;
    sp.points = 8;
    sp.domain = domain_frequency;
    sp.data = {0, 1, 3, 1, 2, 2, 2, 5};
    std::vector<BatchListItem> items(5);
    items[0].position = 2.3;  // parabola at 2: opens downwards, vertex at 2
    items[1].position = 0.4;  // nearest point 0: its left neighbour is outside
    items[2].position = 7.0;  // its right neighbour is outside
    items[3].position = 5.2;  // flat: does not open downwards
    items[4].position = 2.1;
    items[4].sn = 2.0;
    // A row's position is rounded to its nearest point, and the parabola uses that point and its
    // two neighbours. Item 0: the values 1, 3, 1 give c1 = 0 and c2 = -2, so the vertex is at 2.0.
    std::vector<double> mz = autocal_refined_mz(sp, items);
    EXPECT_DOUBLE_EQ(mz[0], SPt_tomass(2.0, sp));
    EXPECT_TRUE(std::isnan(mz[1]));
    EXPECT_TRUE(std::isnan(mz[2]));
    EXPECT_TRUE(std::isnan(mz[3]));
    EXPECT_FALSE(std::isnan(mz[4]));
    // The extra arguments turn on an S/N limit of 3, which removes the rows whose sn is below it.
    mz = autocal_refined_mz(sp, items, true, 3.0f);
    EXPECT_TRUE(std::isnan(mz[4]));
    EXPECT_TRUE(std::isnan(mz[0]));  // S/N 0 is below 3 too
}

// ---- the calibration of one file -----------------------------------------------------------

constexpr double kTrueA = 47536770.867829;
constexpr double kTrueB = -3379711463.376564;
constexpr double kTrueV = 1.0;

// The 20 masses run from 300 to 1541.403 (k = 19), inside the search's 250–1600 window, and their
// spacing widens with k.
std::vector<double> round_trip_masses()
{
    std::vector<double> m;
    m.reserve(20);
    for (int k = 0; k < 20; ++k)
        m.push_back(300.0 + 63.0 * k + 0.123 * k * k);
    return m;
}

// A record of 2^21 points on the frequency grid under the true law, without data.
ScanParams true_law()
{
    ScanParams sp;
    sp.points = 1 << 21;
    sp.bandwidth = 200000.0;
    sp.domain = domain_frequency;
    sp.cal_a = kTrueA;
    sp.cal_b = kTrueB;
    sp.trap_voltage = kTrueV;
    return sp;
}

// Gaussian peaks of FWHM 8 points at the given point positions (no noise) under the true law.
ScanParams round_trip_spectrum(const std::vector<double>& positions)
{
    ScanParams sp = true_law();
    std::vector<double> y(static_cast<size_t>(sp.points), 0.0);
    // sigma = FWHM / (2 sqrt(2 ln 2)), about 3.40 points for an FWHM of 8.
    const double sigma = 8.0 / (2.0 * std::sqrt(2.0 * std::log(2.0)));
    for (size_t k = 0; k < positions.size(); ++k) {
        const double c = positions[k];
        // Each peak gets its own height, 1000 + 37k, so no two peaks are equally tall.
        const double height = 1000.0 + 37.0 * static_cast<double>(k);
        // Each peak is drawn from 40 points below to 40 points above the integer part of its
        // position, about 12 sigma each way. Positions must therefore lie at least 40 points
        // inside the record.
        for (int i = static_cast<int>(c) - 40; i <= static_cast<int>(c) + 40; ++i)
            y[static_cast<size_t>(i)] += height * std::exp(-0.5 * std::pow((i - c) / sigma, 2));
    }
    // The doubles are narrowed to the record's float samples.
    sp.data.assign(y.begin(), y.end());
    return sp;
}

std::vector<double> positions_of(const std::vector<double>& masses, const ScanParams& sp)
{
    std::vector<double> p(masses.size());
    // Converts the masses to point positions under sp's law.
    Mass_topt(masses.data(), p.data(), static_cast<int>(masses.size()), sp);
    return p;
}

struct RoundTrip {
    ScanParams spectrum;
    BatchSearchResult search;
};

// The spectrum searched in the auto-calibration mode after its law was put 0.2 ppm off.
RoundTrip searched(const std::vector<double>& positions)
{
    RoundTrip rt;
    rt.spectrum = round_trip_spectrum(positions);
    // A is put 2e-7 (0.2 ppm) off and B 1e-4 off, which the calibration must undo.
    rt.spectrum.cal_a = kTrueA * (1 + 2e-7);
    rt.spectrum.cal_b = kTrueB * (1 + 1e-4);
    BatchSearchSettings s;
    s.low_mz = 250;
    s.high_mz = 1600;
    s.peak_threshold = 50;
    s.noise_threshold = 20;
    s.autocal = true;
    rt.search = batch_find_peaks(rt.spectrum, s);
    // The search's records become the spectrum's peaks, because the re-massing check below reads
    // positions from them.
    rt.spectrum.peaks = rt.search.records;
    rt.spectrum.peak_count = rt.search.count;
    return rt;
}

TEST(BatchAutocalibration, RecoversTheLawOfASyntheticSpectrum)
{
    const std::vector<double> masses = round_trip_masses();
    RoundTrip rt = searched(positions_of(masses, true_law()));
    ASSERT_EQ(rt.search.count, 20);
    std::vector<BatchListItem> items = rt.search.items;
    const AutocalResult r =
        autocalibrate_batch_peaks(rt.spectrum, items, masses, {1.0, 1}, rt.search.max);
    ASSERT_EQ(r.status, AutocalStatus::calibrated) << r.reason;
    EXPECT_EQ(r.checked_count, 20);
    EXPECT_NEAR(r.a / kTrueA - 1, 0, 1e-6);
    EXPECT_NEAR(r.b / kTrueB - 1, 0, 1e-5);
    EXPECT_LT(r.rms, 0.05);
    EXPECT_EQ(rt.spectrum.cal_type, cal_two_term);
    EXPECT_EQ(rt.spectrum.cal_a, r.a);
    EXPECT_EQ(rt.spectrum.cal_b, r.b);
    ASSERT_EQ(r.table.size(), 20u);
    for (const CalibrantRow& row : r.table)
        EXPECT_LT(std::fabs(row.error_ppm), 0.05) << row.theoretical;

    // Every row re-massed from its frequency gives what the new law makes of its record's
    // point position (the lists run in the reverse record order).
    const size_t n = items.size();
    // Item i belongs with record n-1-i. Each m/z must agree with the new law's mass for that
    // record's position to within 1e-12 relative.
    for (size_t i = 0; i < n; ++i) {
        double law = 0;
        Pt_tomass(&rt.spectrum.peaks[n - 1 - i].position, &law, 1, rt.spectrum);
        EXPECT_NEAR(items[i].mz, law, law * 1e-12);
        EXPECT_NEAR(items[i].position, rt.spectrum.peaks[n - 1 - i].position, 1e-6);
    }
}

// Calibrants whose apex lies anywhere between two points, up to just short of the next one, are
// all matched and fitted: the parabola is taken around the nearest point, not on the rising side.
TEST(BatchAutocalibration, CalibrantsAtEveryFractionOfAPointAreUsed)
{
    std::vector<double> positions = positions_of(round_trip_masses(), true_law());
    // Peak k sits at a fraction of 0.05·k past its point, so the 20 peaks cover 0.00 to 0.95.
    for (size_t k = 0; k < positions.size(); ++k)
        positions[k] = std::floor(positions[k]) + 0.05 * static_cast<double>(k);  // 0.0 .. 0.95
    std::vector<double> masses(positions.size());
    // The masses come from the shifted positions under the true law, so each reference is exact
    // for its peak.
    Pt_tomass(positions.data(), masses.data(), static_cast<int>(positions.size()), true_law());
    RoundTrip rt = searched(positions);
    ASSERT_EQ(rt.search.count, 20);
    std::vector<BatchListItem> items = rt.search.items;

    // Each refined m/z sits on its peak under the record's (0.2 ppm off) law.
    const std::vector<double> refined = autocal_refined_mz(rt.spectrum, items);
    for (size_t i = 0; i < items.size(); ++i) {
        const double exact = SPt_tomass(items[i].position, rt.spectrum);
        ASSERT_FALSE(std::isnan(refined[i])) << "position " << items[i].position;
        EXPECT_LT(std::fabs(refined[i] / exact - 1) * 1e6, 0.02)
            << "position " << items[i].position;
    }

    const AutocalResult r =
        autocalibrate_batch_peaks(rt.spectrum, items, masses, {0.5, 1}, rt.search.max);
    ASSERT_EQ(r.status, AutocalStatus::calibrated) << r.reason;
    EXPECT_EQ(r.checked_count, 20);
    ASSERT_EQ(r.table.size(), 20u);
    for (const CalibrantRow& row : r.table)
        EXPECT_LT(std::fabs(row.error_ppm), 0.05) << row.theoretical;
    EXPECT_NEAR(r.a / kTrueA - 1, 0, 1e-6);
}

// A peak checked by the parabola at the nearest point whose own m/z (from its list position)
// lies outside the tolerance of that reference takes no part in the fit.
TEST(BatchAutocalibration, CheckedPeakWithoutAReferenceLeavesTheFitAlone)
{
    const std::vector<double> masses = round_trip_masses();
    std::vector<double> positions = positions_of(masses, true_law());
    // A 21st peak 0.3 points below a whole point.
    const double extra_position = std::floor((positions[4] + positions[5]) / 2) + 0.7;
    positions.push_back(extra_position);
    RoundTrip rt = searched(positions);
    ASSERT_EQ(rt.search.count, 21);

    std::vector<BatchListItem> items = rt.search.items;
    size_t j = 0;
    // The extra peak's row is found by its position, within half a point.
    while (j < items.size() && std::fabs(items[j].position - extra_position) > 0.5)
        ++j;
    ASSERT_LT(j, items.size());
    // Its list position a twentieth of a point off the apex that the matching refits (the same
    // nearest point): its own m/z then lies off the refined one.
    items[j].position += 0.05;
    items[j].mz = SPt_tomass(items[j].position, rt.spectrum);
    const std::vector<double> refined = autocal_refined_mz(rt.spectrum, items);
    const double shift = refined[j] - items[j].mz;
    ASSERT_NE(shift, 0.0);
    // The reference lies 0.999 ppm from the refined m/z, on the same side as the refit moved it.
    // So the refined value lies inside 1 ppm of it, while the row's own m/z lies further off by
    // the shift as well.
    const double reference = refined[j] * (1 + std::copysign(0.999e-6, shift));

    // Copies are made because a calibrated run changes its spectrum and rows. The run without the
    // extra reference then starts from the same law and positions.
    ScanParams plain = rt.spectrum;
    std::vector<BatchListItem> plain_items = items;
    const AutocalResult without =
        autocalibrate_batch_peaks(plain, plain_items, masses, {1.0, 1}, rt.search.max);
    std::vector<double> refs = masses;
    refs.push_back(reference);
    const AutocalResult with =
        autocalibrate_batch_peaks(rt.spectrum, items, refs, {1.0, 1}, rt.search.max);
    ASSERT_EQ(with.status, AutocalStatus::calibrated);
    ASSERT_TRUE(with.checked[j]);
    ASSERT_EQ(with.table.size(), 21u);
    const auto row = std::find_if(with.table.begin(), with.table.end(), [&](const CalibrantRow& c) {
        return c.peak_number == int(j) + 1;
    });
    ASSERT_NE(row, with.table.end());
    // The row is checked but has no reference of its own, so its theoretical mass is 0 and its
    // error is NaN.
    EXPECT_EQ(row->theoretical, 0.0);
    EXPECT_TRUE(std::isnan(row->error_ppm));
    // The law and rms must be bit-identical with and without the extra reference.
    EXPECT_EQ(with.a, without.a);
    EXPECT_EQ(with.b, without.b);
    EXPECT_EQ(with.rms, without.rms);
}

// The ways a file is left with its own law: it keeps its A, B and rows.
TEST(BatchAutocalibration, FilesThatCannotBeCalibratedKeepTheirOwnLaw)
{
    const std::vector<double> masses = round_trip_masses();
    const RoundTrip base = searched(positions_of(masses, true_law()));
    struct Case {
        const char* what;
        std::vector<double> references;
        double trap_voltage;
        bool same_frequency;  // every checked row given one frequency: no spread in 1/f
        AutocalStatus expected;
    };
    const std::vector<Case> cases = {
        {"one reference", {masses[3]}, kTrueV, false, AutocalStatus::too_few_peaks},
        {"no peak near any reference",
         {masses[3] + 1, masses[5] + 1},
         kTrueV,
         false,
         AutocalStatus::too_few_peaks},
        // References where the peaks now lie (the B term has gone with the voltage).
        {"trap voltage 0", {}, 0.0, false, AutocalStatus::zero_trap_voltage},
        {"no spread in 1/f", masses, kTrueV, true, AutocalStatus::fit_failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanParams sp = base.spectrum;
        sp.trap_voltage = c.trap_voltage;
        std::vector<BatchListItem> items = base.search.items;
        if (c.same_frequency)
            for (BatchListItem& it : items)
                it.frequency = 100000.0;
        const std::vector<BatchListItem> before = items;
        std::vector<double> refs = c.references;
        // For the zero-voltage case, the references are the refined m/z of this very spectrum, so
        // matching cannot be what stops the calibration.
        if (refs.empty())
            for (const double m : autocal_refined_mz(sp, items))
                refs.push_back(m);
        const AutocalResult r =
            autocalibrate_batch_peaks(sp, items, refs, {1.0, 1}, base.search.max);
        EXPECT_EQ(r.status, c.expected);
        EXPECT_FALSE(r.reason.empty());
        // On every refusal, the result and the spectrum both keep the original A and B, the rms is
        // 0 and every table error is NaN.
        EXPECT_EQ(r.a, base.spectrum.cal_a);
        EXPECT_EQ(r.b, base.spectrum.cal_b);
        EXPECT_EQ(sp.cal_a, base.spectrum.cal_a);
        EXPECT_EQ(sp.cal_b, base.spectrum.cal_b);
        EXPECT_EQ(r.rms, 0.0);
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].mz, before[i].mz);
        for (const CalibrantRow& row : r.table)
            EXPECT_TRUE(std::isnan(row.error_ppm));
    }
}

TEST(BatchAutocalibration, TableRowsFollowTheCheckedRows)
{
    ScanParams sp;
    sp.points = 1000;
    sp.domain = domain_frequency;
    std::vector<BatchListItem> items(4);
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].position = 100.0 + 10.0 * static_cast<double>(i);
        items[i].frequency = 1000.0 * static_cast<double>(i + 1);
        items[i].height = 50.0;
        items[i].scaled = 5e9;
        items[i].sn = 7;
    }
    // peak_number counts from 1, so the checked rows 1 and 3 appear as peaks 2 and 4. The relative
    // abundance is 50 / 200 × 100 = 25. With the fifth argument false, theoretical and error stay
    // 0.
    const CalibrationTable t =
        autocal_calibration_table(sp, items, {false, true, false, true}, false, 200.0);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].peak_number, 2);
    EXPECT_EQ(t[1].peak_number, 4);
    EXPECT_EQ(t[1].frequency, 4000.0);
    // Row 3 sits at position 100 + 30 = 130.
    EXPECT_DOUBLE_EQ(t[1].measured, SPt_tomass(130.0, sp));
    EXPECT_EQ(t[1].theoretical, 0.0);
    EXPECT_EQ(t[1].error_ppm, 0.0);
    EXPECT_EQ(t[1].relative_abundance, 25.0);
    const CalibrationTable copied =
        autocal_calibration_table(sp, items, {true, true, false, false}, true, 200.0);
    // With the fifth argument true, the measured m/z is copied into theoretical.
    EXPECT_EQ(copied[1].theoretical, copied[1].measured);
}

}  // namespace
