/*
 * Tests the analysis of the region between two cursors on a trace whose m/z falls as the index
 * rises. centroid_report integrates the trace above a background with trapezoids and returns
 * nothing when no pair of points lies between the cursors or no weight is left.
 * background_level_between averages the points strictly inside the cursors. area_text and
 * centroid_text format the results, and write_displayed_trace writes x, y lines ending in CRLF,
 * reporting a failure in an error string that names the path.
 */
#include "deconv/region_analysis.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

TEST(RegionAnalysis, SymmetricTriangleGivesItsApexAndHalfItsTrapezoids)
{
    // m/z 1002 down to 998 in steps of 0.1; a triangle of height 10 from 999 to 1001.
    std::vector<double> mz(41);
    std::vector<float> y(41);
    for (int i = 0; i < 41; ++i) {
        mz[i] = 1002.0 - 0.1 * i;
        // The triangle is 10 - 10|m/z - 1000|, clipped at 0, so its corners fall on grid points
        // and the trapezoids sum it exactly.
        y[i] = static_cast<float>(std::max(0.0, 10.0 - 10.0 * std::fabs(mz[i] - 1000.0)));
    }
    // Cursors in either order.
    const auto r = centroid_report(mz, y, 1001.55, 998.45, 0.0);
    ASSERT_TRUE(r.has_value());
    EXPECT_NEAR(r->centroid, 1000.0, 1e-6);
    EXPECT_NEAR(r->area, 10.0, 1e-5);  // height x half-width: the trapezoids are exact
    EXPECT_EQ(r->top, 10.0);

    // Above a background of 2 over m/z 999 to 1001 the area shrinks by 2 x 2.
    const auto above = centroid_report(mz, y, 998.95, 1001.05, 2.0);
    ASSERT_TRUE(above.has_value());
    EXPECT_NEAR(above->area, 10.0 - 2.0 * 2.0, 1e-5);
    EXPECT_NEAR(above->centroid, 1000.0, 1e-6);
}

TEST(RegionAnalysis, NothingToReportWithoutPairsOrWeight)
{
    const std::vector<double> mz = {5, 4, 3, 2, 1};
    const std::vector<float> flat = {7, 7, 7, 7, 7};
    // A flat 7 with a background of 7 leaves no weight to take a centroid from.
    EXPECT_FALSE(centroid_report(mz, flat, 1.0, 5.0, 7.0).has_value());  // the background alone
    const std::vector<float> y = {10, 20, 30, 40, 50};
    EXPECT_FALSE(centroid_report(mz, y, 10.0, 11.0, 0.0).has_value());  // no pair inside
    // No sample lies between 3.2 and 3.8.
    EXPECT_FALSE(centroid_report(mz, y, 3.2, 3.8, 0.0).has_value());    // no pair
    // Points 3 and 2 lie on the cursors, and one pair is enough for a report.
    EXPECT_TRUE(centroid_report(mz, y, 2.0, 3.0, 0.0).has_value());
}

TEST(RegionAnalysis, BackgroundIsTheMeanStrictlyBetweenTheCursors)
{
    const std::vector<double> mz = {5, 4, 3, 2, 1};
    const std::vector<float> y = {10, 20, 30, 40, 50};
    EXPECT_EQ(background_level_between(mz, y, 4.0, 1.5), 35.0);  // 3 and 2; 4 is on a cursor
    // All five points lie inside: (10 + 20 + 30 + 40 + 50) / 5 = 30.
    EXPECT_EQ(background_level_between(mz, y, 0.0, 9.0), 30.0);
    EXPECT_FALSE(background_level_between(mz, y, 4.2, 4.8).has_value());
    EXPECT_FALSE(background_level_between(mz, y, 4.0, 4.0).has_value());
}

TEST(RegionAnalysis, AreaTextSwitchesToTheExponentOutside0001To10000)
{
    const struct {
        double area;
        const char* text;
    } cases[] = {
        {12.5, " area =   12.500"},    {20000.0, " area =2.000e+04"}, {0.0005, " area =5.000e-04"},
        {10000.0, " area =10000.000"}, {0.001, " area =    0.001"},   {-3.0, " area =-3.000e+00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(area_text(c.area), c.text) << c.area;
    EXPECT_EQ(centroid_text(1000.12346), " centroid =  1000.1235");
}

TEST(RegionAnalysis, DisplayedTraceIsWrittenLineByLineOrReported)
{
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("tavix_region_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "trace.txt").string();
    {
        std::ofstream old(path);
        // A longer existing file shows that the write replaces the whole file rather than
        // overwriting its start.
        old << "an older, longer file that must be replaced as a whole\n";
    }
    const std::vector<double> x = {1000.5, 999.25};
    const std::vector<float> y = {3.5f, 0.0f};
    std::string error;
    ASSERT_EQ(write_displayed_trace(path, x, y, error), 0) << error;
    // Binary mode reads the "\r\n" endings exactly as they were written.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "  1000.500000        3.500000\r\n  999.250000        0.000000\r\n");

    // A path under a folder that does not exist must fail, and the error must name the path.
    const std::string missing = (folder / "no such folder" / "trace.txt").string();
    EXPECT_NE(write_displayed_trace(missing, x, y, error), 0);
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    fs::remove_all(folder);
}
