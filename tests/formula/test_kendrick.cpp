/*
 * Tests the Kendrick mass defect analysis: per-mass Kendrick numbers, kendrick_calculate splitting
 * a peak list into odd and even lists, the walk that groups records into CH2 homologous series,
 * and the renumbering of series. Helpers build inputs either as a spectrum with its own m/z axis
 * or as ready records in m/z order, and expect_grouped checks the layout every finished list must
 * have. A plainly written scanning walk serves as the reference that sort_kendrick_list must match
 * on a generated 2000-peak list. Every test starts from reset program state and an empty console,
 * and the allocation hook is cleared afterwards.
 */
#include "formula/kendrick.h"

#include "datafiles/conversions.h"
#include "formula/element_masses.h"
#include "formula/formula_state.h"
#include "platform/base/console.h"
#include "platform/base/memory_guard.h"
#include "program_state.h"
#include "synthetic_petroleum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <new>
#include <random>
#include <set>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A peak list of a spectrum with its own m/z axis, so each row's m/z is the record's.
struct OwnAxisList {
    // Row number i+1 refers to peak i here, which the frequency-grid test relies on when it
    // recomputes positions.
    ScanParams spectrum;
    std::vector<HiddenPeakValues> rows;
};

// Builds one PeakRecord and one row per m/z. The width is m/z / 100000, so the resolving power m/z
// / width comes out as 100000; S/N is 20 and frequency is 1000 × index. The caller must pass
// heights at least as long as mz.
OwnAxisList own_axis_list(const std::vector<double>& mz, const std::vector<double>& heights)
{
    OwnAxisList l;
    l.spectrum.domain = domain_explicit_mz;
    for (size_t i = 0; i < mz.size(); ++i) {
        PeakRecord p;
        p.mz = mz[i];
        p.height = heights[i];
        p.fwhm = mz[i] / 100000.0;
        l.spectrum.peaks.push_back(p);
        HiddenPeakValues r;
        r.number = int(i) + 1;
        r.height = heights[i];
        r.sn = 20;
        r.frequency = 1000.0 * double(i);
        l.rows.push_back(r);
    }
    return l;
}

// A list of records as the walk gets them: ascending m/z, no series.
KendrickList list_of(const std::vector<std::pair<double, double>>& mz_height)
{
    KendrickList l;
    for (size_t i = 0; i < mz_height.size(); ++i) {
        KendrickRecord r;
        r.mz = mz_height[i].first;
        r.height = mz_height[i].second;
        r.peak_index = int(i);
        l.array.push_back(std::move(r));
    }
    l.count = int(l.array.size());
    return l;
}

// The entries of series_starts in use: one per series and the closing one.
std::vector<int> used_starts(const KendrickList& l)
{
    // series_count + 1 entries: the first index of each series plus a closing entry. An empty list
    // gives {0, -1} and one record gives {0, 0}, so the closing entry is count - 1 rather than one
    // past the end.
    return {l.series_starts.begin(), l.series_starts.begin() + l.series_count + 1};
}

std::vector<int> series_of(const KendrickList& l)
{
    std::vector<int> s;
    for (const KendrickRecord& r : l.array)
        s.push_back(r.series);
    return s;
}

// Checks the finished layout: records ordered by series and, within a series, by non-decreasing
// m/z; series numbers running from 0 without gaps; series_starts pointing at each series' first
// record; and the closing entry equal to the last index.
void expect_grouped(const KendrickList& l)
{
    ASSERT_EQ(l.count, int(l.array.size()));
    ASSERT_EQ(l.series_starts.size() >= size_t(l.series_count) + 1, true);
    for (size_t i = 0; i < l.array.size(); ++i) {
        const KendrickRecord& r = l.array[i];
        ASSERT_GE(r.series, 0);
        ASSERT_LT(r.series, l.series_count);
        if (i > 0) {
            const KendrickRecord& p = l.array[i - 1];
            ASSERT_TRUE(p.series < r.series || (p.series == r.series && p.mz <= r.mz)) << i;
            ASSERT_LE(r.series - p.series, 1) << "series numbers have a gap at " << i;
        }
        if (i == 0 || l.array[i - 1].series != r.series) {
            ASSERT_EQ(l.series_starts[size_t(r.series)], int(i));
        }
    }
    if (!l.array.empty()) {
        EXPECT_EQ(l.series_starts[size_t(l.series_count)], l.count - 1);
        EXPECT_EQ(l.array.back().series, l.series_count - 1);
    }
}

