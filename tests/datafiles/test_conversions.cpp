/*
 * Checks the conversions between point index, frequency and m/z for a ScanParams record across
 * calibration laws, detect modes and source kinds. Array forms and single-value forms are compared
 * with each other and with worked numbers. The checks also cover how negative, infinite and
 * unknown cases are reported. The later tests cover walking calibrations with segment tables,
 * lookups in an explicit x axis, and the mapping between points and the values of each display
 * view.
 */
#include "datafiles/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/base/console.h"

namespace {

// Every test starts from the defaults, so only the fields it sets differ from one record to the
// next.
ScanParams default_record()
{
    ScanParams s;
    Set_Default_Parameters(&s);
    return s;
}

// With C = 0 these coefficients give m/z = A / (f + B). At 100 kHz that is 184265162.3 /
// 100016.417 = 1842.349.
ScanParams bruker_record()
{
    ScanParams s = default_record();
    s.source_kind = source_bruker;
    s.cal_a = 184265162.300805;
    s.cal_b = 16.417159487674827;
    s.cal_c = 0;
    s.root_sign = 1;
    return s;
}

// Wraps the one-element array form. The -1 preset stays when the call writes nothing, and the
// unknown-type checks look for it.
double pt_tomass(double point, const ScanParams& s)
{
    double m = -1;
    Pt_tomass(&point, &m, 1, s);
    return m;
}

double mass_topt(double mz, const ScanParams& s)
{
    double p = -1;
    Mass_topt(&mz, &p, 1, s);
    return p;
}

double freq_tomass(double f, const ScanParams& s)
{
    double m = -1;
    Freq_tomass(&f, &m, 1, s);
    return m;
}

}  // namespace

TEST(Conversions, WorkedExamples)
{
    const ScanParams def = default_record();
    // The default law at 100 kHz gives 475.03. Freq_topt puts 100 kHz at index 1638.4, so points
    // are 100000 / 1638.4 = 61.035 Hz apart. Every other form must land on the same index and m/z
    // pair.
    EXPECT_EQ(freq_tomass(100000.0, def), 475.0297375319523);
    double f = 100000.0, index = 0;
    Freq_topt(&f, &index, 1, def);
    EXPECT_DOUBLE_EQ(index, 1638.4);
    EXPECT_NEAR(pt_tomass(index, def), 475.0297375319523, 1e-11);
    EXPECT_NEAR(SPt_tomass(index, def), 475.0297375319523, 1e-11);
    EXPECT_NEAR(mass_topt(475.0297375319523, def), 1638.4, 1e-9);
    EXPECT_NEAR(SMass_toPt(475.0297375319523, def), 1638.4, 1e-9);
    EXPECT_NEAR(One_mass_topt(475.0297375319523, def), 1638.4, 1e-9);

    const ScanParams bruker = bruker_record();
    EXPECT_EQ(freq_tomass(100000.0, bruker), 1842.349161607869);
    EXPECT_NEAR(pt_tomass(index, bruker), 1842.349161607869, 1e-10);
    EXPECT_NEAR(mass_topt(1842.349161607869, bruker), 1638.4, 1e-9);
    EXPECT_NEAR(One_pt_tomass(index, bruker), 1842.349161607869, 1e-10);
}

