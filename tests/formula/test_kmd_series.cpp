#include "formula/kmd_series.h"

#include "program_state.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr double kCH2 = 14.015650064;

KendrickRecord record(double mz, int index)
{
    KendrickRecord r;
    const KendrickNumbers k = kendrick_numbers(mz);
    r.mz = mz;
    r.kmd = k.kmd;
    r.z_star = k.z_star;
    r.peak_index = index;
    return r;
}

KendrickList list_of(const std::vector<double>& mz)
{
    KendrickList l;
    for (size_t i = 0; i < mz.size(); ++i)
        l.array.push_back(record(mz[i], int(i)));
    l.count = int(l.array.size());
    return l;
}

std::vector<int> series_of(const KendrickList& l)
{
    std::vector<int> s;
    for (const KendrickRecord& r : l.array)
        s.push_back(r.series);
    return s;
}

TEST(KmdSeries, NonTransitiveComparatorSortsToAPermutation)
{
    // 10 = 11 and 11 = 12 under compar, yet 10 < 12.
    const int kmds[] = {12, 10, 11, 12, 10, 11, 11, 12, 10};
    KendrickList odd, even;
    for (int i = 0; i < 9; ++i) {
        KendrickRecord r;
        r.kmd = kmds[i];
        r.z_star = -(i % 3) - 1;
        r.mz = 300.0 + i;
        r.peak_index = i;
        odd.array.push_back(std::move(r));
    }
    KendrickRecord k10, k11, k12;
    k10.kmd = 10;
    k11.kmd = 11;
    k12.kmd = 12;
    EXPECT_EQ(compar(k10, k11), 0);
    EXPECT_EQ(compar(k11, k12), 0);
    EXPECT_EQ(compar(k10, k12), -1);
    SortKendrick(odd, even);
    std::vector<int> seen;
    for (const KendrickRecord& r : odd.array)
        seen.push_back(r.peak_index);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(even.array.empty());
}

TEST(KmdSeries, CleanLadderIsOneSeries)
{
    std::vector<double> ladder;
    ladder.reserve(6);
    for (int k = 0; k < 6; ++k)
        ladder.push_back(310.2201 + k * kCH2);
    // A tolerance outside 0 .. 2 ppm is taken as 0.5.
    for (double ppm : {1.0, 5.0, -1.0}) {
        KendrickList odd = list_of(ladder), even;
        SortKendrick(odd, even);
        // One series in the odd list, none in the empty even one.
        EXPECT_EQ(KMD_Series_Sorting(odd, even, ppm), 1) << ppm;
        EXPECT_EQ(series_of(odd), std::vector<int>(6, 0)) << ppm;
    }
}

TEST(KmdSeries, JoinsHalvesOfALadderNotSeriesSharingANominalMass)
{
    // A ladder whose second member is missing: the record after the first cannot continue a
    // series that one record started two CH2 below, so it starts its own; the check joins them.
    const double m = 310.2201;
    KendrickList odd = list_of({m, m + 2 * kCH2, m + 3 * kCH2, m + 4 * kCH2}), even;
    SortKendrick(odd, even);
    EXPECT_EQ(KMD_Series_Sorting(odd, even, 1.0), 2);
    EXPECT_EQ(series_of(odd), std::vector<int>(4, 0));

    // Two series set by hand: joined when their first records lie a whole number of CH2 apart,
    // unless they share an integer m/z.
    auto two_series = [](const std::vector<double>& first, const std::vector<double>& second) {
        std::vector<double> all = first;
        all.insert(all.end(), second.begin(), second.end());
        KendrickList l = list_of(all);
        for (size_t i = 0; i < l.array.size(); ++i)
            l.array[i].series = i < first.size() ? 0 : 1;
        l.series_starts = {0, int(first.size()), l.count - 1};
        l.series_count = 2;
        return l;
    };
    KendrickList apart = two_series({m, m + kCH2}, {m + 2 * kCH2, m + 3 * kCH2});
    EXPECT_EQ(Check_series_for_same_nominal_mass(apart, 0, 1), 0);
    EXPECT_EQ(Check_KMD_flags(apart, 1.0), 1);
    EXPECT_EQ(series_of(apart), std::vector<int>(4, 0));

    KendrickList sharing = two_series({m, m + kCH2}, {m + kCH2 + 1e-5, m + 2 * kCH2});
    EXPECT_EQ(Check_series_for_same_nominal_mass(sharing, 0, 1), 1);
    EXPECT_EQ(Check_KMD_flags(sharing, 1.0), 0);
    EXPECT_EQ(series_of(sharing), (std::vector<int>{0, 0, 1, 1}));
}

}  // namespace
