#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../peaks/synthetic_spectrum.h"
#include "batch/batch_peak_list.h"
#include "batch/batch_peak_search.h"
#include "datafiles/conversions.h"
#include "datafiles/noise.h"
#include "plain_scan.h"
#include "platform/base/console.h"
#include "platform/base/text.h"

namespace {

// What the moving estimate should see: for every segment past the segment test, the m/z of the
// point after its valley (where an estimate may be made) and whether its apex is a peak under a
// fixed limit T.
struct PlainCandidate {
    double m;     // m/z of the point after the valley
    double apex;  // refined position, when accepted
    bool shaped;  // the apex is not barred and its parabola opens downwards
    double top;   // d[p]
};

std::vector<PlainCandidate> plain_candidates(const ScanParams& sp, int start, int end,
                                             double min_width, double U)
{
    std::vector<PlainCandidate> out;
    for (const PlainSegment& seg : plain_segments(sp.data, start, end, min_width, U))
        out.push_back({SPt_tomass(seg.valley + 1, sp), seg.apex, seg.shaped, seg.top});
    return out;
}

// Points of a range in the finder's own terms (direct detection: high m/z first).
void range_points(const ScanParams& sp, double low, double high, int* start, int* end)
{
    const double bounds[2] = {low, high};
    double pts[2] = {0, 0};
    Mass_topt(bounds, pts, 2, sp);
    *start = std::max(static_cast<int>(pts[1]), 1);
    *end = std::min(static_cast<int>(pts[0]), sp.points - 3);
}

// A petroleum-like spectrum between m/z 250 and 600: clusters every nominal mass, heights
// spread, on a baseline of 10 with noise of +-1.
ScanParams petro_like(int points)
{
    std::vector<SyntheticPeak> peaks;
    for (int nominal = 240; nominal <= 610; ++nominal)
        for (int j = 0; j < 3; ++j)
            peaks.push_back({nominal + 0.1 + 0.12 * j, 5.0 + (nominal * 7 + j * 13) % 60, 2.5});
    return synthetic_spectrum(points, 400000.0, peaks, 10.0, 1.0);
}

// An estimate that records where it was asked and gives a noise that depends on the centre, so
// that each peak's limit shows which estimate it was judged by.
struct RecordingNoise {
    std::vector<double> centres;
    std::vector<double> widths;
    static double baseline_at(double m) { return 10.0 + m / 100.0; }
    static double noise_at(double m) { return 1.0 + m / 1000.0; }
    BatchSearchSettings attach(BatchSearchSettings st)
    {
        st.estimate_noise = [this](const ScanParams&, double centre, double* noise, double width) {
            centres.push_back(centre);
            widths.push_back(width);
            *noise = noise_at(centre);
            return baseline_at(centre);
        };
        return st;
    }
};

BatchSearchSettings ext_settings(double low, double high)
{
    BatchSearchSettings st;
    st.low_mz = low;
    st.high_mz = high;
    st.min_peak_width = 3;
    st.sn_mode = true;
    st.sn_factor = 10.0f;
    st.rejection_threshold = 0.0f;
    return st;
}

}  // namespace