class Kendrick : public ::testing::Test {
protected:
    // The console and program state are global, so they are reset to let console_lines see only
    // this test's output. TearDown removes any throwing allocation hook so it cannot reach later
    // tests.
    void SetUp() override
    {
        reset_program_state();
        console_clear();
    }
    void TearDown() override { set_allocation_test_hook(nullptr); }
};

TEST_F(Kendrick, RecordNumbersFromMz)
{
    struct Case {
        double mz;
        bool odd;
        int kmd;
        int z_star;
    };
    // 504 x 1.0011177 has a nominal Kendrick mass that is a multiple of 14.
    const Case cases[] = {
        {500.2585, true, 300, -4},
        {504.0 * kKendrickFactor + 0.001, false, -1, -14},
        {14.0 * kKendrickFactor + 0.001, false, -1, -14},
        {401.2, false, 248, -5},
    };
    for (const Case& c : cases) {
        // Both multiple-of-14 cases give z_star -14 rather than 0 and a kmd of -1, and NaN falls
        // into the same even, remainder-0 case.
        const KendrickNumbers k = kendrick_numbers(c.mz);
        EXPECT_EQ(k.odd, c.odd) << c.mz;
        EXPECT_EQ(k.kmd, c.kmd) << c.mz;
        EXPECT_EQ(k.z_star, c.z_star) << c.mz;
    }
    // Not a number: no crash, an even record measured against 0.
    EXPECT_EQ(kendrick_numbers(kNaN).z_star, -14);
}

TEST_F(Kendrick, EmptyAndSinglePeakLists)
{
    KendrickList odd, even;
    OwnAxisList none = own_axis_list({}, {});
    // Even with no records, each list reports one series and the starts {0, -1}.
    ASSERT_EQ(kendrick_calculate(none.rows, 0, none.spectrum, 100, {}, odd, even), 0);
    for (const KendrickList* l : {&odd, &even}) {
        EXPECT_EQ(l->count, 0);
        EXPECT_EQ(l->series_count, 1);
        EXPECT_EQ(used_starts(*l), (std::vector<int>{0, -1}));
    }

    OwnAxisList one = own_axis_list({401.2}, {50});
    // 401.2 lands in the even list. With a reference of 200, a height of 50 gives 25 %, and the
    // width 401.2/100000 gives a resolving power of 100000. The unassigned defaults are a
    // theoretical mass of -1, a ppm error of 1000, an empty formula and no hit.
    ASSERT_EQ(kendrick_calculate(one.rows, 1, one.spectrum, 200, {}, odd, even), 0);
    EXPECT_EQ(odd.count, 0);
    EXPECT_EQ(used_starts(odd), (std::vector<int>{0, -1}));
    ASSERT_EQ(even.count, 1);
    EXPECT_EQ(even.series_count, 1);
    EXPECT_EQ(used_starts(even), (std::vector<int>{0, 0}));
    const KendrickRecord& r = even.array[0];
    EXPECT_EQ(r.series, 0);
    EXPECT_EQ(r.peak_index, 0);
    EXPECT_DOUBLE_EQ(r.mz, 401.2);
    EXPECT_DOUBLE_EQ(r.rel_abundance, 25.0);
    EXPECT_DOUBLE_EQ(r.resolving_power, 100000.0);
    EXPECT_EQ(r.assigned, 0);
    EXPECT_EQ(r.theoretical_mass, -1);
    EXPECT_EQ(r.ppm_error, 1000);
    EXPECT_TRUE(r.formula.empty());
    EXPECT_EQ(r.hit, nullptr);
}

