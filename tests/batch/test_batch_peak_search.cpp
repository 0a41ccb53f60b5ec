#include "batch/batch_peak_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <unistd.h>

#include "../peaks/synthetic_spectrum.h"
#include "batch/batch_peak_list.h"
#include "datafiles/conversions.h"
#include "datafiles/noise.h"
#include "datafiles/peak_list_reader.h"
#include "plain_scan.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/base/text.h"

namespace {

// A short spectrum on the direct grid holding exactly the given values.
ScanParams grid_of(const std::vector<float>& values)
{
    ScanParams sp;
    sp.domain = domain_frequency;
    sp.points = static_cast<int>(values.size());
    sp.data = values;
    return sp;
}

// Settings whose m/z bounds fall on points s and e (direct detection: the higher m/z is the
// lower point).
BatchSearchSettings over_points(const ScanParams& sp, int s, int e)
{
    BatchSearchSettings st;
    st.high_mz = SPt_tomass(s + 0.5, sp);
    st.low_mz = SPt_tomass(e + 0.5, sp);
    st.peak_threshold = 1.0f;
    st.noise_threshold = 0.5f;
    st.min_peak_width = 3;
    return st;
}

std::vector<float> with_padding(std::vector<float> middle)
{
    std::vector<float> d(4, 0.0f);
    d.insert(d.end(), middle.begin(), middle.end());
    d.resize(d.size() + 8, 0.0f);
    return d;
}

uint32_t lcg_state = 1;
double uniform()
{
    lcg_state = lcg_state * 1664525u + 1013904223u;
    return (lcg_state >> 8) / 16777216.0;
}

}  // namespace

// The finder's scan against the plain walk on rough data: integer noise (many ties and flat
// runs), steps, and peaks of every width, for several widths and limits.
TEST(BatchPeakSearch, ScanMatchesThePlainWalk)
{
    lcg_state = 5;
    size_t compared = 0;
    for (int trial = 0; trial < 24; ++trial) {
        std::vector<float> d(3000);
        for (float& v : d)
            v = static_cast<float>(static_cast<int>(uniform() * (trial % 3 == 0 ? 3 : 12)));
        for (int k = 0; k < 60; ++k) {
            const int c = 5 + static_cast<int>(uniform() * 2990);
            const double h = 5 + 100 * uniform(), w = 0.5 + 4 * uniform();
            for (int i = std::max(0, c - 12); i < std::min(3000, c + 12); ++i)
                d[static_cast<size_t>(i)] +=
                    static_cast<float>(std::round(h * std::exp(-0.5 * std::pow((i - c) / w, 2))));
        }
        // Broad peaks: rises and falls over several words of the scan's bit tables.
        for (int k = 0; k < 3; ++k) {
            const int c = 200 + static_cast<int>(uniform() * 2600);
            const double w = 30 + 50 * uniform();
            for (int i = std::max(0, c - 300); i < std::min(3000, c + 300); ++i)
                d[static_cast<size_t>(i)] +=
                    static_cast<float>(std::round(400 * std::exp(-0.5 * std::pow((i - c) / w, 2))));
        }
        const ScanParams sp = grid_of(d);
        const int s = 1 + trial, e = 2990 - 7 * trial;
        BatchSearchSettings st = over_points(sp, s, e);
        st.min_peak_width = 1 + trial % 5;
        st.peak_threshold = static_cast<float>(trial % 4 * 5);
        st.noise_threshold = static_cast<float>(trial % 6 * 3);
        const std::vector<double> want =
            plain_scan(d, s, e, st.min_peak_width, st.peak_threshold, st.noise_threshold);
        const BatchSearchResult r = batch_find_peaks(sp, st);
        ASSERT_EQ(r.items.size(), want.size()) << trial;
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(r.items[i].position, want[i]) << trial << " " << i;
        compared += want.size();
    }
    EXPECT_GT(compared, 1000u);
}

TEST(BatchPeakSearch, SearchRanges)
{
    BatchSearchSettings st;
    st.low_mz = 50;
    st.high_mz = 300;
    st.use_exclude = true;
    st.exclude = {{100, 110}, {200, 210}};
    auto ranges = batch_search_ranges(st);
    ASSERT_EQ(ranges.size(), 3u);
    const double want[3][2] = {{210, 300}, {110, 200}, {50, 100}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ranges[i].start_mz, want[i][0]) << i;
        EXPECT_EQ(ranges[i].end_mz, want[i][1]) << i;
    }
    // Include rows from the last to the first, a reversed row exchanged; exclusion wins.
    st.use_exclude = false;
    st.use_include = true;
    st.include = {{400, 450}, {700, 650}};
    ranges = batch_search_ranges(st);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].start_mz, 650);
    EXPECT_EQ(ranges[0].end_mz, 700);
    EXPECT_EQ(ranges[1].start_mz, 400);
    st.use_exclude = true;
    st.exclude.clear();
    ranges = batch_search_ranges(st);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].start_mz, 50);
    EXPECT_EQ(ranges[0].end_mz, 300);
}

