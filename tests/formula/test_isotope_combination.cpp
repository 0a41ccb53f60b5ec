/*
 * Tests cover the isotope-combination pipeline. BuildIsotopes and CalculateIsotope produce
 * compositions for each element, and MergeMultElements crosses every kept composition of each
 * element. CalculateResults then groups those combinations into peaks by shift, and KillResults
 * and KillFinal empty both lists. Other cases check CullResults and SortResults on hand-built
 * combinations, the refusals for oversized totals, and the outline and console line from
 * PlotFinal.
 */
#include "formula/isotope_combination.h"
#include "platform/base/console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// Works in log space through lgamma so large factorials never overflow. For example, n=20, k=1
// gives log(20!/(1!·19!)) = log 20, and the result is 20·p·(1-p)^19.
double binomial(int n, int k, double p)
{
    return std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) +
                    k * std::log(p) + (n - k) * std::log(1 - p));
}

// Sets only the fields that the cull and sort tests read, with mass following the shift (100 +
// shift).
IsotopeCombination with_probability(double p, int shift)
{
    IsotopeCombination c;
    c.probability = p;
    c.shift = shift;
    c.mass = 100.0 + shift;
    return c;
}

}  // namespace

// C20H30: every pair of kept compositions, and the peaks' probabilities per shift are the
// convolution of the two binomial patterns.
TEST(IsotopeCombination, MergesAndGroupsTwoElementsIntoTheirConvolution)
{
    const double cutoff = 1e-4;
    IsotopeArray elements;
    ASSERT_EQ(BuildIsotopes(2, 20, 30, 0, elements), 0);
    CalculateIsotope(elements, 2, cutoff);
    ASSERT_EQ(elements[0].kept, 4);  // 0..3 13C
    ASSERT_EQ(elements[1].kept, 2);  // 0..1 2H

    IsotopeCombinations combinations;
    std::int64_t total = 0;
    // The total is the product of the kept counts, 4·2 = 8.
    ASSERT_EQ(MergeMultElements(elements, 2, combinations, &total), 0);
    EXPECT_EQ(total, 8);
    ASSERT_EQ(combinations.size(), 8u);
    // The hydrogen counter turns fastest.
    EXPECT_EQ(combinations[1].parts[0].counts[0], 20);
    EXPECT_EQ(combinations[1].parts[1].counts[1], 1);
    EXPECT_EQ(combinations[2].parts[0].counts[1], 1);

    IsotopePeaks peaks;
    int count = 0;
    ASSERT_EQ(CalculateResults(combinations, total, peaks, &count, 2, 0.0), 0);
    // A combination's shift is the sum of its two parts' shifts, so a from 0..3 plus b from 0..1
    // reaches 0..4, giving five peaks.
    ASSERT_EQ(count, 5);  // shifts 0 .. 4

    std::map<int, double> expected;
    // Each pair (a, b) adds the product of the two binomial probabilities to shift a+b. The
    // abundances used are 0.011 for 13C and 0.00015 for 2H.
    for (int a = 0; a <= 3; ++a)
        for (int b = 0; b <= 1; ++b)
            expected[a + b] += binomial(20, a, 0.011) * binomial(30, b, 0.00015);
    for (const IsotopePeak& p : peaks) {
        SCOPED_TRACE(p.shift);
        EXPECT_NEAR(p.probability, expected[p.shift], 1e-12);
        // The pointer difference is the peak's index, which LookupPosition must return for its
        // shift.
        EXPECT_EQ(LookupPosition(peaks, p.shift), int(&p - peaks.data()));
        // mass_sum is weighted by probability, so dividing by probability gives the mean mass,
        // which must lie inside the peak's range.
        EXPECT_LE(p.min_mass, p.mass_sum / p.probability);
        EXPECT_GE(p.max_mass, p.mass_sum / p.probability);
    }
    EXPECT_EQ(peaks[1].count, 2);  // one 13C, or one 2H
    // The width is the gap between the two heavy-isotope mass differences: 1.006174922 -
    // 1.003350258 = 0.002824664.
    EXPECT_NEAR(peaks[1].max_mass - peaks[1].min_mass,
                (2.013999939 - 1.007825017) - (13.003350258 - 12.0), 1e-9);
    EXPECT_EQ(LookupPosition(peaks, 9), -1);

    EXPECT_EQ(KillResults(combinations), 0);
    EXPECT_TRUE(combinations.empty());
    EXPECT_EQ(KillFinal(peaks), 0);
    EXPECT_TRUE(peaks.empty());
}

