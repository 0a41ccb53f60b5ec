/*
 * Checks how assigned records become (x, ppm error) pairs and how those pairs become CSV text. The
 * test builds an odd and an even Kendrick list and calls assignment_error_pairs once per axis. It
 * then writes the mass pairs, an empty pair set and one oversized value through
 * assignment_error_csv. The expected vectors show that a record is kept when its assigned value is
 * nonzero and it lies below its list's count, with the odd list first.
 */
#include "formula/assignment_errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sets only the fields the error pairs depend on; every other field keeps the default of a freshly
// constructed KendrickRecord.
KendrickRecord record(double mz, float sn, double ppm, int assigned)
{
    KendrickRecord r;
    r.mz = mz;
    r.sn = sn;
    r.ppm_error = ppm;
    r.assigned = assigned;
    return r;
}

TEST(AssignmentErrors, AssignedRecordsOfBothListsInArrayOrder)
{
    KendrickList odd, even;
    odd.array.push_back(record(301.5, 12.5f, 0.25, 1));
    odd.array.push_back(record(315.5, 40.0f, 1000, 0));  // No Hit
    odd.array.push_back(record(329.5, 7.5f, -0.5, -1));  // an isotopologue counts
    odd.array.push_back(record(343.5, 9.0f, 0.1, 1));    // beyond the count: not in the list
    // With count 3 the fourth record is outside the list, so it is left out even though it is
    // assigned.
    odd.count = 3;
    even.array.push_back(record(300.25, 100.0f, 0.125, 2));
    even.count = 1;

    const ErrorPairs mass = assignment_error_pairs(odd, even, ErrorAxis::mass);
    EXPECT_EQ(mass.x, (std::vector<double>{301.5, 329.5, 300.25}));
    EXPECT_EQ(mass.y, (std::vector<double>{0.25, -0.5, 0.125}));
    const ErrorPairs sn = assignment_error_pairs(odd, even, ErrorAxis::sn);
    EXPECT_EQ(sn.x, (std::vector<double>{12.5, 7.5, 100.0}));
    // The y values do not depend on the axis; only x switches between m/z and signal to noise.
    EXPECT_EQ(sn.y, mass.y);

    EXPECT_EQ(assignment_error_csv(mass, ErrorAxis::mass),
              "Mass to charge, ppm error\r\n301.500000, 0.250000\r\n329.500000, -0.500000\r\n"
              "300.250000, 0.125000\r\n");
    // Empty pairs still produce the axis-specific header line.
    EXPECT_EQ(assignment_error_csv({}, ErrorAxis::sn), "Signal to noise, ppm error\r\n");
    // A value too long for a short line still comes out whole.
    const std::string big = assignment_error_csv({{1e300}, {1}}, ErrorAxis::mass);
    // 1e300 printed with six decimals has more than 300 characters, so the line must be longer
    // than a short fixed buffer allows.
    EXPECT_EQ(big.substr(big.size() - 12), ", 1.000000\r\n");
    EXPECT_GT(big.size(), 300u);
}

}  // namespace