TEST_F(Kendrick, ReferenceMaximumRowsAndWidths)
{
    KendrickList odd, even;
    OwnAxisList l = own_axis_list({401.2, 415.3, 429.1}, {40, 80, 0});
    // No reference set (-1): the largest listed height is 100 %.
    ASSERT_EQ(kendrick_calculate(l.rows, 3, l.spectrum, -1, {}, odd, even), 0);
    std::map<int, double> relative;
    for (const KendrickList* list : {&odd, &even})
        for (const KendrickRecord& r : list->array)
            relative[r.peak_index] = r.rel_abundance;
    EXPECT_DOUBLE_EQ(relative[0], 50.0);
    EXPECT_DOUBLE_EQ(relative[1], 100.0);

    // A peak count above the rows reads the rows there are; rows beyond the PeakRecord array
    // take their own width, a width of 0 gives resolving power 0. (A spectrum on the frequency
    // grid: the m/z come from the positions.)
    l.spectrum.domain = domain_frequency_mz;
    // On the frequency grid the m/z comes from each row's position, so positions are set from the
    // old m/z before peaks is cut to one entry.
    for (HiddenPeakValues& row : l.rows)
        row.position = SMass_toPt(l.spectrum.peaks[size_t(row.number - 1)].mz, l.spectrum);
    l.spectrum.peaks.resize(1);
    l.rows[1].fwhm = 415.3 / 50000.0;
    l.rows[2].fwhm = 0;
    // Ten is asked for and only three rows exist. Rows 2 and 3 now take their own width:
    // 415.3/(415.3/50000) = 50000, and a width of 0 gives 0.
    ASSERT_EQ(kendrick_calculate(l.rows, 10, l.spectrum, 0, {}, odd, even), 0);
    EXPECT_EQ(odd.count + even.count, 3);
    std::map<int, double> power;
    for (const KendrickList* list : {&odd, &even})
        for (const KendrickRecord& r : list->array)
            power[r.peak_index] = r.resolving_power;
    EXPECT_NEAR(power[1], 50000.0, 1e-6);
    EXPECT_EQ(power[2], 0.0);
    for (double rel : {relative[0], relative[1]})
        EXPECT_TRUE(std::isfinite(rel));
}

TEST_F(Kendrick, AllocationFailureLeavesBothListsEmpty)
{
    KendrickList odd = list_of({{300, 1}}), even = list_of({{301, 1}});
    OwnAxisList l = own_axis_list({401.2, 500.2585}, {10, 20});
    // Every allocation throws. waited is static because the lambda passed below captures nothing
    // and can only reach static storage.
    set_allocation_test_hook([](std::size_t) { throw std::bad_alloc(); });
    static double waited = 0;
    waited = 0;
    EXPECT_EQ(kendrick_calculate(l.rows, 2, l.spectrum, 100, {}, odd, even,
                                 [](double s) { waited += s; }),
              -1);
    // The calculation waits a total of 4.0 seconds through the callback before giving up with -1.
    // It also empties both lists even though each held one record beforehand.
    EXPECT_EQ(waited, 4.0);
    EXPECT_EQ(odd.count + even.count, 0);
    EXPECT_TRUE(odd.array.empty() && even.array.empty());
    const std::vector<std::string> lines = console_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Error: Kendrick Array memory could not be allocated.");
}

TEST_F(Kendrick, ConsoleLinesOfARun)
{
    KendrickList odd, even;
    OwnAxisList l = own_axis_list({401.2, 500.2585}, {10, 20});
    // One odd (500.2585) and one even (401.2) peak, so each count and each series count is 1, and
    // the messages appear in this exact order.
    ASSERT_EQ(kendrick_calculate(l.rows, 2, l.spectrum, 100, {}, odd, even), 0);
    const std::vector<std::string> expected = {
        "Kendrick Memory allocated.",
        "Kendrick array placed.",
        "odd = 1.",
        "even = 1.",
        "even series = 1.",
        "odd series = 1.",
        "Kendrick Array Sorted (Type 2) into Homologous Series.",
        "qsort done.",
        "set KMD by Flag done.",
    };
    EXPECT_EQ(console_lines(), expected);
}