TEST(IsotopeCombination, CullTestsTheEntryMovedIntoAGap)
{
    // Two neighbours below the cut-off at the end: the second is moved into the first's gap
    // and must go as well.
    IsotopeCombinations c = {with_probability(0.5, 0), with_probability(0.01, 1),
                             with_probability(0.02, 2)};
    // The 0.01 entry is below 0.1, so the last entry (0.02) fills its gap. That entry is also
    // below the cut-off and is removed, leaving one entry.
    EXPECT_EQ(CullResults(c, 0.1), 1);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].shift, 0);

    c = {with_probability(0.01, 0), with_probability(0.6, 3), with_probability(0.02, 1),
         with_probability(0.3, 2)};
    EXPECT_EQ(CullResults(c, 0.1), 2);
    // Culling may leave the survivors out of shift order, so SortResults restores it.
    SortResults(c);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].shift, 2);
    EXPECT_EQ(c[1].shift, 3);
}

TEST(IsotopeCombination, SortsByShiftKeepingTheOrderOfEqualShifts)
{
    IsotopeCombinations c;
    for (int i = 0; i < 40; ++i) {
        // The shifts cycle through 0,3,2,1, so each shift appears ten times. Mass then records the
        // insertion order, which lets the test check that sorting is stable.
        c.push_back(with_probability(0.5, (i * 7) % 4));
        c.back().mass = i;  // the original position
    }
    SortResults(c);
    for (size_t i = 1; i < c.size(); ++i) {
        ASSERT_LE(c[i - 1].shift, c[i].shift);
        if (c[i - 1].shift == c[i].shift)
            EXPECT_LT(c[i - 1].mass, c[i].mass);
    }

    IsotopeArray s;
    // A zero cut-off keeps every composition of the single element before SortCombinations orders
    // them by shift.
    ASSERT_EQ(BuildIsotopes(1, 0, 0, 3, s), 0);
    CalculateIsotope(s, 1, 0.0);
    SortCombinations(s, 1);
    for (size_t i = 1; i < s[0].compositions.size(); ++i)
        EXPECT_LE(s[0].compositions[i - 1].shift, s[0].compositions[i].shift);
}

TEST(IsotopeCombination, RefusesATotalThatCannotBeHeld)
{
    IsotopeArray elements(3);
    for (IsotopeElement& e : elements)
        e.kept = std::numeric_limits<std::int32_t>::max();
    IsotopeCombinations c;
    std::int64_t total = 5;
    // Overflows 64 bits.
    EXPECT_EQ(isotope_combination_total(elements, 3), -1);
    EXPECT_EQ(MergeMultElements(elements, 3, c, &total), -1);
    EXPECT_EQ(total, 0);
    EXPECT_TRUE(c.empty());
    // Fits 64 bits but no machine's memory.
    EXPECT_EQ(isotope_combination_total(elements, 2), -1);
    EXPECT_EQ(MergeMultElements(elements, 2, c, &total), -1);
    // Two factors fit in 64 bits, and a capacity of zero shows the refusal came before any
    // reservation.
    EXPECT_EQ(c.capacity(), 0u);
    // A kept count beyond what the element's list holds is refused, not read past.
    elements.resize(1);
    elements[0].kept = 3;
    EXPECT_EQ(MergeMultElements(elements, 1, c, &total), -1);
}

TEST(IsotopeCombination, PlotFinalPrintsItsRange)
{
    IsotopePeaks peaks(2);
    // The fields are shift, probability, mass_sum, count, min_mass and max_mass.
    peaks[0] = {0, 0.8, 0.8 * 100.0, 1, 100.0, 100.0};
    peaks[1] = {1, 0.2, 0.2 * 101.0, 1, 101.0, 101.0};
    const IsotopeOutline o = isotope_outline(peaks);
    ASSERT_EQ(o.x.size(), 10u);
    // The outline has ten points for two peaks. The first peak rises from 0 to half its height
    // (0.4) and then to its top (0.8).
    EXPECT_DOUBLE_EQ(o.y[2], 0.8);
    EXPECT_DOUBLE_EQ(o.y[1], 0.4);
    EXPECT_DOUBLE_EQ(o.y[0], 0.0);
    EXPECT_LT(o.min_mz, 100.0);
    EXPECT_GT(o.max_mz, 101.0);

    console_clear();
    EXPECT_EQ(PlotFinal(peaks, 2), 0);
    const std::vector<std::string> lines = console_lines();
    ASSERT_FALSE(lines.empty());
    char expected[96];
    std::snprintf(expected, sizeof expected, "Minmz %f   Maxmz %f", o.min_mz, o.max_mz);
    // The last console line must carry the outline's range printed with %f.
    EXPECT_NE(lines.back().find(expected), std::string::npos) << lines.back();
}