// Every detect mode under every law: forward and inverse agree, and the single-value
// forms agree with the array forms.
TEST(Conversions, DetectModesTimesLawsRoundTrip)
{
    struct Law {
        const char* name;
        int type;
        int source;
        double A, B, C;
        int root_sign;
    };
    // The walking types carry no segments here, so they fall back to the record's own A and B,
    // which the round trip must still honour.
    const Law laws[] = {
        {"two-term", cal_two_term, source_tavix, 47536770.867829, -3379711463.376564, 0, 0},
        {"walking without segments", cal_walking, source_tavix, 47536770.867829, -3379711463.376564,
         0, 0},
        {"ladder walking without segments", cal_walking_ladder, source_odyssey, 47536770.0, -3.0e9,
         0, 0},
        {"root", cal_root, source_tavix, 1.07e8, 12.0, -2.0e6, 0},
        {"three-term", cal_three_term, source_odyssey, 0.0125, 1.0745e8, -3.2e9, 0},
        {"bruker", cal_two_term, source_bruker, 184265162.300805, 16.417159487674827, 0, 1},
        {"bruker walking", cal_walking, source_bruker, 184265162.300805, 16.417159487674827, 0, 1},
        {"bruker root", cal_two_term, source_bruker, 1.84e8, 16.4, -5.0e6, 0},
    };
    // Mode 0 is direct and needs no reference, while the heterodyne modes use 1.2 MHz.
    const double ref_freq[] = {0, 1.2e6, 1.2e6, 1.2e6};
    for (int mode = 0; mode < 4; ++mode) {
        for (const Law& law : laws) {
            SCOPED_TRACE(std::string(law.name) + ", detect mode " + std::to_string(mode));
            ScanParams s = default_record();
            s.detect_mode = mode;
            s.ref_freq = ref_freq[mode];
            s.cal_type = law.type;
            s.source_kind = law.source;
            s.cal_a = law.A;
            s.cal_b = law.B;
            s.cal_c = law.C;
            s.root_sign = law.root_sign;
            s.trap_voltage = -2.5;  // only |V| may count
            const std::vector<double> pts = {100.25, 5000.0, 12000.5};
            std::vector<double> mz(pts.size()), back(pts.size()), freq(pts.size());
            Pt_tomass(pts.data(), mz.data(), 3, s);
            Mass_topt(mz.data(), back.data(), 3, s);
            Pt_tofreq(pts.data(), freq.data(), 3, s);
            for (size_t i = 0; i < pts.size(); ++i) {
                ASSERT_TRUE(std::isfinite(mz[i]));
                ASSERT_NE(mz[i], 0.0);
                EXPECT_NEAR(back[i], pts[i], 1e-6) << "mz " << mz[i];
                EXPECT_DOUBLE_EQ(freq_tomass(freq[i], s), mz[i]);
                // In these laws the single-value m/z reports a negative result as 100000 instead
                // of passing it on.
                EXPECT_EQ(SPt_tomass(pts[i], s), mz[i] < 0 ? 100000.0 : std::max(mz[i], 0.0));
                // The One_ forms are not compared under the root law.
                if (law.type != cal_root) {
                    EXPECT_EQ(One_pt_tomass(pts[i], s), mz[i]);
                    EXPECT_NEAR(One_mass_topt(mz[i], s), pts[i], 1e-6);
                }
                // SMass_toPt is checked only where the m/z is positive, because a negative one is
                // reported as 100000 and cannot be inverted.
                if (mz[i] > 0) {
                    EXPECT_NEAR(SMass_toPt(mz[i], s), pts[i], 1e-6);
                }
            }
            double f_back[3];
            Freq_topt(freq.data(), f_back, 3, s);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(f_back[i], pts[i], 1e-9);
        }
    }
}