// The walk on small lists, one parity, ppm 1 and an abundance window of 50 % both ways.
TEST_F(Kendrick, SeriesWalk)
{
    // With ppm 1 and abundance 0.5 both ways, a record joins only if its m/z lies strictly inside
    // expected × (1 ± 1e-6). A candidate with a height strictly between half and one and a half
    // times the last member's is preferred.
    const double ch2 = kMassCH2;
    const double m = 300.0;
    const double e = m + ch2;    // as the walk computes the next expected mass
    const double d = 0x1.0p-14;  // about 0.2 ppm there, exact on both sides of e
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> peaks;  // ascending m/z
        std::vector<int> series;
    };
    const Case cases[] = {
        {"a gap of two CH2 is still one series",
         {{m, 100}, {m + 2 * ch2, 90}, {m + 3 * ch2, 80}},
         {0, 0, 0}},
        {"first outside the abundance window, second inside: both keep the series, the walk "
         "goes on from the second",
         {{m, 100}, {e * (1 - 0.9e-6), 10}, {e * (1 + 0.9e-6), 90}, {e * (1 + 0.9e-6) + ch2, 80}},
         {0, 0, 0, 0}},
        {"at equal distance the first scanned stays",
         {{m, 100}, {e - d, 90}, {e + d, 95}},
         {0, 0, 1}},
        {"a lone candidate ten times higher is taken", {{m, 100}, {e, 1000}}, {0, 0}},
        {"the most intense seeds series 0, a taken peak never seeds",
         {{m, 50}, {m + ch2, 100}, {m + 2 * ch2, 90}, {400.0, 80}},
         {0, 0, 0, 1}},
        {"heights 0 and NaN still get series of their own, in list order",
         {{m, 0}, {350.0, kNaN}, {400.0, 10}},
         {1, 2, 0}},
        {"outside the ppm window is another series", {{m, 100}, {e * (1 + 1.5e-6), 90}}, {0, 1}},
    };
    for (const Case& c : cases) {
        KendrickList l = list_of(c.peaks);
        const int n = sort_kendrick_list(l, 1.0, 0.5, 0.5);
        EXPECT_EQ(series_of(l), c.series) << c.what;
        // The walk returns the number of series, one more than the highest series number.
        EXPECT_EQ(n, *std::max_element(c.series.begin(), c.series.end()) + 1) << c.what;
    }
}

TEST_F(Kendrick, WalkCountsStepsWithAMember)
{
    const double ch2 = kMassCH2;
    KendrickList l =
        list_of({{300, 50}, {300 + ch2, 60}, {300 + 3 * ch2, 70}, {300 + 4 * ch2, 80}});
    std::vector<double> work = {50, 60, 70, 80};
    // Seeded at index 1 with series 7, the walk takes 300 going down, then crosses the empty step
    // at 300 + 2·CH2 and takes the next two. The return value 4 counts the seed and the three
    // steps that found a record. Every taken record's work entry is set to 0.
    EXPECT_EQ(assign_kendrick_series(l, 1, work, 7, 1.0, 0.5, 0.5), 4);
    EXPECT_EQ(series_of(l), (std::vector<int>{7, 7, 7, 7}));
    EXPECT_EQ(work, (std::vector<double>{0, 0, 0, 0}));
}

// The walk as the analysis describes it, written plainly: seeds by repeated maximum search,
// every window found by scanning.
struct PlainRecord {
    double mz, height;
    // -1 means not yet in any series; the walk only considers records still at -1.
    int series = -1;
};

// Starting from seed s, this walks down and then up in CH2 steps. Each step scans outward from the
// cursor until past the m/z window. Among unassigned records strictly inside it, a record within
// the abundance window beats one outside, and then the one closer to the expected mass wins; the
// comparison is strict, so a tie keeps the earlier pick. Every record that becomes the current
// pick is marked at once, so a replaced pick stays in the series. The mass and height of the
// latest pick drive the next step.
void plain_walk(std::vector<PlainRecord>& a, int s, std::vector<double>& work, int S, double ppm,
                double hi, double lo)
{
    const int n = int(a.size());
    a[size_t(s)].series = S;
    work[size_t(s)] = 0;
    for (int dir : {-1, 1}) {
        double r = a[size_t(s)].mz, ab = a[size_t(s)].height;
        int c = dir < 0 ? s : s + 1;
        for (;;) {
            const double e = r + dir * kMassCH2;
            const double lo_m = e * (1 - ppm / 1e6), hi_m = e * (1 + ppm / 1e6);
            const double alo = ab * (1 - lo), ahi = ab * (1 + hi);
            // When the window lies wholly beyond the list's first or last m/z, this direction
            // stops before scanning.
            if (dir < 0 ? a[0].mz > hi_m : lo_m > a[size_t(n - 1)].mz)
                break;
            int taken = -1;
            bool taken_in = false;
            int j = dir < 0 ? c - 1 : c;
            for (; dir < 0 ? j >= 0 : j < n; j += dir) {
                PlainRecord& x = a[size_t(j)];
                if (dir < 0 ? x.mz < lo_m : x.mz > hi_m)
                    break;
                if (!(lo_m < x.mz && x.mz < hi_m) || x.series != -1)
                    continue;
                const bool in = alo < x.height && x.height < ahi;
                if (taken < 0 || (in && !taken_in) ||
                    (in == taken_in && std::fabs(x.mz - e) < std::fabs(a[size_t(taken)].mz - e))) {
                    x.series = S;
                    work[size_t(j)] = 0;
                    r = x.mz;
                    ab = x.height;
                    taken = j;
                    taken_in = in;
                }
            }
            // The next step resumes where this scan stopped, so records already passed are not
            // rescanned even when wide windows overlap.
            c = dir < 0 ? j + 1 : j;
            if (taken < 0)
                r = e;
            if (dir < 0 ? j < 0 : j >= n)
                break;
        }
    }
}