// The range 250 to 600 is scanned downwards; the first candidate past the segment test gets an
// estimate centred on it, the next comes at the first candidate more than 50 below, and every
// peak is judged by (and its S/N taken against) the estimate in force when it was met.
TEST(BatchPeakExt, MovingNoiseEstimate)
{
    const ScanParams sp = petro_like(1 << 18);
    int start = 0, end = 0;
    range_points(sp, 250, 600, &start, &end);
    const std::vector<PlainCandidate> cands = plain_candidates(sp, start, end, 3, 0.0);
    ASSERT_GT(cands.size(), 100u);

    // Expected centres, and the accepted apexes with the limit of their estimate.
    std::vector<double> want_centres;
    std::vector<double> want_apex, want_sn;
    double current = 0;
    for (const PlainCandidate& c : cands) {
        if (want_centres.empty() || c.m < want_centres.back() - 50)
            want_centres.push_back(c.m);
        current = want_centres.back();
        const float T = static_cast<float>(10.0 * RecordingNoise::noise_at(current) +
                                           RecordingNoise::baseline_at(current));
        if (c.shaped && c.top > T) {
            want_apex.push_back(c.apex);
            want_sn.push_back(current);
        }
    }

    RecordingNoise rec;
    const BatchSearchResult r = batch_find_peaks_ext(sp, rec.attach(ext_settings(600, 250)));
    ASSERT_FALSE(r.range_error);
    EXPECT_EQ(rec.centres, want_centres);
    ASSERT_GE(rec.centres.size(), 6u);
    EXPECT_GT(rec.centres.front(), 590.0);  // downwards from 600
    for (double w : rec.widths)
        EXPECT_EQ(w, 100.0);
    ASSERT_EQ(r.items.size(), want_apex.size());
    ASSERT_GT(r.items.size(), 50u);
    for (size_t i = 0; i < want_apex.size(); ++i) {
        const BatchListItem& it = r.items[i];
        ASSERT_EQ(it.position, want_apex[i]) << i;
        const double m = want_sn[i];
        EXPECT_NEAR(
            it.sn, (it.height - RecordingNoise::baseline_at(m)) / RecordingNoise::noise_at(m), 1e-9)
            << i;
        EXPECT_EQ(it.number, static_cast<int>(i) + 1);
    }
    // Records: height, m/z and FWHM; frequency and S/N stay in the lists.
    for (size_t i = 0; i < r.records.size(); ++i) {
        EXPECT_EQ(r.records[i].position, r.items[i].mz);
        EXPECT_EQ(r.records[i].height, r.items[i].height);
        EXPECT_EQ(r.records[i].fwhm, r.items[i].fwhm);
        EXPECT_EQ(r.records[i].frequency, 0.0);
        EXPECT_EQ(r.records[i].mz, 0.0);
        EXPECT_EQ(r.records[i].sn, 0.0);
    }
}

// With the rejection threshold 0 only the minimum width rejects a segment: under a fixed
// estimate the finder accepts what the plain walk accepts with a noise limit of 0.
TEST(BatchPeakExt, OnlyTheWidthRejectsAtThresholdZero)
{
    const ScanParams sp = petro_like(1 << 17);
    int start = 0, end = 0;
    range_points(sp, 300, 500, &start, &end);
    for (double width : {1.0, 3.0, 5.0, 8.0}) {
        BatchSearchSettings st = ext_settings(300, 500);
        st.min_peak_width = width;
        st.sn_factor = 2.0f;
        st.estimate_noise = [](const ScanParams&, double, double* noise, double) {
            *noise = 5.0;
            return 3.0;
        };
        const BatchSearchResult r = batch_find_peaks_ext(sp, st);
        std::vector<double> want;
        for (const PlainCandidate& c : plain_candidates(sp, start, end, width, 0.0))
            if (c.shaped && c.top > 13.0)
                want.push_back(c.apex);
        ASSERT_EQ(r.items.size(), want.size()) << width;
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(r.items[i].position, want[i]) << width << " " << i;
    }
}

// Without S/N mode the thresholds are the batch finders': absolute or relative, no estimate.
TEST(BatchPeakExt, WithoutSignalToNoiseMode)
{
    const ScanParams sp = petro_like(1 << 17);
    BatchSearchSettings st = ext_settings(300, 500);
    st.sn_mode = false;
    st.peak_threshold = 40;
    st.noise_threshold = 20;
    int estimates = 0;
    st.estimate_noise = [&estimates](const ScanParams&, double, double* noise, double) {
        ++estimates;
        *noise = 1;
        return 0.0;
    };
    BatchSearchSettings grid = st;
    grid.estimate_noise = nullptr;
    const BatchSearchResult r = batch_find_peaks_ext(sp, st);
    const BatchSearchResult want = batch_find_peaks(sp, grid);
    EXPECT_EQ(estimates, 0);
    ASSERT_EQ(r.count, want.count);
    ASSERT_GT(r.count, 10);
    for (size_t i = 0; i < r.items.size(); ++i) {
        EXPECT_EQ(r.items[i].position, want.items[i].position);
        EXPECT_EQ(r.items[i].sn, 0.0);
    }
    st.relative_thresholds = 1;
    grid.relative_thresholds = 1;
    EXPECT_EQ(batch_find_peaks_ext(sp, st).count, batch_find_peaks(sp, grid).count);
}