TEST(Conversions, NegativeMzRule)
{
    // bandwidth == points gives df = 1 Hz, so point 1 sits at 1 Hz.
    struct Case {
        const char* name;
        int type, source;
        double A, B, C;
        int root_sign;
        double pt, spt, one;
    };
    // pt, spt and one are the results of the array, SPt_ and One_ forms at point 1, which is 1 Hz.
    // A negative m/z becomes 100000, except that bruker records pass it through the array and One_
    // forms while SPt_ still reports 100000. With C = 25, the bruker root sign chooses between -5
    // and 5.
    const Case cases[] = {
        {"two-term", cal_two_term, source_tavix, 0, -5, 0, 0, 100000, 100000, 100000},
        {"walking, no segments", cal_walking, source_tavix, 0, -5, 0, 0, 100000, 100000, 100000},
        {"three-term", cal_three_term, source_tavix, -5, 0, 0, 0, 100000, 100000, 100000},
        {"bruker", cal_two_term, source_bruker, -5, 0, 0, 0, -5, 100000, -5},
        {"bruker ladder", cal_walking_ladder, source_bruker, -5, 0, 0, 0, -5, 100000, -5},
        {"bruker root, sign 1", cal_two_term, source_bruker, 0, 0, 25, 1, -5, 1.0, -5},
        {"bruker root, sign 0", cal_two_term, source_bruker, 0, 0, 25, 0, 5, 5, 5},
        {"root", cal_root, source_tavix, 0, 0, 25, 1, -5, 100000, 1.0},
        {"unused type 2", 2, source_tavix, 0, -5, 0, 0, 1.0, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanParams s = default_record();
        s.points = 1000;
        s.bandwidth = 1000;
        s.cal_type = c.type;
        s.source_kind = c.source;
        s.cal_a = c.A;
        s.cal_b = c.B;
        s.cal_c = c.C;
        s.root_sign = c.root_sign;
        EXPECT_EQ(pt_tomass(1.0, s), c.pt);
        EXPECT_EQ(SPt_tomass(1.0, s), c.spt);
        EXPECT_EQ(One_pt_tomass(1.0, s), c.one);
    }
}

TEST(Conversions, PointZeroAndZeroVoltage)
{
    ScanParams s = default_record();
    // f = 0: A/0 + B/0 with B < 0 is not a number and is passed on.
    EXPECT_TRUE(std::isnan(pt_tomass(0.0, s)));
    s.cal_b = 1;
    // B = 1 makes A/0 + B/0 positive infinity, which is passed on unchanged.
    EXPECT_EQ(pt_tomass(0.0, s), INFINITY);
    s.cal_a = -1;  // negative infinity falls under the negative check
    s.cal_b = -1;
    EXPECT_EQ(pt_tomass(0.0, s), 100000.0);

    // V = 0: law 0 is A/f and Mass_topt inverts it exactly; SMass_toPt takes V' = 1.
    ScanParams v0 = default_record();
    v0.trap_voltage = 0;
    // df is the spacing of the points in Hz, used to turn a frequency back into an index.
    const double df = v0.bandwidth / v0.points;
    EXPECT_DOUBLE_EQ(pt_tomass(2000.0, v0), v0.cal_a / (2000.0 * df));
    EXPECT_DOUBLE_EQ(mass_topt(500.0, v0), v0.cal_a / 500.0 / df);
    ScanParams v1 = v0;
    v1.trap_voltage = 1.0;
    // At V = 0 SMass_toPt gives the same index as at V = 1, so it parts from Mass_topt, which
    // keeps the exact A/f inverse.
    EXPECT_EQ(SMass_toPt(500.0, v0), SMass_toPt(500.0, v1));
    EXPECT_NE(SMass_toPt(500.0, v0), mass_topt(500.0, v0));
}

TEST(Conversions, IndexConversionEdges)
{
    // Detect mode 3: point 0 has the highest frequency, so an m/z below it lies before point 0.
    ScanParams s = default_record();
    s.detect_mode = detect_heterodyne_above;
    s.ref_freq = 1.2e6;
    const double m0 = pt_tomass(0.0, s);
    // SMass_toPt clamps an index that lies before the start to 0, while One_mass_topt returns the
    // negative index.
    EXPECT_EQ(SMass_toPt(m0 * 0.9, s), 0.0);
    EXPECT_LT(One_mass_topt(m0 * 0.9, s), 0.0);

    // Zero B (two-term) or zero C (three-term): the rationalised form's limit.
    ScanParams b0 = default_record();
    b0.cal_b = 0;
    const double df = b0.bandwidth / b0.points;
    // With B = 0 the two-term law is A/f, so the index is A / m / df.
    EXPECT_DOUBLE_EQ(SMass_toPt(500.0, b0), b0.cal_a / 500.0 / df);
    ScanParams c0 = default_record();
    c0.cal_type = cal_three_term;
    c0.cal_a = 0.5;
    c0.cal_b = 1.0e8;
    c0.cal_c = 0;
    // With C = 0 the three-term inverse is f = B / (m - A), here 1e8 / 499.5 = 200200.2 Hz, which
    // is then divided by df.
    EXPECT_DOUBLE_EQ(SMass_toPt(500.0, c0), 1.0e8 / (500.0 - 0.5) / df);
    EXPECT_NEAR(pt_tomass(SMass_toPt(500.0, c0), c0), 500.0, 1e-9);

    // Unknown law: SMass_toPt uses f = 1, One_mass_topt f = 0; unknown mode gives 0 / the
    // frequency.
    ScanParams odd = default_record();
    odd.cal_type = 7;
    EXPECT_DOUBLE_EQ(SMass_toPt(500.0, odd), 1.0 / df);
    EXPECT_EQ(One_mass_topt(500.0, odd), 0.0);
    double untouched = -3;
    const double m = 500;
    // Mass_topt writes nothing for an unknown law, so the -3 preset survives.
    Mass_topt(&m, &untouched, 1, odd);
    EXPECT_EQ(untouched, -3);
    odd.cal_type = cal_two_term;
    odd.detect_mode = 9;
    EXPECT_EQ(SMass_toPt(500.0, odd), 0.0);
    // Under the unknown mode 9, One_mass_topt returns the law-0 frequency, which is the default
    // record's index times df, rather than an index.
    EXPECT_DOUBLE_EQ(One_mass_topt(500.0, odd), mass_topt(500.0, default_record()) * df);
    // The single-value m/z of an unknown mode is that of 1 Hz.
    EXPECT_EQ(SPt_tomass(3.0, odd), 100000.0);  // A + B < 0
    odd.cal_b = 1.0e6;
    // With B = 1e6 the 1 Hz value A + B is positive, so it passes through as it is.
    EXPECT_EQ(SPt_tomass(3.0, odd), odd.cal_a + 1.0e6);
}

TEST(Conversions, FrequencyOfPoints)
{
    ScanParams s = default_record();
    const double df = s.bandwidth / s.points;
    // The single-value form uses the direct spacing p * df.
    EXPECT_EQ(SPt_tofreq(100, s), 100 * df);
    struct Case {
        int mode;
        double f_of_10;
    };
    // Mode 1 adds p * df to the reference, mode 2 also starts 5e5 below the reference, and mode 3
    // counts down from the reference.
    const Case cases[] = {
        {0, 10 * df}, {1, 1.2e6 + 10 * df}, {2, 1.2e6 - 5e5 + 10 * df}, {3, 1.2e6 - 10 * df}};
    for (const Case& c : cases) {
        s.detect_mode = c.mode;
        s.ref_freq = 1.2e6;
        const double p = 10;
        double f = 0;
        Pt_tofreq(&p, &f, 1, s);
        EXPECT_EQ(f, c.f_of_10) << "mode " << c.mode;
        if (c.mode != 0) {
            // SPt_tofreq answers -1 for modes 1 to 3.
            EXPECT_EQ(SPt_tofreq(10, s), -1.0);
        }
    }
    // Mode 4 is unknown, and none of the three array forms writes its output, so -7 survives.
    s.detect_mode = 4;
    double f = -7;
    const double p = 10;
    Pt_tofreq(&p, &f, 1, s);
    Freq_topt(&p, &f, 1, s);
    Pt_tomass(&p, &f, 1, s);
    EXPECT_EQ(f, -7);
}

namespace {

// Two segments with a gap between 150 kHz and 200 kHz, on a 1 Hz grid so that
// point index == direct-mode frequency.
ScanParams walking_record(int segment_mode)
{
    // Setting points equal to bandwidth gives 1 Hz per point.
    ScanParams s = default_record();
    s.points = 1000000;
    s.bandwidth = 1000000;
    s.cal_type = cal_walking;
    s.trap_voltage = -2.0;
    // Each segment runs from its start frequency down to its end. The upper one covers 200 to 300
    // kHz and the lower one 100 to 150 kHz, which leaves the gap between them.
    calpair upper{4.75e7, -1.6e9, 300000, 200000, 0, 0, -1};
    calpair lower{4.76e7, -1.7e9, 150000, 100000, 0, 0, 3};
    // Distinct start_mz and end_mz values let segment mode 2 show which bound was returned.
    upper.start_mz = 111.0;
    upper.end_mz = 222.0;
    lower.start_mz = 333.0;
    lower.end_mz = 444.0;
    s.segments = {upper, lower};
    s.segment_count = 2;
    s.segment_mode = segment_mode;
    return s;
}

// The segment law is m/z = A/f + B V / f^2, with V passed as the magnitude 2 of the record's -2 V.
double seg_law(const calpair& c, double V, double f) { return (c.A + c.B * V / f) / f; }

}  // namespace

TEST(Conversions, WalkingSegmentsGapsAndBounds)
{
    for (int mode : {0, 2}) {
        SCOPED_TRACE("segment mode " + std::to_string(mode));
        ScanParams s = walking_record(mode);
        s.detect_mode = detect_heterodyne_below;  // segments use the direct-mode frequency anyway
        // With a 5 MHz reference and 1 Hz points, the single-value form sees point 120000 at 5e6 +
        // 120000 = 5.12e6 Hz and applies the record's two-term law there.
        s.ref_freq = 5e6;
        const calpair& up = s.segments[0];
        const calpair& lo = s.segments[1];
        const std::vector<double> pts = {250000.5, 175000, 120000, 50000,
                                         300000,   200000, 150000, 100000};
        std::vector<double> mz(pts.size());
        Pt_tomass(pts.data(), mz.data(), static_cast<int>(pts.size()), s);
        // Point 250000.5 falls in the upper segment and is converted at f = point rather than at
        // the heterodyne frequency.
        EXPECT_DOUBLE_EQ(mz[0], seg_law(up, 2.0, 250000.5));
        EXPECT_EQ(mz[1], 175000);  // in the gap: the frequency stands
        EXPECT_DOUBLE_EQ(mz[2], seg_law(lo, 2.0, 120000));
        EXPECT_EQ(mz[3], 50000);  // below every segment
        if (mode == 2) {
            // In segment mode 2, a point on a segment's start or end frequency returns that
            // segment's start_mz or end_mz.
            EXPECT_EQ(mz[4], 111.0);
            EXPECT_EQ(mz[5], 222.0);
            EXPECT_EQ(mz[6], 333.0);
            EXPECT_EQ(mz[7], 444.0);
        } else {
            EXPECT_DOUBLE_EQ(mz[4], seg_law(up, 2.0, 300000));
            EXPECT_DOUBLE_EQ(mz[5], seg_law(up, 2.0, 200000));  // first segment holding it wins
            EXPECT_DOUBLE_EQ(mz[6], seg_law(lo, 2.0, 150000));
        }
        // Single-value forms ignore the segments and use law 0 with the record's A and B.
        EXPECT_DOUBLE_EQ(SPt_tomass(120000, s),
                         s.cal_a / 5.12e6 + s.cal_b * 2.0 / (5.12e6 * 5.12e6));
        // The output may be the input array itself.
        std::vector<double> inplace = pts;
        Pt_tomass(inplace.data(), inplace.data(), static_cast<int>(inplace.size()), s);
        EXPECT_EQ(inplace, mz);
    }
}

TEST(Conversions, WalkingTablePrintsOnlyExistingSegments)
{
    struct Case {
        int segment_mode;
        size_t lines;
    };
    // The expected console lines per segment mode are one per segment for modes 0 and 1, one for
    // mode 3, and none for modes 5 and 2.
    const Case cases[] = {{0, 2}, {1, 2}, {3, 1}, {5, 0}, {2, 0}};
    for (const Case& c : cases) {
        ScanParams s = walking_record(c.segment_mode);
        console_clear();
        const double p = 120000;
        double m;
        Pt_tomass_walking(&p, &m, 1, s);
        EXPECT_EQ(console_lines().size(), c.lines) << "segment mode " << c.segment_mode;
    }
    ScanParams s = walking_record(0);
    console_clear();
    const double p = 120000;
    double m;
    Pt_tomass(&p, &m, 1, s);
    ASSERT_FALSE(console_lines().empty());
    // Pt_tomass also prints the table in segment mode 0, one line per segment with six decimals.
    EXPECT_EQ(console_lines()[0],
              "A0 = 47500000.000000, B0 = -1600000000.000000, startfreq[0] = 300000.000000, "
              "endfreq[0] = 200000.000000");
}

TEST(Conversions, WalkingFallbacks)
{
    // A count larger than the table must not read past it.
    ScanParams s = walking_record(0);
    // segment_count claims 5 against a two-entry table, yet point 120000 still resolves in the
    // lower segment.
    s.segment_count = 5;
    const double p = 120000;
    double m = 0;
    Pt_tomass(&p, &m, 1, s);
    EXPECT_DOUBLE_EQ(m, seg_law(s.segments[1], 2.0, 120000));

    // No segments: law 0 with the record's coefficients, by the record's detect mode.
    ScanParams bare = walking_record(0);
    bare.segments.clear();
    bare.segment_count = 0;
    ScanParams plain = bare;
    plain.cal_type = cal_two_term;
    // With the table empty, the walking record converts exactly like a two-term record.
    EXPECT_EQ(pt_tomass(120000, bare), pt_tomass(120000, plain));

    // Bruker records never use segments.
    ScanParams bruker = walking_record(2);
    bruker.source_kind = source_bruker;
    bruker.cal_a = 184265162.300805;
    bruker.cal_b = 16.417159487674827;
    // A source_bruker record takes A / (f + B) whatever its segments and segment mode, through
    // both Pt_tomass and Pt_tomass_walking.
    EXPECT_DOUBLE_EQ(pt_tomass(100000, bruker), 184265162.300805 / (100000 + 16.417159487674827));
    double w = 0;
    const double pb = 100000;
    Pt_tomass_walking(&pb, &w, 1, bruker);
    EXPECT_DOUBLE_EQ(w, 184265162.300805 / (100000 + 16.417159487674827));
}

TEST(Conversions, IndexFromExplicitAxis)
{
    ScanParams s = default_record();
    s.x_axis = {100, 200, 300};
    s.points = 3;
    struct Case {
        double mz;
        int index;
    };
    // An m/z below the first axis value gives -1, one between two values gives the lower index,
    // and one beyond the last gives the last index.
    const Case cases[] = {{50, -1}, {100, 0}, {250, 1}, {300, 2}, {1000, 2}};
    for (const Case& c : cases) {
        int index = 99;
        GetIndexFromMassXcal(c.mz, &index, s);
        EXPECT_EQ(index, c.index) << c.mz;
    }
    s.points = 10;  // a count beyond the axis never reads past it
    int index = 99;
    GetIndexFromMassXcal(1000, &index, s);
    EXPECT_EQ(index, 2);
    s.x_axis.clear();
    GetIndexFromMassXcal(1000, &index, s);
    // An empty axis gives -1.
    EXPECT_EQ(index, -1);
}

TEST(Conversions, FreqToMassLaws)
{
    ScanParams s = default_record();
    s.cal_a = 1.0e8;
    s.cal_b = 0;
    EXPECT_EQ(freq_tomass(1.0e6, s), 100.0);
    s.cal_a = -1.0e8;
    // A negative m/z from the law is reported as 100000.
    EXPECT_EQ(freq_tomass(1.0e6, s), 100000.0);
    // Root law in its quadratic root form: m solves (B - f) m^2 + A m + C = 0.
    ScanParams r = default_record();
    r.cal_type = cal_root;
    r.cal_a = 1.07e8;
    r.cal_b = 12.0;
    r.cal_c = -2.0e6;
    for (int sign : {0, 1}) {
        r.root_sign = sign;
        const double f = 250000, m = freq_tomass(f, r);
        // The residual is checked relative to A |m|, the size of the linear term, for both root
        // signs.
        EXPECT_NEAR((r.cal_b - f) * m * m + r.cal_a * m + r.cal_c, 0.0,
                    1e-6 * r.cal_a * std::abs(m));
    }
    // Walking types use the plain A and B, the ladder type included; unknown types write nothing.
    ScanParams w = walking_record(0);
    ScanParams plain = w;
    plain.cal_type = cal_two_term;
    EXPECT_EQ(freq_tomass(120000, w), freq_tomass(120000, plain));
    w.cal_type = cal_walking_ladder;
    EXPECT_EQ(freq_tomass(120000, w), freq_tomass(120000, plain));
    // Type 2 writes nothing, so the helper's -1 preset comes back.
    w.cal_type = 2;
    EXPECT_EQ(freq_tomass(120000, w), -1);
}

TEST(Conversions, AxisValuesAndPointsRoundTripInEveryView)
{
    // A two-term law on a heterodyne record, the frequency rising with the index (below) or
    // falling with it (above); the points chosen lie inside the record.
    const struct {
        const char* what;
        int detect_mode;
    } directions[] = {{"heterodyne below", detect_heterodyne_below},
                      {"heterodyne above", detect_heterodyne_above}};
    const struct {
        int axis_mode;
        double tolerance;  // in points
    } views[] = {{AXIS_POINT, 0}, {AXIS_TIME, 1e-9}, {AXIS_MASS, 1e-6}, {AXIS_FREQUENCY, 1e-9}};
    for (const auto& d : directions) {
        ScanParams s = default_record();
        s.points = 1 << 16;
        s.bandwidth = 1.0e6;
        s.ref_freq = 1.2e6;
        s.detect_mode = d.detect_mode;
        for (const auto& v : views) {
            SCOPED_TRACE(std::string(d.what) + ", view " + std::to_string(v.axis_mode));
            for (double point : {1.0, 1234.5, 40000.0, 65535.0}) {
                // Each point goes to the view's value and back again, and must return within that
                // view's tolerance.
                const double value = point_to_axis_value(point, v.axis_mode, s);
                EXPECT_NEAR(axis_value_to_point(value, v.axis_mode, s), point, v.tolerance)
                    << "value " << value;
            }
        }
        // The views without a point mapping give the fallback (0 unless asked otherwise).
        EXPECT_EQ(axis_value_to_point(12.5, AXIS_CHROMATOGRAM, s), 0.0);
        EXPECT_EQ(axis_value_to_point(12.5, AXIS_EXPLICIT_MASS, s, 12.5), 12.5);
        EXPECT_EQ(point_to_axis_value(12.5, AXIS_PEAKS, s), 0.0);
    }
    // Known values: 2 MHz sampling gives 0.5 µs a point; 1 MHz over 2^16 points is 15.26 Hz.
    ScanParams s = default_record();
    s.points = 1 << 16;
    s.bandwidth = 1.0e6;
    s.detect_mode = detect_direct;
    // The time view is in milliseconds, since 2000 * 0.5 µs = 1.0 ms. The frequency view is in
    // kHz, since 65536 * 15.26 Hz = 1000 kHz.
    EXPECT_DOUBLE_EQ(point_to_axis_value(2000, AXIS_TIME, s), 1.0);
    EXPECT_DOUBLE_EQ(axis_value_to_point(1.0, AXIS_TIME, s), 2000.0);
    EXPECT_NEAR(point_to_axis_value(65536, AXIS_FREQUENCY, s), 1000.0, 1e-9);
    // An unknown detect mode leaves the kHz view's conversion to the fallback.
    s.detect_mode = 7;
    EXPECT_EQ(axis_value_to_point(10.0, AXIS_FREQUENCY, s, -1.0), -1.0);
}