// Seeds each series with the largest remaining positive work height, the first index winning ties.
// Taken records have work 0, so they never seed, and the loop ends when no positive height is
// left.
std::vector<int> plain_series(std::vector<PlainRecord> a, double ppm, double hi, double lo)
{
    std::vector<double> work;
    work.reserve(a.size());
    for (const PlainRecord& r : a)
        work.push_back(r.height);
    for (int S = 0;; ++S) {
        int best = -1;
        for (size_t i = 0; i < work.size(); ++i)
            if (work[i] > 0 && (best < 0 || work[i] > work[size_t(best)]))
                best = int(i);
        if (best < 0)
            break;
        plain_walk(a, best, work, S, ppm, hi, lo);
    }
    std::vector<int> s;
    s.reserve(a.size());
    for (const PlainRecord& r : a)
        s.push_back(r.series);
    return s;
}

class SyntheticKendrick : public Kendrick {
protected:
    static const SyntheticPetroleum& list()
    {
        // Built once on first use and shared by every SyntheticKendrick test, since generating
        // 2000 peaks is not repeated per test.
        static const SyntheticPetroleum p = make_synthetic_petroleum(2000);
        return p;
    }
};

TEST_F(SyntheticKendrick, GeneratorMakesWhatItSays)
{
    const SyntheticPetroleum& p = list();
    ASSERT_EQ(p.rows.size(), 2000u);
    ASSERT_EQ(p.peaks.size(), 2000u);
    int noise = 0;
    std::set<std::string> classes;
    std::set<int> kinds;
    for (size_t i = 0; i < p.rows.size(); ++i) {
        const PetroleumPeak& k = p.peaks[i];
        if (i > 0) {
            // Measured m/z must ascend strictly, and each row's position must map back to it
            // within a relative 1e-9.
            ASSERT_LT(p.peaks[i - 1].measured_mz, k.measured_mz);
        }
        EXPECT_NEAR(SPt_tomass(p.rows[i].position, p.spectrum), k.measured_mz,
                    k.measured_mz * 1e-9);
        EXPECT_LE(std::fabs(k.measured_mz - k.exact_mz) / k.exact_mz * 1e6, 0.3 + 1e-9);
        // Row S/N is height over the list's noise level. The 200 noise peaks fall below S/N 10 and
        // every other kind reaches it.
        EXPECT_NEAR(p.rows[i].sn, k.height / p.noise, 1e-9);
        if (k.kind == peak_noise) {
            ++noise;
            EXPECT_LT(k.sn, 10);
        } else {
            EXPECT_GE(k.sn, 10);
            classes.insert(k.class_name);
        }
        kinds.insert(k.kind);
    }
    EXPECT_EQ(noise, 200);
    EXPECT_EQ(kinds.size(), 5u);
    EXPECT_EQ(classes.size(), 9u);
    // Deterministic.
    EXPECT_EQ(make_synthetic_petroleum(2000).rows.back().position, p.rows.back().position);
}

