/*
 * Tests the peak annotation helpers. peak_label rounds a peak's m/z and abundance by display
 * preferences and formats both; hd_rows builds table rows from hidden per-peak values and a stick
 * spectrum's m/z list; and hd_centre and hd_row_text work on those rows.
 */
#include "peaks/peak_labels.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(PeakLabel, RoundsByThePreferencesAndPrintsBothNumbers)
{
    struct Case {
        double mz, abundance;
        int mz_decimals, abundance_mode;
        double x, y;
        const char* text;
    };
    // Abundance modes 0, 1 and 2 round to 0, 1 and 2 decimals. The text always prints the rounded
    // values with six decimals.
    const Case cases[] = {
        {524.26789, 1234.56, 2, 1, 524.27, 1234.6, "524.270000, 1234.600000"},
        {524.26789, 1234.56, 5, 2, 524.26789, 1234.56, "524.267890, 1234.560000"},
        {524.26789, 1234.56, 1, 0, 524.3, 1235, "524.300000, 1235.000000"},
        // Outside 1 to 5 the m/z is an integer.
        {524.26789, 1234.56, 0, 1, 524, 1234.6, "524.000000, 1234.600000"},
        {524.76789, 1234.56, 6, 1, 525, 1234.6, "525.000000, 1234.600000"},
        {524.26789, 1234.56, -3, 1, 524, 1234.6, "524.000000, 1234.600000"},
    };
    for (const Case& c : cases) {
        const PeakLabel l = peak_label(c.mz, c.abundance, c.mz_decimals, c.abundance_mode);
        EXPECT_DOUBLE_EQ(l.x, c.x) << c.text;
        EXPECT_DOUBLE_EQ(l.y, c.y) << c.text;
        EXPECT_EQ(l.text, c.text);
    }
    // leading_number reads the number at the start of a string, ignoring any trailing unit, and
    // gives 0 for an empty string.
    EXPECT_DOUBLE_EQ(leading_number("524.267890"), 524.26789);
    EXPECT_DOUBLE_EQ(leading_number("12.5 %"), 12.5);
    EXPECT_DOUBLE_EQ(leading_number(""), 0.0);
}

namespace {

ScanParams stick_spectrum(const std::vector<double>& mz)
{
    ScanParams s;
    s.domain = domain_stick_list;
    for (double m : mz) {
        PeakRecord p;
        p.mz = m;
        s.peaks.push_back(p);
    }
    return s;
}

std::vector<HiddenPeakValues> values(const std::vector<double>& heights, double fwhm)
{
    std::vector<HiddenPeakValues> v;
    for (double h : heights) {
        HiddenPeakValues x;
        x.height = h;
        x.fwhm = fwhm;
        x.frequency = 1000;
        v.push_back(x);
    }
    return v;
}

}  // namespace

TEST(HDRows, SpacingRelativeAbundanceAndWeightedCentre)
{
    const ScanParams s = stick_spectrum({600.30, 600.80, 601.31});
    // Heights 100, 200 and 100 at an FWHM of 0.006. Relative comes out as height over 200 times
    // 100, and scaled as height times 2.0.
    const std::vector<HDRow> rows = hd_rows(values({100, 200, 100}, 0.006), s, 200, 2.0);
    ASSERT_EQ(rows.size(), 3u);
    // Spacing is the m/z step from the previous peak, and 0 for the first peak.
    const double spacing[] = {0, 0.5, 0.51};
    const double relative[] = {50, 100, 50};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].number, static_cast<int>(i) + 1);
        EXPECT_NEAR(rows[i].spacing, spacing[i], 1e-9);
        EXPECT_DOUBLE_EQ(rows[i].relative, relative[i]);
        EXPECT_DOUBLE_EQ(rows[i].scaled, 2.0 * (i == 1 ? 200 : 100));
    }
    // Resolving power is m/z divided by FWHM.
    EXPECT_NEAR(rows[1].resolving_power, 600.80 / 0.006, 1e-6);
    ASSERT_TRUE(hd_centre(rows).has_value());
    // A height-weighted mean: (600.30*100 + 600.80*200 + 601.31*100) / 400 = 600.8025.
    EXPECT_NEAR(*hd_centre(rows), 600.8025, 1e-9);
    // The last field is the resolving power, 601.31 / 0.006 = 100218.3, printed as an integer.
    EXPECT_EQ(hd_row_text(rows[2]),
              "\033p20c3\033p100c601.3100\033p180c0.5100\033p300c1000.00\033p410c50.0000"
              "\033p510c200.0000\033p610c100218");
}

// No centre exists without rows or without abundance: it is left blank, not NaN.
TEST(HDRows, NoCentreWithoutRowsOrAbundance)
{
    EXPECT_FALSE(hd_centre({}).has_value());
    const ScanParams s = stick_spectrum({600.3, 600.8});
    EXPECT_FALSE(hd_centre(hd_rows(values({0, 0}, 0.01), s, 100, 1)).has_value());
    // A peak without a width has no resolving power rather than an infinite one.
    EXPECT_EQ(hd_rows(values({10, 10}, 0), s, 100, 1)[0].resolving_power, 0.0);
}
