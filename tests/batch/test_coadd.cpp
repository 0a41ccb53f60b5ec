#include "batch/coadd.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

ScanParams record(std::vector<float> data, int expcount = 1, double bandwidth = 250000,
                  int domain = domain_transient)
{
    ScanParams s;
    s.points = static_cast<int>(data.size());
    s.data = std::move(data);
    s.expcount = expcount;
    s.bandwidth = bandwidth;
    s.domain = domain;
    return s;
}

// Scan counts 10, 20 and 30 give (10 x1 + 20 x2 + 30 x3) / 60 and a scan count of 3.
TEST(CoAddSum, ScanWeightedMean)
{
    ScanParams r = record({1, 2, 3, 4}, 10);
    CoAddSum sum;
    sum.begin(r, true);
    EXPECT_EQ(sum.add(record({5, 6, 7, 8}, 20)), "");
    EXPECT_EQ(sum.add(record({-1, 0, 1, 2, 99}, 30)), "");  // a longer file adds its first 4
    sum.finish();
    ASSERT_EQ(r.data.size(), 4u);
    const float x1[] = {1, 2, 3, 4}, x2[] = {5, 6, 7, 8}, x3[] = {-1, 0, 1, 2};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(r.data[k], (10 * x1[k] + 20 * x2[k] + 30 * x3[k]) / 60.0, 1e-5) << k;
    EXPECT_EQ(r.expcount, 3);
    EXPECT_EQ(sum.total_weight(), 60);
}

// The plain sum (Odyssey files) is a sum, not a mean; a count of 0 or less weighs 1.
TEST(CoAddSum, PlainSumAndZeroScanCounts)
{
    ScanParams r = record({1, 2, 3}, 7);
    CoAddSum plain;
    plain.begin(r, false);
    EXPECT_EQ(plain.add(record({10, 20, 30}, 3)), "");
    plain.finish();
    EXPECT_EQ(r.data, (std::vector<float>{11, 22, 33}));
    EXPECT_EQ(r.expcount, 7);

    ScanParams z = record({2, 4}, 0);
    CoAddSum weighted;
    weighted.begin(z, true);
    EXPECT_EQ(weighted.add(record({4, 8}, -5)), "");
    weighted.finish();
    EXPECT_EQ(z.data, (std::vector<float>{3, 6}));
    EXPECT_EQ(coadd_scan_weight(0), 1);
    EXPECT_EQ(coadd_scan_weight(-2), 1);
    EXPECT_EQ(coadd_scan_weight(12), 12);
}

// Files that cannot be added are refused with a reason and leave the sum as it was: a base of
// 4 scans that nothing was added to is its own mean.
TEST(CoAddSum, RefusesShortOtherBandwidthOrDomain)
{
    ScanParams r = record({1, 3, 5, 7}, 4);
    CoAddSum sum;
    sum.begin(r, true);
    struct Case {
        ScanParams file;
        const char* word;
    };
    const Case cases[] = {
        {record({1, 1, 1}), "fewer points"},
        {record({1, 1, 1, 1}, 1, 500000), "bandwidth"},
        {record({1, 1, 1, 1}, 1, 250000, domain_frequency), "kind of data"},
    };
    for (const Case& c : cases) {
        const std::string why = sum.add(c.file);
        EXPECT_NE(why.find(c.word), std::string::npos) << why;
    }
    sum.finish();
    EXPECT_EQ(r.data, (std::vector<float>{1, 3, 5, 7}));
    EXPECT_EQ(r.expcount, 1);
}

// SED pairs: each half (and a processed pair's companion halves) becomes the mean.
TEST(CoAddPairSum, MeanOfBothHalves)
{
    ScanParams first = record({1, 2}), partner = record({10, 20});
    first.real64 = {1, 2};
    first.imag64 = {10, 20};
    CoAddPairSum sum;
    sum.begin(first, partner);
    ScanParams f2 = record({3, 4}), p2 = record({30, 40});
    f2.real64 = {3, 4};
    f2.imag64 = {30, 40};
    EXPECT_EQ(sum.add(f2, p2), "");
    ScanParams f3 = record({3, 4}), p3 = record({30, 40});  // no double halves: refused
    EXPECT_NE(sum.add(f3, p3), "");
    sum.finish();
    EXPECT_EQ(first.data, (std::vector<float>{2, 3}));
    EXPECT_EQ(partner.data, (std::vector<float>{20, 30}));
    EXPECT_EQ(first.real64, (std::vector<double>{2, 3}));
    EXPECT_EQ(first.imag64, (std::vector<double>{20, 30}));
    EXPECT_EQ(first.expcount, 2);
}

}  // namespace