TEST_F(SyntheticKendrick, GeneratedSeriesStayTogether)
{
    const SyntheticPetroleum& p = list();
    KendrickList odd, even;
    // Each generated monoisotopic series must land in one list and one series with one z_star, and
    // its kmd values may spread by at most 1.
    ASSERT_EQ(kendrick_calculate(p.rows, int(p.rows.size()), p.spectrum, -1, {}, odd, even), 0);
    EXPECT_EQ(odd.count + even.count, 2000);
    expect_grouped(odd);
    expect_grouped(even);

    // Where each peak went: (parity, series, z_star, kmd).
    struct Placed {
        int list, series, z_star, kmd;
    };
    std::vector<Placed> placed(p.rows.size());
    // Index 0 stands for the odd list and 1 for the even list, as in the Placed records.
    for (int li = 0; li < 2; ++li)
        for (const KendrickRecord& r : (li ? even : odd).array)
            placed[size_t(r.peak_index)] = {li, r.series, r.z_star, r.kmd};
    std::map<int, std::vector<size_t>> members;
    for (size_t i = 0; i < p.peaks.size(); ++i)
        if (p.peaks[i].kind == peak_mono)
            members[p.peaks[i].series].push_back(i);
    ASSERT_GT(members.size(), 50u);
    for (const auto& [series, rows] : members) {
        const Placed& first = placed[rows.front()];
        int low = first.kmd, high = first.kmd;
        for (size_t i : rows) {
            const Placed& x = placed[i];
            EXPECT_EQ(x.list, first.list) << "series " << series;
            EXPECT_EQ(x.series, first.series) << "series " << series << " C" << p.peaks[i].carbons;
            EXPECT_EQ(x.z_star, first.z_star) << "series " << series;
            low = std::min(low, x.kmd);
            high = std::max(high, x.kmd);
        }
        EXPECT_LE(high - low, 1) << "series " << series;
    }
}

TEST_F(SyntheticKendrick, BinarySearchWalkEqualsScanningWalk)
{
    const SyntheticPetroleum& p = list();
    // The last tolerance is so wide that one step's window reaches into the next one's.
    for (const KendrickGrouping g :
         {KendrickGrouping{1.0, 0.5, 0.5}, KendrickGrouping{5.0, 0.2, 0.8},
          KendrickGrouping{20000.0, 0.5, 0.5}}) {
        KendrickList lists[2];
        std::vector<PlainRecord> plain[2];
        for (size_t i = 0; i < p.rows.size(); ++i) {
            // The records are split by parity as kendrick_calculate does, and the same records in
            // the same order feed both walks. A reference height of 1000 is passed; the comparison
            // itself uses only m/z and height.
            KendrickRecord r = make_kendrick_record(p.rows[i], int(i), p.spectrum, 1000);
            const int li = kendrick_numbers(r.mz).odd ? 0 : 1;
            plain[li].push_back({r.mz, r.height});
            lists[li].array.push_back(std::move(r));
        }
        for (int li = 0; li < 2; ++li) {
            sort_kendrick_list(lists[li], g.ppm, g.abund_high, g.abund_low);
            EXPECT_EQ(series_of(lists[li]),
                      plain_series(plain[li], g.ppm, g.abund_high, g.abund_low))
                << "ppm " << g.ppm;
        }
    }
}