TEST(BatchPeakSearch, SignalToNoiseFactors)
{
    struct Case {
        float peak, noise;
        double p, q;
    };
    const Case cases[] = {
        {20, 15, 10, 10}, {20, 0.5f, 10, 10}, {5, 3, 5, 3},  {5, 6, 5, 2.5},
        {2, 2, 2, 2},     {10, 10, 10, 10},   {1, 1, 10, 1}, {1.5f, 0.9f, 10, 0.75},
    };
    for (const Case& c : cases) {
        double p = 0, q = 0;
        batch_sn_factors(c.peak, c.noise, &p, &q);
        EXPECT_EQ(p, c.p) << c.peak << " " << c.noise;
        EXPECT_EQ(q, c.q) << c.peak << " " << c.noise;
    }
}

TEST(BatchPeakSearch, ApexRules)
{
    // A plateau of equal maxima: its first point is the apex, refined half a point on.
    {
        const ScanParams sp = grid_of(with_padding({1, 3, 5, 7, 7, 7, 5, 3, 1}));
        const BatchSearchResult r = batch_find_peaks(sp, over_points(sp, 1, 20));
        ASSERT_EQ(r.count, 1);
        EXPECT_DOUBLE_EQ(r.items[0].position, 7.5);
        EXPECT_FLOAT_EQ(static_cast<float>(r.items[0].height), 7.25f);
    }
    // A shelf after a peak (every apex on it flat, c2 = 0) adds no peak.
    {
        std::vector<float> d = {4, 10};
        d.resize(30, 5.0f);
        d.push_back(2);
        const ScanParams sp = grid_of(with_padding(d));
        const BatchSearchResult r = batch_find_peaks(sp, over_points(sp, 1, 40));
        ASSERT_EQ(r.count, 1);
        EXPECT_NEAR(r.items[0].position, 5.0 + 0.5 / 11.0, 1e-12);
    }
    // A point at exactly half the apex: FWHM 0, resolving power 0.
    {
        const ScanParams sp = grid_of(with_padding({5, 10, 5}));
        const BatchSearchResult r = batch_find_peaks(sp, over_points(sp, 1, 12));
        ASSERT_EQ(r.count, 1);
        EXPECT_EQ(r.items[0].fwhm, 0.0);
        EXPECT_EQ(r.items[0].resolving_power, 0.0);
        EXPECT_EQ(r.records[0].fwhm, 0.0);
    }
    // Thresholds: absolute, then relative to the range's largest value (10 here).
    {
        const ScanParams sp = grid_of(with_padding({2, 6, 2, 0, 0, 3, 10, 3}));
        BatchSearchSettings st = over_points(sp, 1, 18);
        st.peak_threshold = 7;
        st.noise_threshold = 0;
        EXPECT_EQ(batch_find_peaks(sp, st).count, 1);
        st.peak_threshold = 5;
        const BatchSearchResult both = batch_find_peaks(sp, st);
        ASSERT_EQ(both.count, 2);
        EXPECT_EQ(both.max, 10.0f);
        EXPECT_NEAR(both.items[0].relative, 100.0 * both.items[0].height / 10.0, 1e-9);
        st.relative_thresholds = 1;
        st.peak_threshold = 61;  // 6.1
        EXPECT_EQ(batch_find_peaks(sp, st).count, 1);
        st.peak_threshold = 59;
        EXPECT_EQ(batch_find_peaks(sp, st).count, 2);
    }
}

TEST(BatchPeakSearch, RangeErrors)
{
    PopupResponder popups;
    // Too few points between the bounds.
    ScanParams sp = grid_of(with_padding({1, 5, 1}));
    BatchSearchResult r = batch_find_peaks(sp, over_points(sp, 5, 7));
    EXPECT_TRUE(r.range_error);
    EXPECT_EQ(r.message, "Incorrect Mass Range");
    EXPECT_EQ(r.title, "Operator Error");
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(batch_find_peaks(sp, over_points(sp, 5, 8)).range_error, false);

    // An error after a range that found peaks fails the whole search.
    std::vector<SyntheticPeak> peaks = {{950, 500, 3}, {850, 500, 3}, {600, 500, 3}};
    sp = synthetic_spectrum(1 << 16, 1000000.0, peaks, 0.0, 0.0);
    BatchSearchSettings st;
    st.low_mz = 500;
    st.high_mz = 1000;
    st.peak_threshold = 50;
    st.noise_threshold = 10;
    ASSERT_EQ(batch_find_peaks(sp, st).count, 3);
    st.use_exclude = true;
    st.exclude = {{700, 800}, {800.0000001, 900}};
    r = batch_find_peaks(sp, st);
    EXPECT_TRUE(r.range_error);
    EXPECT_EQ(r.count, 0);
    EXPECT_TRUE(r.items.empty());
    EXPECT_TRUE(r.records.empty());
    EXPECT_TRUE(popups.log().empty());
}