// In the auto-calibration mode the records keep point positions and the lists are turned round
// with the S/N travelling with its peak; outside it, the written list shows m/z locations.
TEST(BatchPeakExt, AutocalReversalAndWrittenList)
{
    const ScanParams sp = petro_like(1 << 17);
    BatchSearchSettings st = ext_settings(300, 500);
    const BatchSearchResult plain = batch_find_peaks_ext(sp, st);
    st.autocal = true;
    const BatchSearchResult cal = batch_find_peaks_ext(sp, st);
    const size_t n = plain.items.size();
    ASSERT_GT(n, 10u);
    ASSERT_EQ(cal.items.size(), n);
    ASSERT_EQ(cal.visible_rows.size(), n);
    for (size_t i = 0; i < n; ++i) {
        const BatchListItem& a = cal.items[i];
        const BatchListItem& b = plain.items[n - 1 - i];
        EXPECT_EQ(a.position, b.position);
        EXPECT_EQ(a.sn, b.sn);
        EXPECT_EQ(a.number, static_cast<int>(n - i));
        EXPECT_EQ(a.number_label, static_cast<int>(i) + 1);
        EXPECT_EQ(cal.records[i].position, plain.items[i].position);
    }
    // Ascending m/z after the reversal (direct detection).
    for (size_t i = 1; i < n; ++i)
        EXPECT_GT(cal.items[i].mz, cal.items[i - 1].mz);

    ScanParams listed = sp;
    listed.peaks = plain.records;
    listed.peak_count = plain.count;
    BatchPeakListOptions o;
    o.search_low_mz = 300;
    o.search_high_mz = 500;
    const std::string text = format_batch_peak_list(listed, plain.max, o);
    // Rows run from the last record to the first: the lowest m/z first.
    const std::string first_row = c_sprintf(" %10.5f", plain.items.back().mz);
    EXPECT_NE(text.find(first_row), std::string::npos) << first_row;
}

TEST(BatchPeakExt, RangeErrorAndDiagnostics)
{
    const ScanParams sp = petro_like(1 << 16);
    // Bounds closer than three points.
    const double m = SPt_tomass(20000.5, sp);
    BatchSearchSettings st = ext_settings(m, SPt_tomass(20002.5, sp));
    BatchSearchResult r = batch_find_peaks_ext(sp, st);
    EXPECT_TRUE(r.range_error);
    EXPECT_EQ(r.title, "Operator Error");
    EXPECT_EQ(r.message, "Incorrect Mass Range");
    EXPECT_EQ(r.count, 0);
    EXPECT_TRUE(r.records.empty());

    console_clear();
    st = ext_settings(400, 500);
    st.diagnostics = true;
    int after = 0;
    st.after_estimate = [&after] { ++after; };
    r = batch_find_peaks_ext(sp, st);
    ASSERT_GT(r.count, 0);
    ASSERT_GE(after, 2);
    int printed = 0;
    for (const std::string& line : console_lines())
        if (line.rfind("Mass = ", 0) == 0 && line.find(", width = 20.") != std::string::npos)
            ++printed;
    EXPECT_EQ(printed, after);
    // The real estimate, centred on the first candidate near 500.
    double noise = 0;
    const std::string first = console_lines().front();
    double centre = 0, baseline = 0, printed_noise = 0;
    ASSERT_EQ(std::sscanf(first.c_str(), "Mass = %lf, noise = %lf, deviaton = %lf", &centre,
                          &baseline, &printed_noise),
              3);
    EXPECT_NEAR(baseline, CalculateNoise(&sp, centre, &noise, 100.0), 1e-5);
    EXPECT_NEAR(printed_noise, noise, 1e-5);
    EXPECT_GT(centre, 495.0);
}