// A peak list read from a file keeps the file's order: the same peaks shuffled must give the
// same series, each record with its own row's values.
TEST_F(SyntheticKendrick, AShuffledListGivesTheSeriesOfTheSortedOne)
{
    const SyntheticPetroleum& p = list();
    SyntheticPetroleum shuffled = p;
    std::vector<size_t> order(p.rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // A fixed seed keeps the shuffle the same on every run.
    std::mt19937 random(7);
    std::shuffle(order.begin(), order.end(), random);
    for (size_t k = 0; k < order.size(); ++k) {
        shuffled.rows[k] = p.rows[order[k]];
        shuffled.spectrum.peaks[k] = p.spectrum.peaks[order[k]];
    }

    // Series numbers are ordinals of discovery, which the order may not change either.
    struct Placed {
        bool odd;
        int series, kmd;
        double height, frequency, resolving_power;
        float sn;
        int peak_index;
    };
    auto placed = [](const SyntheticPetroleum& s) {
        KendrickList odd, even;
        EXPECT_EQ(kendrick_calculate(s.rows, int(s.rows.size()), s.spectrum, -1, {}, odd, even), 0);
        expect_grouped(odd);
        expect_grouped(even);
        // Keyed by m/z; the size check below requires every m/z to be distinct.
        std::map<double, Placed> by_mz;
        for (const KendrickList* l : {&odd, &even})
            for (const KendrickRecord& r : l->array)
                by_mz[r.mz] = {l == &odd,   r.series,          r.kmd, r.height,
                               r.frequency, r.resolving_power, r.sn,  r.peak_index};
        EXPECT_EQ(by_mz.size(), s.rows.size());
        return by_mz;
    };
    const std::map<double, Placed> sorted = placed(p), from_shuffled = placed(shuffled);
    ASSERT_EQ(sorted.size(), from_shuffled.size());
    int moved = 0;
    for (const auto& [mz, a] : sorted) {
        const auto it = from_shuffled.find(mz);
        ASSERT_NE(it, from_shuffled.end()) << mz;
        const Placed& b = it->second;
        EXPECT_EQ(a.odd, b.odd) << mz;
        EXPECT_EQ(a.series, b.series) << mz;
        EXPECT_EQ(a.kmd, b.kmd) << mz;
        EXPECT_EQ(a.height, b.height) << mz;
        EXPECT_EQ(a.frequency, b.frequency) << mz;
        EXPECT_EQ(a.resolving_power, b.resolving_power) << mz;
        EXPECT_EQ(a.sn, b.sn) << mz;
        // The record still names its own row of the shuffled peak list.
        EXPECT_EQ(order[size_t(b.peak_index)], size_t(a.peak_index)) << mz;
        moved += a.peak_index != b.peak_index;
    }
    // More than 1000 moved indices shows the shuffle really changed most rows.
    EXPECT_GT(moved, 1000);

    // Lists handed to the walk out of order are put in m/z order first, records whole.
    KendrickList whole = list_of({{300 + kMassCH2, 20}, {420, 5}, {300, 10}});
    EXPECT_EQ(sort_kendrick_list(whole, 1.0, 0.5, 0.5), 2);
    ASSERT_EQ(whole.array.size(), 3u);
    EXPECT_EQ(whole.array[0].peak_index, 2);
    EXPECT_EQ(whole.array[1].peak_index, 0);
    EXPECT_EQ(whole.array[2].peak_index, 1);
    EXPECT_EQ(series_of(whole), (std::vector<int>{0, 0, 1}));
}

TEST_F(Kendrick, ProgramListsThroughTheirNames)
{
    const double ch2 = kMassCH2;
    // Works through the global lists, which the fixture's reset clears before the test.
    even_kendrick = list_of({{300, 10}, {300 + ch2, 20}, {420, 5}});
    odd_kendrick = list_of({});
    EXPECT_EQ(SortKendrick2(1.0, 0.5, 0.5), 2);
    EXPECT_EQ(Even_series_count, 2);
    EXPECT_EQ(Odd_series_count, 0);
    // Unordered by the walk; compar1's order with the stable sort.
    sort_by_series(even_kendrick);
    for (size_t i = 1; i < Even_array.size(); ++i)
        EXPECT_EQ(compar1(Even_array[i - 1], Even_array[i]), -1);
    EXPECT_EQ(Set_KMD_series_by_flag(), 3);
    // Series 0 covers indices 0 and 1 and series 1 starts at 2; the closing entry 2 is the last
    // index.
    EXPECT_EQ(used_starts(even_kendrick), (std::vector<int>{0, 2, 2}));
    EXPECT_EQ(Odd_series[1], -1);
    EXPECT_EQ(used_starts(odd_kendrick), (std::vector<int>{0, -1}));
    EXPECT_EQ(Even_count, 3);
    // compar1 never calls two records equal.
    EXPECT_EQ(compar1(Even_array[0], Even_array[0]), -1);
}

TEST_F(Kendrick, NumberingClosesGaps)
{
    // Series numbers 0, 5 and 7 become 0, 1 and 2 in order of appearance, and the return value is
    // the new series count.
    KendrickList l = list_of({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}});
    const int original[] = {0, 0, 5, 5, 7};
    for (size_t i = 0; i < 5; ++i)
        l.array[i].series = original[i];
    EXPECT_EQ(number_kendrick_series(l), 3);
    EXPECT_EQ(series_of(l), (std::vector<int>{0, 0, 1, 1, 2}));
    EXPECT_EQ(used_starts(l), (std::vector<int>{0, 2, 4, 4}));
}

}  // namespace