TEST(BatchPeakSearch, BoundsOutsideAHeterodyneBand)
{
    // The band holds m/z 316.8 to 475 only; a peak at point 4000.
    ScanParams sp;
    sp.domain = domain_frequency;
    sp.detect_mode = detect_heterodyne_below;
    sp.ref_freq = 100000;
    sp.bandwidth = 50000;
    sp.points = 8192;
    sp.data.assign(8192, 0.0f);
    for (int i = 3980; i <= 4020; ++i)
        sp.data[i] = static_cast<float>(1000.0 * std::exp(-0.5 * std::pow((i - 4000.3) / 3, 2)));
    BatchSearchSettings st;
    st.low_mz = 300;
    st.high_mz = 1600;
    st.peak_threshold = 50;
    st.noise_threshold = 10;
    const BatchSearchResult r = batch_find_peaks(sp, st);
    ASSERT_EQ(r.count, 1);
    EXPECT_NEAR(r.items[0].position, 4000.3, 0.01);
    st.low_mz = 500;  // wholly outside
    EXPECT_TRUE(batch_find_peaks(sp, st).range_error);
    // Reversed frequencies: the low m/z gives the start.
    sp.detect_mode = detect_heterodyne_above;
    sp.ref_freq = 150000;
    st.low_mz = 300;
    const BatchSearchResult above = batch_find_peaks(sp, st);
    ASSERT_EQ(above.count, 1);
    EXPECT_NEAR(above.items[0].position, 4000.3, 0.01);
}

TEST(BatchPeakSearch, SignalToNoiseMode)
{
    std::vector<SyntheticPeak> peaks;
    peaks.reserve(40);
    for (int i = 0; i < 40; ++i)
        peaks.push_back({520.0 + 20 * i, i % 2 ? 40.0 : 2.0, 3});
    const ScanParams sp = synthetic_spectrum(1 << 18, 1000000.0, peaks, 10.0, 1.0);
    BatchSearchSettings st;
    st.low_mz = 500;
    st.high_mz = 1400;
    st.sn_mode = true;
    st.peak_threshold = 20;  // 10 sigma
    st.noise_threshold = 15;
    const BatchSearchResult r = batch_find_peaks(sp, st);
    double noise = 0;
    const double baseline = CalculateNoise(&sp, 950, &noise, 900);
    ASSERT_GT(noise, 0);
    EXPECT_EQ(r.count, 20);
    for (const BatchListItem& it : r.items) {
        EXPECT_GT(it.height, 10 * noise + baseline);
        EXPECT_NEAR(it.sn, (it.height - baseline) / noise, 1e-9);
    }
    for (size_t i = 0; i < r.records.size(); ++i)
        EXPECT_EQ(r.records[i].sn, r.items[i].sn);
    // Without S/N mode the column stays 0.
    st.sn_mode = false;
    st.peak_threshold = 30;
    for (const BatchListItem& it : batch_find_peaks(sp, st).items)
        EXPECT_EQ(it.sn, 0.0);
}

TEST(BatchPeakSearch, AutoCalibrationMode)
{
    std::vector<SyntheticPeak> peaks;
    peaks.reserve(6);
    for (int i = 0; i < 6; ++i)
        peaks.push_back({600.0 + 50 * i, 100.0 + 10 * i, 3});
    const ScanParams sp = synthetic_spectrum(1 << 16, 1000000.0, peaks, 0.0, 0.0);
    BatchSearchSettings st;
    st.low_mz = 500;
    st.high_mz = 1000;
    st.peak_threshold = 50;
    st.noise_threshold = 10;
    st.sn_mode = false;
    const BatchSearchResult plain = batch_find_peaks(sp, st);
    st.autocal = true;
    const BatchSearchResult cal = batch_find_peaks(sp, st);
    ASSERT_EQ(plain.count, 6);
    ASSERT_EQ(cal.count, 6);
    for (int i = 0; i < 6; ++i) {
        // Records in search order; slot 1 the point position instead of the m/z.
        EXPECT_EQ(plain.records[i].position, plain.items[i].mz);
        EXPECT_EQ(cal.records[i].position, plain.items[i].position);
        EXPECT_EQ(cal.records[i].frequency, plain.records[i].frequency);
        EXPECT_NEAR(cal.records[i].frequency, plain.items[i].position * 1000000.0 / (1 << 16),
                    1e-9);
        // The lists in the reverse order (ascending m/z), numbers kept, labels renumbered.
        const BatchListItem& it = cal.items[i];
        const BatchListItem& was = plain.items[5 - i];
        EXPECT_EQ(it.position, was.position);
        EXPECT_EQ(it.sn, was.sn);
        EXPECT_EQ(it.number, 6 - i);
        EXPECT_EQ(it.number_label, i + 1);
        // The visible rows in record order, numbered 1 .. count from the top.
        EXPECT_EQ(cal.visible_rows[i].value, i + 1);
        EXPECT_EQ(cal.visible_rows[i].text.rfind(c_sprintf("\033p30c%d\033p100c", i + 1), 0), 0u);
    }
    EXPECT_GT(cal.items[0].mz, 0);
    EXPECT_LT(cal.items[0].mz, cal.items[5].mz);
    EXPECT_TRUE(plain.visible_rows.empty());
}

TEST(BatchPeakSearch, ExplicitAxis)
{
    // An uneven axis: the centroid follows the local spacing.
    ScanParams sp;
    sp.domain = domain_explicit_mz;
    const std::vector<float> d = {0, 0, 1, 4, 9, 6, 1, 0, 0, 0, 0, 2, 8, 2, 0, 0};
    sp.data = d;
    sp.points = static_cast<int>(d.size());
    for (size_t i = 0; i < d.size(); ++i)
        sp.x_axis.push_back(400.0 + 0.1 * static_cast<double>(i * i));
    BatchSearchSettings st;
    st.low_mz = 400.7;  // truncated to 400
    st.high_mz = 430;
    st.peak_threshold = 1;
    st.noise_threshold = 0;
    st.scale = 3;
    const BatchSearchResult r = batch_find_peaks_profile(sp, st);
    EXPECT_EQ(r.max, 9.0f);
    ASSERT_EQ(r.count, 2);
    const double c1 = (6.0 - 4.0) / 2, c2 = (6.0 + 4.0) / 2 - 9, delta = -c1 / (2 * c2);
    EXPECT_NEAR(r.items[0].mz, sp.x_axis[4] + delta * (sp.x_axis[5] - sp.x_axis[3]) / 2, 1e-12);
    EXPECT_EQ(r.items[0].position, r.items[0].mz);
    EXPECT_EQ(r.items[0].frequency, 0.0);
    EXPECT_NEAR(r.items[0].scaled, 3 * r.items[0].height, 1e-9);
    EXPECT_EQ(r.records[0].position, r.items[0].mz);
    EXPECT_EQ(r.records[0].frequency, 0.0);
    // Whole points at half the apex: from the first >= 4.5 to the first <= 4.5 after it.
    EXPECT_DOUBLE_EQ(r.items[0].fwhm, sp.x_axis[6] - sp.x_axis[4]);
    // The upper bound stops the scan: the second peak lies at m/z 414.4.
    st.high_mz = 412;
    EXPECT_EQ(batch_find_peaks_profile(sp, st).count, 1);
    // The largest value strictly inside the bounds.
    st.high_mz = 401.6;
    EXPECT_EQ(batch_find_peaks_profile(sp, st).max, 4.0f);
    // Auto-calibration: rows in record order numbered from 0, lists not reversed.
    st.high_mz = 430;
    st.autocal = true;
    const BatchSearchResult cal = batch_find_peaks_profile(sp, st);
    ASSERT_EQ(cal.visible_rows.size(), 2u);
    EXPECT_EQ(cal.visible_rows[0].value, 0);
    EXPECT_EQ(cal.visible_rows[1].value, 1);
    EXPECT_EQ(cal.items[0].mz, r.items[0].mz);
    EXPECT_EQ(cal.records[1].position, r.items[1].mz);
}

TEST(BatchPeakSearch, TableFullStopsTheSearch)
{
    // A peak every four points, more than the table holds.
    std::vector<float> d(4 * 140000 + 16);
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = i % 4 == 2 ? 5.0f : (i % 4 == 0 ? 0.0f : 1.0f);
    const ScanParams sp = grid_of(d);
    BatchSearchSettings st = over_points(sp, 1, static_cast<int>(d.size()) - 4);
    st.min_peak_width = 1;
    st.peak_threshold = 2;
    st.noise_threshold = 0;
    console_clear();
    const BatchSearchResult r = batch_find_peaks(sp, st);
    EXPECT_TRUE(r.table_full);
    EXPECT_EQ(r.count, batch_peak_limit);
    EXPECT_EQ(r.records.size(), static_cast<size_t>(batch_peak_limit));
    EXPECT_EQ(std::fmod(r.items.back().position, 4.0), 2.0);
    EXPECT_LT(r.items.back().position, static_cast<double>(d.size()) - 20000);
    ASSERT_FALSE(console_lines().empty());
    EXPECT_NE(console_lines().back().find("131072"), std::string::npos);
}

// 5000 Gaussian peaks (FWHM 8 points, at least 40 points apart) on a noiseless 2^22-point grid
// under a known law, found by the grid finder and read back from its list by the program's
// opener.
TEST(BatchPeakSearch, KnownPeaksFoundAndReadBack)
{
    ScanParams sp;
    sp.domain = domain_frequency;
    sp.points = 1 << 22;
    sp.bandwidth = 400000;
    sp.cal_a = 107000000.0;
    sp.cal_b = -250000000.0;
    sp.trap_voltage = 2.5;
    const double sigma = 8.0 / (2.0 * std::sqrt(2.0 * std::log(2.0)));
    double first = 0;
    const double top_mz = 1500;
    Mass_topt(&top_mz, &first, 1, sp);
    struct Truth {
        double x, h;
    };
    std::vector<Truth> truth;
    lcg_state = 77;
    double x = first + 100;
    for (int i = 0; i < 5000; ++i) {
        truth.push_back({x, 100.0 + 9900.0 * uniform()});
        x += 40.0 + 1000.0 * uniform();
    }
    double last_mz = SPt_tomass(x, sp);
    ASSERT_GT(last_mz, 300.0);
    std::vector<double> y(static_cast<size_t>(sp.points), 0.0);
    for (const Truth& t : truth)
        for (int i = static_cast<int>(t.x) - 20; i <= static_cast<int>(t.x) + 20; ++i)
            y[static_cast<size_t>(i)] += t.h * std::exp(-0.5 * std::pow((i - t.x) / sigma, 2));
    sp.data.assign(y.begin(), y.end());

    BatchSearchSettings st;
    st.low_mz = 300;
    st.high_mz = 1500;
    st.peak_threshold = 50;
    st.noise_threshold = 10;
    const BatchSearchResult r = batch_find_peaks(sp, st);
    ASSERT_EQ(r.count, 5000);
    int off = 0;
    for (size_t i = 0; i < truth.size(); ++i) {
        const BatchListItem& it = r.items[i];
        if (std::abs(it.position - truth[i].x) > 0.01 ||
            std::abs(it.height - truth[i].h) > 0.001 * truth[i].h)
            ++off;
        EXPECT_EQ(r.records[i].position, it.mz);
    }
    EXPECT_EQ(off, 0);

    // The list, with a scale factor and a largest intensity that set the second and third
    // fields apart, opened as a peak list.
    sp.peaks = r.records;
    sp.peak_count = r.count;
    BatchPeakListOptions o;
    o.search_low_mz = 300;
    o.search_high_mz = 1500;
    o.scale = 2.5;
    o.decimals = 6;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tavix_batch_known_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "known_dat.pks").string();
    ASSERT_EQ(write_batch_peak_list(path, format_batch_peak_list(sp, 250.0f, o)), 0);
    PopupResponder popups;
    ScanParams back;
    ASSERT_EQ(Get_Tavix_Peak_List(path, &back), 0);
    std::filesystem::remove_all(dir);
    ASSERT_EQ(back.peak_count, 5000);
    int wrong = 0;
    for (int j = 0; j < 5000; ++j) {
        const PeakRecord& rec = r.records[static_cast<size_t>(4999 - j)];  // ascending m/z
        const PeakRecord& got = back.peaks[static_cast<size_t>(j)];
        double point = 0, freq = 0;
        Mass_topt(&rec.position, &point, 1, sp);
        Pt_tofreq(&point, &freq, 1, sp);
        const double rp = std::floor(rec.position / rec.fwhm + 0.5);
        if (std::abs(got.mz - rec.position) > 5.1e-7 ||
            std::abs(got.height - rec.height * 2.5) > 1e-6 * rec.height * 2.5 ||
            std::abs(got.mz / got.fwhm - rp) > 1e-6 * rp || std::abs(got.frequency - freq) > 5.1e-7)
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}
