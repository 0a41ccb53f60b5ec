#include "peaks/peak_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "datafiles/conversions.h"
#include "datafiles/noise.h"
#include "peaks/peak_scan.h"
#include "platform/base/popup_responder.h"
#include "platform/base/workers.h"
#include "synthetic_spectrum.h"

namespace {

// 24 peaks between m/z 300 and 1500, one in the middle of every 50 m/z slice.
std::vector<SyntheticPeak> known_peaks()
{
    std::vector<SyntheticPeak> p;
    p.reserve(24);
    for (int k = 0; k < 24; ++k)
        p.push_back({1475.0 - 50.0 * k + 0.37 * (k % 5), 500.0 + 200.0 * k, 2.5});
    return p;
}

ScanParams known_spectrum() { return synthetic_spectrum(1 << 18, 1e6, known_peaks(), 10.0, 1.0); }

PeakSearchSettings abundance_settings(double low, double high)
{
    PeakSearchSettings s;
    s.search_low_mz = low;
    s.search_high_mz = high;
    s.peak_threshold = 100;
    s.noise_threshold = 50;
    return s;
}

double point_of(double mz, const ScanParams& sp)
{
    double p = 0;
    Mass_topt(&mz, &p, 1, sp);
    return p;
}

using SearchFn = PeakSearchResult (*)(const ScanParams&, const PeakSearchSettings&,
                                      const PeakSearchContext&);

PeakSearchResult search_with_threads(const ScanParams& sp, const PeakSearchSettings& s,
                                     const PeakSearchContext& c, int threads,
                                     SearchFn search = search_peaks)
{
    const int saved = thread_count;
    thread_count = threads;
    ThreadSlotLock lock("test");
    PeakSearchResult r = search(sp, s, c);
    thread_count = saved;
    return r;
}

// Two lists hold the same records, bit for bit.
template <class T>
bool same_bytes(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

}  // namespace

TEST(PeakSearch, FindsKnownPeaksAlikeAtEveryWorkerCount)
{
    const ScanParams sp = known_spectrum();
    const auto truth = known_peaks();
    const PeakSearchSettings s = abundance_settings(300, 1500);
    const PeakSearchResult one = search_with_threads(sp, s, {}, 1);
    ASSERT_EQ(one.status, 24);
    ASSERT_EQ(one.peaks.size(), 24u);
    EXPECT_TRUE(one.messages.empty());
    for (size_t i = 0; i < one.peaks.size(); ++i) {
        const SyntheticPeak& t = truth[23 - i];  // the list runs in increasing m/z
        const PeakRecord& p = one.peaks[i];
        EXPECT_NEAR(p.position, point_of(t.mz, sp), 0.05) << i;
        EXPECT_NEAR(p.height, t.height + 10.0, 0.02 * t.height) << i;
        EXPECT_NEAR(p.mz, t.mz, 0.01) << i;
        EXPECT_DOUBLE_EQ(p.mz, SPt_tomass(p.position, sp));
        EXPECT_EQ(p.flag, 0);
        // A Gaussian's half-height width is 2.3548 sigma.
        const double width =
            std::fabs(SPt_tomass(p.position - 2.9435, sp) - SPt_tomass(p.position + 2.9435, sp));
        EXPECT_NEAR(p.fwhm, width, 0.05 * width) << i;
        EXPECT_GT(p.frequency, 0);
        if (i > 0) {
            EXPECT_GT(p.mz, one.peaks[i - 1].mz);
        }
    }
    // The first display shows abundances relative to the largest peak found.
    double top = 0;
    for (const PeakRecord& p : one.peaks)
        top = std::max(top, p.height);
    EXPECT_DOUBLE_EQ(one.abundance_base, top);
    for (int threads : {2, 8}) {
        const PeakSearchResult r = search_with_threads(sp, s, {}, threads);
        ASSERT_EQ(r.peaks.size(), one.peaks.size()) << threads;
        EXPECT_EQ(
            0, std::memcmp(r.peaks.data(), one.peaks.data(), one.peaks.size() * sizeof(PeakRecord)))
            << threads;
        EXPECT_EQ(r.noise_windows.size(), one.noise_windows.size());
    }
}

// Windows of hundreds of thousands of points are estimated in several jobs per region: the
// list is the same at every worker count, and each region's jobs give what one job gives.
TEST(PeakSearch, WideWindowsGiveTheSameListAtEveryWorkerCount)
{
    const ScanParams sp = synthetic_spectrum(1 << 20, 1e6, known_peaks(), 10.0, 1.0);
    PeakSearchSettings s = abundance_settings(300, 1500);
    s.sn_mode = 1;
    s.sn_threshold = 5;
    s.noise_window = 400;
    const PeakSearchResult one = search_with_threads(sp, s, {}, 1);
    ASSERT_EQ(one.peaks.size(), 24u);
    for (int threads : {2, 8}) {
        const PeakSearchResult r = search_with_threads(sp, s, {}, threads);
        ASSERT_EQ(r.peaks.size(), one.peaks.size()) << threads;
        EXPECT_EQ(
            0, std::memcmp(r.peaks.data(), one.peaks.data(), one.peaks.size() * sizeof(PeakRecord)))
            << threads;
        ASSERT_EQ(r.noise_windows.size(), one.noise_windows.size());
        EXPECT_EQ(0, std::memcmp(r.noise_windows.data(), one.noise_windows.data(),
                                 one.noise_windows.size() * sizeof(NoiseWindow)));
    }

    // The whole-range estimate of a window this wide is spread over the slots too: it is still
    // CalculateNoise's, whatever the worker count.
    PeakSearchSettings whole_range = s;
    whole_range.whole_range_noise = 1;
    whole_range.noise_window = 1400;
    double s_pt = 0, e_pt = 0, high = 1500, low = 300;
    Mass_topt(&high, &s_pt, 1, sp);
    Mass_topt(&low, &e_pt, 1, sp);
    const double centre = (SPt_tomass(std::trunc(s_pt), sp) + SPt_tomass(std::trunc(e_pt), sp)) / 2;
    double sigma = 0;
    const double baseline = CalculateNoise(&sp, centre, &sigma, 1400);
    size_t first_point = 0, window_points = 0;
    ASSERT_TRUE(noise_window_points(&sp, centre, 1400, &first_point, &window_points));
    EXPECT_GT(window_points, size_t{1} << 17);  // more than one job's share
    // more than one block of the deviation's sums, which the slots sum block by block
    EXPECT_GT(window_points, noise_step_block);
    const PeakSearchResult whole_one = search_with_threads(sp, whole_range, {}, 1);
    ASSERT_EQ(whole_one.peaks.size(), 24u);
    for (int threads : {1, 8}) {
        const PeakSearchResult r = search_with_threads(sp, whole_range, {}, threads);
        ASSERT_EQ(r.noise_windows.size(), 1u);
        EXPECT_EQ(r.noise_windows[0].baseline, static_cast<float>(baseline)) << threads;
        EXPECT_EQ(r.noise_windows[0].sigma, static_cast<float>(sigma)) << threads;
        ASSERT_EQ(r.peaks.size(), whole_one.peaks.size());
        EXPECT_EQ(0, std::memcmp(r.peaks.data(), whole_one.peaks.data(),
                                 r.peaks.size() * sizeof(PeakRecord)));
    }

    // One region of 320000 points, run as one job and as its chain of jobs.
    const int first = static_cast<int>(point_of(380, sp));
    const int count = 320000;
    auto task_for = [&](PeakJob job, RegionNoiseState& state, std::vector<PeakRecord>& peaks,
                        NoiseWindow& noise, std::vector<SearchMessage>& messages) {
        PeakSearchTask t;
        t.job = job;
        t.points = sp.data.data() + first;
        t.count = count;
        t.window = 400;
        t.offset = first;
        t.spectrum = &sp;
        t.sn_mode = 1;
        t.sn_factor = 5;
        t.shoulder_factor = 2;
        t.min_width = 3;
        t.start = 10;
        t.end = count - 10;
        t.state = &state;
        t.peaks = &peaks;
        t.noise = &noise;
        t.messages = &messages;
        return t;
    };
    RegionNoiseState unused, state;
    std::vector<PeakRecord> whole_peaks, chain_peaks;
    NoiseWindow whole_noise, chain_noise;
    std::vector<SearchMessage> messages;
    PeakSearchTask whole =
        task_for(PeakJob::whole_region, unused, whole_peaks, whole_noise, messages);
    Peak0Thread(&whole);
    for (PeakJob job : {PeakJob::median, PeakJob::spread}) {
        PeakSearchTask t = task_for(job, state, chain_peaks, chain_noise, messages);
        Peak0Thread(&t);
    }
    const size_t chunk = 100000;
    state.level_counts.assign((count + chunk - 1) / chunk, {});
    for (size_t c = 0; c < state.level_counts.size(); ++c) {
        PeakSearchTask t = task_for(PeakJob::levels, state, chain_peaks, chain_noise, messages);
        t.chunk = static_cast<int>(c);
        t.chunk_begin = c * chunk;
        t.chunk_end = std::min<size_t>(count, (c + 1) * chunk);
        Peak0Thread(&t);
    }
    PeakSearchTask scan = task_for(PeakJob::scan, state, chain_peaks, chain_noise, messages);
    Peak0Thread(&scan);
    EXPECT_TRUE(messages.empty());
    ASSERT_FALSE(whole_peaks.empty());
    ASSERT_EQ(chain_peaks.size(), whole_peaks.size());
    EXPECT_EQ(0, std::memcmp(chain_peaks.data(), whole_peaks.data(),
                             whole_peaks.size() * sizeof(PeakRecord)));
    EXPECT_EQ(chain_noise.baseline, whole_noise.baseline);
    EXPECT_EQ(chain_noise.sigma, whole_noise.sigma);
    EXPECT_EQ(chain_noise.centre, whole_noise.centre);
}

// The whole-range scan runs in pieces on the workers: with a threshold low enough to take many
// noise peaks, every piece boundary falls among segments, and the list must still be the one
// scan's, bit for bit, at any worker count.
TEST(PeakSearch, WholeRangeScanGivesTheSameListAtOneThreeAndEightWorkers)
{
    // No baseline: the half-height walks of the noise peaks stop at once.
    const ScanParams sp = synthetic_spectrum(1 << 20, 1e6, known_peaks(), 0.0, 1.0);
    PeakSearchSettings s = abundance_settings(300, 1500);
    s.sn_mode = 1;
    s.sn_threshold = 0.2f;
    s.noise_factor = 0.1f;
    s.min_peak_width = 1;
    s.whole_range_noise = 1;
    s.noise_window = 1200;
    const PeakSearchResult one = search_with_threads(sp, s, {}, 1);
    ASSERT_GT(one.peaks.size(), 1000u);
    for (int threads : {3, 8}) {
        const PeakSearchResult r = search_with_threads(sp, s, {}, threads);
        ASSERT_EQ(r.peaks.size(), one.peaks.size()) << threads;
        EXPECT_EQ(
            0, std::memcmp(r.peaks.data(), one.peaks.data(), one.peaks.size() * sizeof(PeakRecord)))
            << threads;
    }
}

// The whole-range search on the worker slots counts its points at the levels of an estimated
// deviation and takes the true levels' counts from those: whatever the data and the mode, the
// status, the noise and the list are the one-worker search's, bit for bit. Infinities or a NaN in
// the window, and a baseline above the abundance threshold, go the plain way.
TEST(PeakSearch, WholeRangeSearchOnTheSlotsMatchesOneWorker)
{
    const ScanParams plain = synthetic_spectrum(1 << 20, 1e6, known_peaks(), 10.0, 1.0);
    auto with_point = [&](float v) {
        ScanParams sp = plain;
        sp.data[static_cast<size_t>(point_of(900.0, sp))] = v;
        return sp;
    };
    struct Case {
        const char* name;
        ScanParams sp;
        int sn_mode;
        float sn_threshold;
        float peak_threshold;
        int status;  // the one-worker search's: -44, else the fewest peaks
    };
    // A NaN or an infinity makes the deviation, and so every limit, NaN: no peak at all.
    const Case cases[] = {
        {"S/N 3", plain, 1, 3.0f, 0, 24},
        {"abundance", plain, 0, 0, 100, 24},
        {"baseline above the threshold", plain, 0, 0, 1, peak_search_baseline_too_high},
        {"NaN in the window", with_point(std::numeric_limits<float>::quiet_NaN()), 1, 3.0f, 0, 0},
        {"infinity in the window", with_point(std::numeric_limits<float>::infinity()), 1, 3.0f, 0,
         0},
    };
    for (const Case& c : cases) {
        PeakSearchSettings s = abundance_settings(300, 1500);
        s.whole_range_noise = 1;
        s.noise_window = 1200;
        s.sn_mode = c.sn_mode;
        s.sn_threshold = c.sn_threshold;
        s.noise_factor = c.sn_threshold / 2;
        s.peak_threshold = c.peak_threshold;
        const PeakSearchResult one = search_with_threads(c.sp, s, {}, 1);
        if (c.status < 0) {
            EXPECT_EQ(one.status, c.status) << c.name;
        } else {
            EXPECT_GE(one.status, c.status) << c.name;
        }
        for (int threads : {3, 8}) {
            const PeakSearchResult r = search_with_threads(c.sp, s, {}, threads);
            EXPECT_EQ(r.status, one.status) << c.name << " " << threads;
            EXPECT_TRUE(same_bytes(r.peaks, one.peaks)) << c.name << " " << threads;
            EXPECT_TRUE(same_bytes(r.noise_windows, one.noise_windows)) << c.name << " " << threads;
        }
    }
}

// The counts at the true levels follow from counts at keys beside them: exactly where a level's
// key is one of the table's or no point lies between it and the table's keys, and not at all
// where points lie there.
TEST(PeakSearch, LevelCountsFollowFromCountsAtNearbyKeys)
{
    std::vector<float> points(201, std::numeric_limits<float>::quiet_NaN());  // the last a NaN
    for (int i = 0; i < 200; ++i)
        points[static_cast<size_t>(i)] = static_cast<float>(5.0 + 0.05 * i);
    const uint32_t on_point = level_key(6.0);  // 6.0 is one of the points
    const uint32_t empty = level_key(6.025);   // halfway between two points
    std::vector<uint32_t> table_keys = {on_point - 1, on_point, on_point + 1,
                                        empty - 1,    empty,    empty + 1};
    const LevelKeyTable table(table_keys);
    std::vector<long long> counts(table.keys.size(), 0);
    count_by_level_keys(points.data(), points.size(), table, counts.data());
    // The same counts from the points whose high bits hold a key and the counts of all points'
    // high bits (the NaN left out).
    std::vector<uint32_t> high(65536, 0);
    std::vector<long long> split(table.keys.size(), 0);
    count_inside_level_keys(points.data(), points.size() - 1, table, split.data());
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        uint32_t u;
        std::memcpy(&u, &points[i], sizeof u);
        ++high[(u | 0x80000000u) >> 16];  // positive points: the sign bit set is their key
    }
    add_outside_level_keys(table, high.data(), split.data());
    EXPECT_EQ(split, counts);
    auto below = [&](uint32_t key) {
        long long n = 0;
        for (float v : points)
            if (!std::isnan(v) && level_key(v) < key)
                ++n;
        return n;
    };
    struct Case {
        uint32_t a, b;  // the keys of two levels
        bool known;
    };
    for (const Case& c :
         {Case{on_point, empty, true}, Case{on_point - 1, empty + 1, true},
          Case{on_point + 1, empty + 1000, false}, Case{on_point + 2, empty, true},
          Case{on_point - 2, empty, false}, Case{on_point, empty + 20000000, false}}) {
        const uint32_t keys[2] = {c.a, c.b};
        long long first_above[3] = {};
        ASSERT_EQ(levels_from_key_counts(table, counts.data(), keys, first_above), c.known)
            << c.a << " " << c.b;
        if (!c.known)
            continue;
        EXPECT_EQ(first_above[0], below(c.a));
        EXPECT_EQ(first_above[0] + first_above[1], below(c.b));
        EXPECT_EQ(first_above[0] + first_above[1] + first_above[2], 200);
    }
}

// The whole-range search's level counts by order keys are count_noise_levels', count for count:
// points on and beside the levels, zeros of both signs below a level of 0, infinities, NaNs and
// subnormals, under levels spread, clamped at 0, all equal, or far above every point.
TEST(PeakSearch, LevelCountsByKeysMatchTheNoiseEstimate)
{
    std::vector<float> points;
    uint32_t st = 99;
    for (int i = 0; i < 20000; ++i) {
        st = st * 1664525u + 1013904223u;
        points.push_back(static_cast<float>(10.0 + 3.0 * ((st >> 8) / 16777216.0 - 0.5)));
    }
    for (int k = 0; k < 100; ++k) {
        const double level = 10.0 + (k - 50) * 0.0625;  // levels of the first case, exactly
        points.push_back(static_cast<float>(level));
        points.push_back(std::nextafter(static_cast<float>(level), 0.0f));
        points.push_back(std::nextafter(static_cast<float>(level), 100.0f));
    }
    for (float v : {0.0f, -0.0f, -1.0f, 1e-42f, -1e-42f, std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN(), 3.0e38f})
        points.push_back(v);
    struct Case {
        double median, step;
    };
    for (const Case& c : {Case{10.0, 0.0625}, Case{10.0, 0.1234567}, Case{1.0, 0.5},
                          Case{10.0, 0.0}, Case{0.0, 1e-3}, Case{1e39, 1e37}, Case{-5.0, 0.01}}) {
        NoiseLevelCounts expected = {}, got = {};
        count_noise_levels(points.data(), points.size(), c.median, c.step, expected);
        count_levels_by_keys(points.data(), points.size(), c.median, c.step, got);
        for (int k = 0; k <= noise_histogram_levels; ++k)
            EXPECT_EQ(got[k], expected[k]) << c.median << " " << c.step << " level " << k;
    }
}

// The pieces joined give the one scan's apexes whatever the cuts: cuts inside rises and falls,
// pieces of a single point, a piece that one long segment jumps over, and a scan that ends
// inside a piece.
TEST(PeakSearch, ScanPiecesJoinIntoTheOneScan)
{
    using namespace peak_scan_detail;
    std::vector<float> noisy(4000);
    uint32_t st = 7;
    for (size_t i = 0; i < noisy.size(); ++i) {
        st = st * 1664525u + 1013904223u;
        noisy[i] = static_cast<float>(10 + 5 * std::sin(static_cast<double>(i) / 7.0) +
                                      2.0 * (st >> 8) / 16777216.0);
    }
    std::vector<float> ramp_end = noisy;  // ends in a rise that reaches the span's end
    for (size_t i = 3000; i < ramp_end.size(); ++i)
        ramp_end[i] = static_cast<float>(i);
    std::vector<float> one_hill(4000);  // one segment from the first point to the last
    for (size_t i = 0; i < one_hill.size(); ++i)
        one_hill[i] = static_cast<float>(2000 - std::fabs(static_cast<double>(i) - 2000.0));
    // Around zero, with a NaN and long flat stretches: the rise's first test (against 0) and
    // the ties decide.
    std::vector<float> signed_flat(4000);
    for (size_t i = 0; i < signed_flat.size(); ++i)
        signed_flat[i] = i % 700 < 300 ? 1.0f : static_cast<float>(12 * std::sin(i / 9.0));
    signed_flat[1234] = std::numeric_limits<float>::quiet_NaN();
    for (const std::vector<float>* y : {&noisy, &ramp_end, &one_hill, &signed_flat}) {
        const int s = 5, e = static_cast<int>(y->size()) - 3;
        const double peak_limit = 11, top_limit = 9;
        std::vector<ScanApex> whole, masked;
        peak_scan(y->data(), s, e, 3, peak_limit, top_limit,
                  [&](const ScanApex& ap) { whole.push_back(ap); });
        ASSERT_FALSE(whole.empty());
        // The scan that reads its tests from bit masks finds the same apexes.
        masked_peak_scan(y->data(), s, e, 3, peak_limit, top_limit,
                         [&](const ScanApex& ap) { masked.push_back(ap); });
        ASSERT_EQ(masked.size(), whole.size());
        for (size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(masked[i].v, whole[i].v) << i;
            EXPECT_EQ(masked[i].a, whole[i].a) << i;
        }
        for (int pieces_count : {2, 3, 17, 400, e - s}) {
            std::vector<ScanPiece> pieces(static_cast<size_t>(pieces_count));
            std::vector<std::vector<ScanApex>> found(pieces.size());
            for (int k = 0; k < pieces_count; ++k) {
                ScanPiece& p = pieces[static_cast<size_t>(k)];
                p.begin = s + (e - s) * k / pieces_count;
                p.end = s + (e - s) * (k + 1) / pieces_count;
                ScanMasks masks;
                build_piece_masks(y->data(), e, p, &masks);
                scan_piece(
                    y->data(), s, e, 3, peak_limit, top_limit, masks, p,
                    [&](const ScanApex& ap) { found[static_cast<size_t>(k)].push_back(ap); });
            }
            std::vector<ScanApex> joined;
            join_pieces(
                y->data(), s, e, 3, peak_limit, top_limit, pieces,
                [&](size_t k, int a) {
                    for (const ScanApex& ap : found[k])
                        if (ap.a >= a)
                            joined.push_back(ap);
                },
                [&](const ScanApex& ap) { joined.push_back(ap); });
            ASSERT_EQ(joined.size(), whole.size()) << pieces_count;
            for (size_t i = 0; i < whole.size(); ++i) {
                EXPECT_EQ(joined[i].v, whole[i].v) << pieces_count << " " << i;
                EXPECT_EQ(joined[i].a, whole[i].a) << pieces_count << " " << i;
                EXPECT_EQ(joined[i].c1, whole[i].c1) << pieces_count << " " << i;
            }
        }
    }
}

namespace {

std::vector<double> found_mz(const PeakSearchResult& r)
{
    std::vector<double> m;
    for (const PeakRecord& p : r.peaks)
        m.push_back(std::round(p.mz));
    return m;
}

// Rounded m/z of the known peaks whose true height passes `keep`, in increasing m/z.
template <class Keep>
std::vector<double> expected_mz(double low, double high, Keep keep)
{
    std::vector<double> m;
    for (const SyntheticPeak& p : known_peaks())
        if (p.mz > low && p.mz < high && keep(p))
            m.push_back(std::round(p.mz));
    std::sort(m.begin(), m.end());
    return m;
}

}  // namespace

TEST(PeakSearch, AbundanceThresholdsAbsoluteAndRelative)
{
    const ScanParams sp = known_spectrum();
    struct Case {
        float peak_threshold;
        int relative;
        double keep_above;  // true height + baseline that must be exceeded
    };
    // The range maximum is the tallest apex, about 5110: 50 % of it is about 2555.
    for (const Case& c :
         {Case{2000, 0, 2000}, Case{4000, 0, 4000}, Case{50, 1, 2555}, Case{90, 1, 4599}}) {
        PeakSearchSettings s = abundance_settings(300, 1500);
        s.peak_threshold = c.peak_threshold;
        s.relative_thresholds = c.relative;
        s.noise_threshold = c.relative ? 1 : 50;
        const PeakSearchResult r = search_with_threads(sp, s, {}, 4);
        EXPECT_EQ(found_mz(r),
                  expected_mz(300, 1500,
                              [&](const SyntheticPeak& p) { return p.height + 10 > c.keep_above; }))
            << c.peak_threshold << " relative " << c.relative;
    }
}

// Thresholds under the noise baseline (10 here) take the noise's own tops: those below the
// baseline are dips, with S/N under 0, and are never listed; the true peaks all are.
TEST(PeakSearch, NoPeakBelowTheBaselineIsListed)
{
    const ScanParams sp = known_spectrum();
    for (const SearchFn search : {search_peaks, search_peaks_windowed}) {
        SCOPED_TRACE(search == search_peaks ? "regions" : "windows");
        PeakSearchSettings s = abundance_settings(300, 400);
        s.peak_threshold = 1;
        s.noise_threshold = 0.5;
        const PeakSearchResult r = search_with_threads(sp, s, {}, 4, search);
        ASSERT_GT(r.status, 2);
        const auto below = std::count_if(r.peaks.begin(), r.peaks.end(),
                                         [](const PeakRecord& p) { return p.sn < 0; });
        EXPECT_EQ(below, 0);
        for (const double mz : expected_mz(300, 400, [](const SyntheticPeak&) { return true; }))
            EXPECT_TRUE(std::any_of(r.peaks.begin(), r.peaks.end(), [mz](const PeakRecord& p) {
                return std::round(p.mz) == mz;
            })) << mz;
    }
}

TEST(PeakSearch, SignalToNoiseThresholdFollowsEachRegionsNoise)
{
    const ScanParams sp = known_spectrum();
    PeakSearchSettings s = abundance_settings(300, 1500);
    s.sn_mode = 1;
    s.sn_threshold = 3;
    s.noise_factor = 2;
    const PeakSearchResult all = search_with_threads(sp, s, {}, 8);
    ASSERT_EQ(all.peaks.size(), 24u);
    ASSERT_GE(all.noise_windows.size(), 24u);
    for (const NoiseWindow& w : all.noise_windows) {
        EXPECT_NEAR(w.baseline, 10.0, 1.0);
        EXPECT_GT(w.sigma, 0.0f);
    }
    // A threshold between two peaks' S/N keeps exactly the peaks above it.
    std::vector<double> sn;
    for (const PeakRecord& p : all.peaks)
        sn.push_back(p.sn);
    std::vector<double> sorted = sn;
    std::sort(sorted.begin(), sorted.end());
    s.sn_threshold = static_cast<float>((sorted[10] + sorted[11]) / 2);
    const PeakSearchResult some = search_with_threads(sp, s, {}, 8);
    std::vector<double> expected;
    for (const PeakRecord& p : all.peaks)
        if (p.sn > s.sn_threshold)
            expected.push_back(std::round(p.mz));
    EXPECT_EQ(found_mz(some), expected);
    EXPECT_EQ(some.peaks.size(), 13u);
}

TEST(PeakSearch, NotchesAreLeftOutAndHeldInsideTheRange)
{
    const ScanParams sp = known_spectrum();
    struct Case {
        std::vector<ExclusionNotch> notches;
        std::vector<std::pair<double, double>> searched;
    };
    const Case cases[] = {
        {{{400, 420}, {600, 650}}, {{300, 400}, {420, 600}, {650, 900}}},
        // A notch reaching below the range, one beyond it, one inside out.
        {{{250, 330}, {880, 1000}}, {{330, 880}}},
        {{{700, 640}}, {{300, 640}, {700, 900}}},
        // Overlapping notches leave nothing between them.
        {{{400, 500}, {450, 560}}, {{300, 400}, {560, 900}}},
    };
    for (const Case& c : cases) {
        for (SearchFn search : {search_peaks, search_peaks_windowed}) {
            PeakSearchSettings s = abundance_settings(300, 900);
            PeakSearchContext ctx;
            ctx.notches = c.notches;
            const PeakSearchResult r = search_with_threads(sp, s, ctx, 3, search);
            std::vector<double> expected;
            for (const auto& [lo, hi] : c.searched)
                for (double m : expected_mz(lo, hi, [](const SyntheticPeak&) { return true; }))
                    expected.push_back(m);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(found_mz(r), expected)
                << c.notches.size() << " notches from " << c.notches[0].start_mz
                << (search == search_peaks ? " regions" : " windows");
            for (size_t i = 1; i < r.peaks.size(); ++i)
                EXPECT_GT(r.peaks[i].mz, r.peaks[i - 1].mz);
        }
    }
}

TEST(PeakSearch, WholeRangeNoise)
{
    const ScanParams sp = known_spectrum();
    PeakSearchSettings s = abundance_settings(300, 1500);
    s.whole_range_noise = 1;
    s.noise_window = 1200;
    PeakSearchContext ctx;
    ctx.y_ref = 6000;
    // The abundance search's own limits sit 3 and 1.5 noise widths above the baseline: the
    // panel thresholds only decide whether the baseline is too high.
    s.peak_threshold = 1e6;
    PeakSearchResult r = search_with_threads(sp, s, ctx, 8);
    ASSERT_EQ(r.status, 24);
    EXPECT_EQ(found_mz(r), expected_mz(300, 1500, [](const SyntheticPeak&) { return true; }));
    EXPECT_EQ(r.abundance_base, 6000);
    // One noise estimate, CalculateNoise's, for the window around the middle of the span.
    double s_pt = 0, e_pt = 0, high = 1500, low = 300;
    Mass_topt(&high, &s_pt, 1, sp);
    Mass_topt(&low, &e_pt, 1, sp);
    const double centre = (SPt_tomass(std::trunc(s_pt), sp) + SPt_tomass(std::trunc(e_pt), sp)) / 2;
    double sigma = 0;
    const double baseline = CalculateNoise(&sp, centre, &sigma, 1200);
    ASSERT_EQ(r.noise_windows.size(), 1u);
    EXPECT_EQ(r.noise_windows[0].baseline, static_cast<float>(baseline));
    EXPECT_EQ(r.noise_windows[0].sigma, static_cast<float>(sigma));
    const auto truth = known_peaks();
    for (size_t i = 0; i < r.peaks.size(); ++i) {
        const SyntheticPeak& t = truth[23 - i];
        EXPECT_NEAR(r.peaks[i].position, point_of(t.mz, sp), 0.05);
        const double width = std::fabs(SPt_tomass(r.peaks[i].position - 2.9435, sp) -
                                       SPt_tomass(r.peaks[i].position + 2.9435, sp));
        EXPECT_NEAR(r.peaks[i].fwhm, width, 0.05 * width);
    }

    s.peak_threshold = 5;  // below the baseline of 10
    r = search_with_threads(sp, s, ctx, 8);
    EXPECT_EQ(r.status, peak_search_baseline_too_high);
    EXPECT_TRUE(r.peaks.empty());
    s.relative_thresholds = 1;  // 5 % of the range maximum lies above the baseline
    EXPECT_EQ(search_with_threads(sp, s, ctx, 8).status, 24);

    // The S/N search never stops for the baseline.
    s.sn_mode = 1;
    s.sn_threshold = 10;
    s.relative_thresholds = 0;
    EXPECT_EQ(search_with_threads(sp, s, ctx, 8).status, 24);
}

TEST(PeakSearch, MassRangeErrors)
{
    const ScanParams sp = known_spectrum();
    PeakSearchSettings s = abundance_settings(500, 500.0001);
    s.whole_range_noise = 1;
    s.peak_threshold = 1e6;
    PeakSearchResult r = search_with_threads(sp, s, {}, 2);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].title, "*Operator Error");
    EXPECT_EQ(r.messages[0].text, "Incorrect Mass Range");

    // The region strategy: a range of zero width has no region and no message.
    s.whole_range_noise = 0;
    s.search_high_mz = 500;
    r = search_with_threads(sp, s, {}, 2);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_TRUE(r.noise_windows.empty());

    s.noise_window = 0;
    r = search_with_threads(sp, s, {}, 2);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.messages.size(), 1u);

    // The windowed search says so in both noise modes, its title without the asterisk; with
    // whole-range noise it stops for a baseline above the abundance threshold first.
    for (int whole_range : {0, 1}) {
        PeakSearchSettings w = abundance_settings(500, 500.0001);
        w.whole_range_noise = whole_range;
        w.peak_threshold = 1e6;
        r = search_with_threads(sp, w, {}, 2, search_peaks_windowed);
        EXPECT_EQ(r.status, 0);
        ASSERT_EQ(r.messages.size(), 1u) << whole_range;
        EXPECT_EQ(r.messages[0].title, "Operator Error");
        EXPECT_EQ(r.messages[0].text, "Incorrect Mass Range");
    }
    PeakSearchSettings low_threshold = abundance_settings(300, 1500);
    low_threshold.whole_range_noise = 1;
    low_threshold.noise_window = 1200;
    low_threshold.peak_threshold = 5;
    r = search_with_threads(sp, low_threshold, {}, 2, search_peaks_windowed);
    EXPECT_EQ(r.status, peak_search_baseline_too_high);
    EXPECT_TRUE(r.peaks.empty());
}

TEST(PeakSearch, SliverAtTheRangeEndIsLeftOutWithoutAMessage)
{
    const ScanParams sp = known_spectrum();
    PeakSearchSettings s = abundance_settings(300, 1500);
    // Choose W so that the last region's slice is a sliver of a point.
    double s_pt = 0, e_pt = 0, high = 1500, low = 300;
    Mass_topt(&high, &s_pt, 1, sp);
    Mass_topt(&low, &e_pt, 1, sp);
    const double span =
        std::fabs(SPt_tomass(std::trunc(e_pt), sp) - SPt_tomass(std::trunc(s_pt), sp));
    s.noise_window = static_cast<float>(2 * span / 23.00001);
    const PeakSearchResult r = search_with_threads(sp, s, {}, 8);
    EXPECT_EQ(r.noise_windows.size(), 23u);
    EXPECT_TRUE(r.messages.empty()) << r.messages.front().title << ": " << r.messages.front().text;
    EXPECT_GE(r.status, 22);
    EXPECT_EQ(r.status, static_cast<int>(r.peaks.size()));
}

// Consecutive regions meet at one point: the first region's scan stops before it and the next
// one's apex test refuses its first point. A peak whose apex sits exactly there is reported by
// neither region, and never twice; moved three points on, the same peak is found once.
TEST(PeakSearch, ApexOnThePointTwoRegionsShareIsReportedByNeither)
{
    const PeakSearchSettings s = abundance_settings(300, 1500);
    const ScanParams base = known_spectrum();
    const double first = std::trunc(point_of(1500, base));
    const double m_start = SPt_tomass(first, base);
    const long long shared =
        static_cast<long long>(std::ceil(SMass_toPt(m_start - s.noise_window / 2.0, base)));
    for (const auto& c : {std::pair<long long, size_t>{shared, 24}, {shared + 3, 25}}) {
        const long long apex = c.first;
        const size_t expected = c.second;
        ScanParams sp = base;
        for (long long i = apex - 20; i <= apex + 20; ++i) {
            const double x = static_cast<double>(i - apex) / 2.5;
            sp.data[static_cast<size_t>(i)] += static_cast<float>(1000.0 * std::exp(-0.5 * x * x));
        }
        for (int threads : {1, 8}) {
            const PeakSearchResult r = search_with_threads(sp, s, {}, threads);
            EXPECT_EQ(r.peaks.size(), expected) << "apex " << apex << ", " << threads << " threads";
            const auto near_apex =
                std::count_if(r.peaks.begin(), r.peaks.end(), [&](const PeakRecord& p) {
                    return std::fabs(p.position - static_cast<double>(apex)) < 1.0;
                });
            EXPECT_EQ(near_apex, apex == shared ? 0 : 1) << threads << " threads";
        }
    }
}

// A region's job refuses a span that does not fit its window: one message per broken rule,
// titled with the region's number, and no peak.
TEST(PeakSearch, InvalidRegionSpanIsReported)
{
    std::vector<float> y(64, 1.0f);
    y[20] = 9;
    struct Case {
        int count, start, end;
        std::vector<std::string> texts;
    } cases[] = {
        {60, 10, 40, {}},
        {60,
         60,
         61,
         {"Startpoint (60) exceeds datacount (60).", "Endpoint (61) exceeds datacount (60).",
          "Endpoint (61) must 3 datapoints higher than startpoint (60)."}},
        {60, 10, 60, {"Endpoint (60) exceeds datacount (60)."}},
        {60, 19, 21, {"Endpoint (21) must 3 datapoints higher than startpoint (19)."}},
    };
    const ScanParams sp = known_spectrum();
    for (const Case& c : cases) {
        for (PeakJob job : {PeakJob::whole_region, PeakJob::scan}) {
            PeakSearchTask t;
            RegionNoiseState state;
            std::vector<PeakRecord> peaks;
            NoiseWindow noise;
            std::vector<SearchMessage> messages;
            t.job = job;
            t.points = y.data();
            t.count = c.count;
            t.region = 7;
            t.window = 100;
            t.spectrum = &sp;
            t.peak_limit = 5;
            t.top_limit = 2;
            t.min_width = 1;
            t.start = c.start;
            t.end = c.end;
            t.state = &state;
            t.peaks = &peaks;
            t.noise = &noise;
            t.messages = &messages;
            EXPECT_EQ(Peak0Thread(&t), 0);
            std::vector<std::string> texts;
            for (const SearchMessage& m : messages) {
                EXPECT_EQ(m.title, "Operation Error in Module 7");
                texts.push_back(m.text);
            }
            EXPECT_EQ(texts, c.texts) << c.start << ".." << c.end;
            EXPECT_EQ(peaks.size(), c.texts.empty() ? 1u : 0u) << c.start << ".." << c.end;
        }
    }
}

TEST(PeakSearch, FindPeaksThreadStoresThePeaksAndShowsMessagesAfterwards)
{
    PopupResponder popups;
    ScanParams sp = known_spectrum();
    sp.peaks.assign(3, PeakRecord{});
    const PeakSearchSettings saved = search_settings;
    search_settings = abundance_settings(1500, 300);  // bounds in either order
    PeakSearchResult r;
    EXPECT_EQ(FindPeaksThread(&sp, {}, &r), 24);
    EXPECT_EQ(sp.peaks.size(), 24u);
    EXPECT_EQ(sp.peak_count, 24);
    EXPECT_EQ(search_settings.search_low_mz, 1500);  // the caller's bounds stay as they were
    EXPECT_TRUE(peak_list_belongs_to(&sp));
    ScanParams other = sp;
    EXPECT_FALSE(peak_list_belongs_to(&other));
    sp.peaks.pop_back();
    EXPECT_FALSE(peak_list_belongs_to(&sp));

    // Refused while another run holds the worker slots.
    {
        ThreadSlotLock phase("phasing");
        ScanParams untouched = known_spectrum();
        EXPECT_EQ(FindPeaksThread(&untouched, {}), 0);
        EXPECT_TRUE(untouched.peaks.empty());
        EXPECT_EQ(popups.count("phasing"), 1);
    }
    search_settings.search_low_mz = search_settings.search_high_mz = 500;
    search_settings.whole_range_noise = 1;
    EXPECT_EQ(FindPeaksThread(&sp, {}), 0);
    // One message for the search: its own, and what came of it.
    EXPECT_EQ(popups.last().text, "Incorrect Mass Range\nNo Peaks Found in Search Region");
    EXPECT_TRUE(sp.peaks.empty());
    search_settings = saved;
}

// ---- the scan on small arrays ----------------------------------------------------------

TEST(PeakScan, SegmentRules)
{
    struct Case {
        const char* what;
        std::vector<float> y;
        int s, e;
        double min_width, peak_limit, top_limit;
        std::vector<int> apexes;
    };
    // Every array is padded with zeros to 24 points; the span is 0..19 unless given.
    const Case cases[] = {
        {"one clean peak", {0, 1, 2, 5, 9, 5, 2, 1}, 0, 20, 3, 4, 2, {4}},
        {"below the peak limit", {0, 1, 2, 5, 9, 5, 2, 1}, 0, 20, 3, 9, 2, {}},
        {"apex on the span's first point", {9, 5, 2, 1}, 0, 20, 1, 1, 0, {}},
        {"apex one point into the span", {5, 9, 5, 2, 1}, 0, 20, 1, 1, 0, {1}},
        {"flat apex", {9, 9, 9, 9, 5, 2, 1}, 0, 20, 3, 4, 2, {}},
        {"narrower than the minimum width", {0, 1, 9, 1}, 0, 20, 8, 4, 2, {}},
        {"top below the top limit", {0, 1, 2, 5, 9, 5, 2, 1}, 0, 20, 3, 4, 10, {}},
        // Within three points of the span's end neither the width nor the top is checked.
        {"top limit not checked near the end", {0, 1, 2, 5, 9, 5, 2, 1}, 0, 12, 3, 4, 10, {4}},
        {"two peaks", {0, 2, 8, 2, 0, 0, 3, 7, 3}, 0, 20, 3, 4, 2, {2, 7}},
        // Equal highest points: the rise's stop point wins, else the first from the left.
        {"rise stop among equal tops", {0, 4, 9, 6, 9, 3, 0}, 0, 20, 1, 4, 2, {2}},
        {"first of equal tops after the stop", {0, 10, 12, 2, 12, 0}, 0, 20, 1, 4, 2, {2}},
        {"rising to the span end",
         {0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
         0,
         20,
         1,
         0.5,
         0,
         {}},
        {"apex on the span's end",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 9, 3, 1},
         0,
         13,
         1,
         0.5,
         0,
         {}},
    };
    for (Case c : cases) {
        c.y.resize(24, 0.0f);
        std::vector<int> got;
        for (const ScanApex& a :
             scan_apexes(c.y.data(), c.s, c.e, c.min_width, c.peak_limit, c.top_limit))
            got.push_back(a.v);
        EXPECT_EQ(got, c.apexes) << c.what;
    }
}

// The apex a segment gives: the strictly highest point from the rise's stop, held off the barred
// points, above the limit by the maximum or by the point's own value, and refused where the
// parabola is not a maximum. The two tests differ only for a segment that never rose and stays
// below 0, whose maximum stays the rise's top of 0.
TEST(PeakScan, SegmentPeakRules)
{
    using namespace peak_scan_detail;
    struct Case {
        const char* what;
        std::vector<float> y;
        int a, b, j;
        double t, limit;
        int barred;
        TopTest test;
        int v;  // the apex taken, -1 for none
        double top;
    };
    const std::vector<float> hill = {0, 1, 3, 5, 9, 5, 3, 1, 0};
    const std::vector<float> ties = {0, 1, 9, 4, 9, 1, 0};
    const std::vector<float> below = {-5, -3, -4, -6, -7};
    const Case cases[] = {
        {"a later point is higher", hill, 1, 7, 3, 5, 4, -1, TopTest::maximum, 4, 9},
        {"the limit is exceeded strictly", hill, 1, 7, 3, 5, 9, -1, TopTest::maximum, -1, 0},
        {"a barred point", hill, 1, 7, 3, 5, 4, 4, TopTest::point, -1, 0},
        {"equal values keep the rise's stop", ties, 1, 5, 2, 9, 4, -1, TopTest::maximum, 2, 9},
        {"a flat top is no maximum",
         {0, 2, 5, 5, 5, 2, 0},
         1,
         5,
         3,
         5,
         1,
         -1,
         TopTest::point,
         -1,
         0},
        {"never rose, maximum 0", below, 1, 3, 1, 0, -2, -1, TopTest::maximum, 1, 0},
        {"never rose, the point's own value", below, 1, 3, 1, 0, -2, -1, TopTest::point, -1, 0},
        {"never rose, below the point", below, 1, 3, 1, 0, -3.5, -1, TopTest::point, 1, 0},
    };
    for (const Case& c : cases) {
        SegmentPeak p{-1, 0, 0, 0, 0};
        const bool taken =
            segment_peak(c.y.data(), c.a, c.b, c.j, c.t, c.limit, -1, c.barred, c.test, &p);
        EXPECT_EQ(taken ? p.v : -1, c.v) << c.what;
        if (!taken)
            continue;
        EXPECT_EQ(p.top, c.top) << c.what;
        const auto v = static_cast<size_t>(p.v);
        EXPECT_EQ(p.c0, c.y[v]) << c.what;
        EXPECT_EQ(p.c1, (c.y[v + 1] - c.y[v - 1]) / 2.0) << c.what;
        EXPECT_LT(p.c2, 0) << c.what;
    }
}

// The half-height walks at the ends of the data: the points they stop on never lie before 0 nor
// past `last`, and the crossings are interpolated (or extrapolated) from the points found.
TEST(PeakScan, HalfHeightWalksAtTheDataEnds)
{
    using namespace peak_scan_detail;
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<float> y;
        HalfHeightFrom walk;
        int from, last;
        double level;
        int left, right;           // the points
        double left_at, right_at;  // the crossings (none: not asked)
    };
    const auto apex = HalfHeightFrom::apex;
    const auto start = HalfHeightFrom::segment_start;
    const Case cases[] = {
        {"apex, on the level", {0, 2, 4, 8, 4, 2, 0}, apex, 3, 6, 4, 2, 4, 2, 4},
        {"apex, left walk at point 0", {6, 7, 8, 4, 0}, apex, 2, 4, 4, 0, 3, -2, 3},
        {"apex, right walk at the last point", {0, 4, 8, 7, 6}, apex, 2, 4, 4, 1, 4, 1, 6},
        {"apex on the last point", {0, 2, 8}, apex, 2, 2, 4, 1, 2, 4.0 / 3.0, 4.0 / 3.0},
        {"segment start, between points", {0, 1, 3, 8, 3, 1, 0}, start, 0, 6, 4, 3, 4, 2.2, 3.8},
        {"segment start above the level at point 0",
         {5, 6, 3, 0},
         start,
         0,
         3,
         4,
         0,
         2,
         0,
         5.0 / 3.0},
        {"segment start, never reaching the level", {0, 1, 2, 3, 2}, start, 0, 4, 4, 4, 4, 2, 2},
        {"segment start, the walk may end one past the data",
         {0, 5, 6, 7},
         start,
         0,
         4,
         4,
         1,
         4,
         none,
         none},
    };
    for (const Case& c : cases) {
        // Exactly the points given, so that a read past them is seen by the sanitizer.
        const std::vector<float> y = c.y;
        const HalfHeightPoints h = half_height_points(y.data(), c.walk, c.from, c.last, c.level);
        EXPECT_EQ(h.left, c.left) << c.what;
        EXPECT_EQ(h.right, c.right) << c.what;
        if (std::isnan(c.left_at))
            continue;
        double left = 0, right = 0;
        half_height_crossings(y.data(), c.walk, c.from, c.last, c.level, &left, &right);
        EXPECT_DOUBLE_EQ(left, c.left_at) << c.what;
        EXPECT_DOUBLE_EQ(right, c.right_at) << c.what;
    }
}

// ---- the noise estimate of a region --------------------------------------------------

TEST(RegionNoise, SameAsTheHistogramEstimateOfTheWindow)
{
    struct Case {
        const char* what;
        double centre, spread, window;
        int count;
    };
    // Data near zero (levels held at 0), wide and narrow windows, even and odd counts.
    for (const Case& c :
         {Case{"positive", 10, 1, 100, 5001}, Case{"near zero", 0.2, 1, 10, 4000},
          Case{"narrow window", 50, 5, 1, 3333}, Case{"wide", 1000, 300, 600, 20000},
          Case{"flat", 7, 0, 100, 64}, Case{"one point", 3, 0, 100, 1}}) {
        std::vector<float> v(static_cast<size_t>(c.count));
        uint32_t st = 99;
        for (float& x : v) {
            st = st * 1664525u + 1013904223u;
            const double u = (st >> 8) / 16777216.0;
            x = static_cast<float>(c.centre + c.spread * (u * u * 4 - 1));
        }
        const std::vector<double> w(v.begin(), v.end());
        double s1 = -1, s2 = -2;
        const double b1 = task_noise(v.data(), c.count, c.window, &s1);
        const double b2 = histogram_noise(w.data(), c.count, c.window / 2, &s2);
        EXPECT_EQ(b1, b2) << c.what;
        EXPECT_EQ(s1, s2) << c.what;
    }
    double sigma = -1;
    EXPECT_EQ(task_noise(nullptr, 0, 100, &sigma), 0.0);
    EXPECT_EQ(sigma, 0.0);
}

TEST(PeakSearch, ReferenceAboveTheSignalWalksUpInMz)
{
    // With the reference above the signal the m/z rises with the point index.
    ScanParams sp = synthetic_spectrum(1 << 18, 1e6, {}, 10.0, 1.0);
    sp.detect_mode = detect_heterodyne_above;
    sp.ref_freq = 1e6;
    for (const SyntheticPeak& p : known_peaks()) {
        double c = 0;
        Mass_topt(&p.mz, &c, 1, sp);
        for (int i = static_cast<int>(c) - 25; i <= static_cast<int>(c) + 25; ++i) {
            const double x = (i - c) / p.sigma_points;
            sp.data[static_cast<size_t>(i)] +=
                static_cast<float>(p.height * std::exp(-0.5 * x * x));
        }
    }
    PeakSearchContext notch;
    notch.notches = {{600, 650}};
    for (int whole : {0, 1}) {
        PeakSearchSettings s = abundance_settings(300, 1500);
        s.whole_range_noise = whole;
        s.peak_threshold = whole ? 1e6f : 100.0f;
        if (whole)
            s.noise_window = 1200;
        PeakSearchResult r = search_with_threads(sp, s, {}, 4);
        EXPECT_EQ(found_mz(r), expected_mz(300, 1500, [](const SyntheticPeak&) { return true; }))
            << whole;
        EXPECT_TRUE(r.messages.empty()) << whole;
        r = search_with_threads(sp, s, notch, 4);
        std::vector<double> want = expected_mz(300, 600, [](const SyntheticPeak&) { return true; });
        for (double m : expected_mz(650, 1500, [](const SyntheticPeak&) { return true; }))
            want.push_back(m);
        EXPECT_EQ(found_mz(r), want) << whole;
    }
}

TEST(PeakSearch, NarrowRangeIsOneRegion)
{
    const ScanParams sp = known_spectrum();
    const PeakSearchResult r = search_with_threads(sp, abundance_settings(1410, 1440), {}, 2);
    EXPECT_EQ(r.noise_windows.size(), 1u);
    EXPECT_EQ(found_mz(r), std::vector<double>{1425});
}

namespace {

// Gaussian noise added to a spectrum (Box-Muller from a fixed seed): `sd_below` below m/z 900,
// `sd_above` above it.
void add_gaussian_noise(ScanParams& sp, double sd_below, double sd_above)
{
    uint32_t state = 99;
    auto uniform = [&state] {
        state = state * 1664525u + 1013904223u;
        return ((state >> 8) + 0.5) / 16777216.0;
    };
    for (size_t i = 0; i < sp.data.size(); ++i) {
        const double g = std::sqrt(-2.0 * std::log(uniform())) * std::cos(2 * M_PI * uniform());
        const double sd = SPt_tomass(static_cast<double>(i), sp) < 900 ? sd_below : sd_above;
        sp.data[i] += static_cast<float>(sd * g);
    }
}

// The window whose noise gave a peak's S/N; null when none did.
const NoiseWindow* window_of(const PeakSearchResult& r, const PeakRecord& p)
{
    for (const NoiseWindow& w : r.noise_windows)
        if (p.sn == (p.height - static_cast<double>(w.baseline)) / static_cast<double>(w.sigma))
            return &w;
    return nullptr;
}

}  // namespace

TEST(WindowedSearch, FindsKnownPeaksAlikeAtEveryWorkerCount)
{
    const ScanParams sp = known_spectrum();
    const PeakSearchSettings s = abundance_settings(300, 1500);
    int changes = 0;
    PeakSearchContext ctx;
    ctx.y_ref = 6000;
    ctx.process_events = [&changes] { ++changes; };
    const PeakSearchResult one = search_with_threads(sp, s, ctx, 1, search_peaks_windowed);
    ASSERT_EQ(one.status, 24);
    EXPECT_TRUE(one.messages.empty());
    EXPECT_EQ(one.abundance_base, 6000);
    const auto truth = known_peaks();
    for (size_t i = 0; i < one.peaks.size(); ++i) {
        const PeakRecord& p = one.peaks[i];
        EXPECT_NEAR(p.mz, truth[23 - i].mz, 0.01) << i;
        EXPECT_NEAR(p.position, point_of(truth[23 - i].mz, sp), 0.05) << i;
        EXPECT_DOUBLE_EQ(p.mz, SPt_tomass(p.position, sp));
        const double width =
            std::fabs(SPt_tomass(p.position - 2.9435, sp) - SPt_tomass(p.position + 2.9435, sp));
        EXPECT_NEAR(p.fwhm, width, 0.05 * width) << i;
        // The S/N comes from the window the scan had taken there.
        const NoiseWindow* w = window_of(one, p);
        ASSERT_NE(w, nullptr) << i;
        EXPECT_LT(std::fabs(w->centre - p.mz), s.noise_window / 2) << i;
    }
    // One event round per change of window: a change every W/2 of the 1200 m/z, give or take.
    EXPECT_GE(changes, 12);
    EXPECT_LE(changes, 49);

    const PeakSearchResult eight = search_with_threads(sp, s, ctx, 8, search_peaks_windowed);
    ASSERT_EQ(eight.peaks.size(), one.peaks.size());
    EXPECT_EQ(0, std::memcmp(eight.peaks.data(), one.peaks.data(),
                             one.peaks.size() * sizeof(PeakRecord)));
    ASSERT_EQ(eight.noise_windows.size(), one.noise_windows.size());
    EXPECT_EQ(0, std::memcmp(eight.noise_windows.data(), one.noise_windows.data(),
                             one.noise_windows.size() * sizeof(NoiseWindow)));
    // Windows of a million points are estimated in chunks on several slots: still the same.
    const ScanParams wide = synthetic_spectrum(1 << 20, 1e6, known_peaks(), 10.0, 1.0);
    PeakSearchSettings sn = s;
    sn.sn_mode = 1;
    sn.sn_threshold = 5;
    sn.noise_window = 400;
    const PeakSearchResult wide_one = search_with_threads(wide, sn, {}, 1, search_peaks_windowed);
    const PeakSearchResult wide_eight = search_with_threads(wide, sn, {}, 8, search_peaks_windowed);
    ASSERT_EQ(wide_one.peaks.size(), 24u);
    ASSERT_EQ(wide_eight.peaks.size(), 24u);
    EXPECT_EQ(0, std::memcmp(wide_eight.peaks.data(), wide_one.peaks.data(),
                             wide_one.peaks.size() * sizeof(PeakRecord)));
}

// The abundance search keeps its absolute limits and takes only the S/N column from the windows;
// the S/N search takes its limits from the window at its position.
TEST(WindowedSearch, NoiseOfEachWindowGivesTheSnColumnOrTheLimits)
{
    // Equal peaks on a floor six times noisier below m/z 900 than above.
    const std::vector<SyntheticPeak> peaks = {
        {500.3, 60, 2.5}, {700.3, 60, 2.5}, {1200.3, 60, 2.5}, {1400.3, 60, 2.5}};
    ScanParams sp = synthetic_spectrum(1 << 18, 1e6, peaks, 10.0, 0.0);
    add_gaussian_noise(sp, 6.0, 1.0);
    PeakSearchSettings s = abundance_settings(300, 1500);
    s.peak_threshold = 50;
    s.noise_threshold = 20;
    const PeakSearchResult abundance = search_with_threads(sp, s, {}, 4, search_peaks_windowed);
    ASSERT_EQ(found_mz(abundance), (std::vector<double>{500, 700, 1200, 1400}));
    double quiet_min = 1e300, loud_max = 0;
    for (const PeakRecord& p : abundance.peaks) {
        const NoiseWindow* w = window_of(abundance, p);
        ASSERT_NE(w, nullptr) << p.mz;
        // The window lies on the peak's side of m/z 900.
        EXPECT_EQ(w->centre > 900, p.mz > 900) << p.mz;
        if (p.mz > 900)
            quiet_min = std::min(quiet_min, p.sn);
        else
            loud_max = std::max(loud_max, p.sn);
    }
    ASSERT_GT(quiet_min, 3 * loud_max);

    s.sn_mode = 1;
    s.sn_threshold = static_cast<float>((quiet_min + loud_max) / 2);
    s.noise_factor = 2;
    int changes = 0;
    PeakSearchContext ctx;
    ctx.process_events = [&changes] { ++changes; };
    const PeakSearchResult sn = search_with_threads(sp, s, ctx, 4, search_peaks_windowed);
    EXPECT_EQ(found_mz(sn), (std::vector<double>{1200, 1400}));
    // The limits change at most once per W/4 of travel, and about once per W/2.
    EXPECT_GE(changes, 1200 / 100);
    EXPECT_LE(changes, 1200 / 25 + 1);
}

// With whole-range noise the abundance search's limits come from the noise: 3 noise widths for
// the apex, and for a segment's top 1.5 in the threaded search but the shoulder factor here.
TEST(WindowedSearch, WholeRangeTopLimitUsesTheShoulderFactor)
{
    ScanParams flat = synthetic_spectrum(1 << 18, 1e6, {}, 10.0, 0.0);
    add_gaussian_noise(flat, 1.0, 1.0);
    double s_pt = 0, e_pt = 0, high = 1500, low = 300;
    Mass_topt(&high, &s_pt, 1, flat);
    Mass_topt(&low, &e_pt, 1, flat);
    const double centre =
        (SPt_tomass(std::trunc(s_pt), flat) + SPt_tomass(std::trunc(e_pt), flat)) / 2;
    double sigma = 0;
    // A window 100 m/z wide around the middle of the range gives the noise.
    CalculateNoise(&flat, centre, &sigma, 100);
    ASSERT_GT(sigma, 0.5);
    // An apex 6 noise widths up: above the apex limit, between the two top limits.
    ScanParams sp = synthetic_spectrum(1 << 18, 1e6, {{1000.3, 6 * sigma, 2.5}}, 10.0, 0.0);
    add_gaussian_noise(sp, 1.0, 1.0);
    struct Case {
        SearchFn search;
        float noise_factor;
        bool found;
    } cases[] = {
        {search_peaks, 12, true},
        {search_peaks_windowed, 12, false},
        {search_peaks_windowed, 1.5, true},
    };
    for (const Case& c : cases) {
        PeakSearchSettings s = abundance_settings(300, 1500);
        s.whole_range_noise = 1;
        s.peak_threshold = 1e6;
        s.noise_factor = c.noise_factor;
        const PeakSearchResult r = search_with_threads(sp, s, {}, 4, c.search);
        const bool found = std::any_of(r.peaks.begin(), r.peaks.end(), [](const PeakRecord& p) {
            return std::fabs(p.mz - 1000.3) < 0.05;
        });
        EXPECT_EQ(found, c.found) << (c.search == search_peaks ? "regions " : "windows ")
                                  << c.noise_factor << ", " << r.peaks.size() << " peaks";
    }
}

// A spectrum of 64 points: above a few hundred m/z its points lie further apart than a region
// (half the noise window) is wide, so those regions hold fewer than the three points a search
// needs and say so; a peak there is not found by the region search, and the whole-range
// search finds it. Every listed peak sits on a maximum of the points, at the m/z of its
// position: no peak is listed where the data have none.
TEST(PeakSearch, SparseSpectrumListsPeaksOnlyWhereItsPointsPeak)
{
    ScanParams sp = synthetic_spectrum(64, 1e6, {}, 10.0, 1.0);
    sp.domain = domain_frequency_mz;
    const auto mz_of = [&sp](double p) { return SPt_tomass(p, sp); };
    // The largest peak where neighbouring points are more than a region apart, a smaller one
    // where they are dense.
    int sparse = -1, dense = -1;
    for (int i = 2; i < 60; ++i) {
        const double gap = mz_of(i - 1) - mz_of(i + 1);
        if (sparse < 0 && gap > 120.0 && mz_of(i) < 550.0)
            sparse = i;
        if (gap < 10.0 && mz_of(i) > 60.0 && mz_of(i) < 800.0)
            dense = i;
    }
    ASSERT_GT(sparse, 0);
    ASSERT_GT(dense, sparse + 3);
    const auto at = [&sp](int i) -> float& { return sp.data[static_cast<size_t>(i)]; };
    at(sparse) = 1000.0f;
    at(sparse - 1) = at(sparse + 1) = 600.0f;
    at(dense) = 400.0f;
    at(dense - 1) = at(dense + 1) = 200.0f;

    PeakSearchSettings s = abundance_settings(mz_of(60), mz_of(1) - 1.0);
    s.noise_window = 100.0f;
    const PeakSearchResult regions = search_with_threads(sp, s, {}, 1);
    bool narrow = false;
    for (const SearchMessage& m : regions.messages)
        narrow =
            narrow || m.text.find("must 3 datapoints higher than startpoint") != std::string::npos;
    EXPECT_TRUE(narrow);
    for (const PeakRecord& p : regions.peaks) {
        EXPECT_NEAR(p.position, dense, 0.5) << "at m/z " << p.mz;
        EXPECT_NEAR(p.mz, mz_of(p.position), 1e-9);
    }

    // Full Width: the one noise window spans the range.
    s.whole_range_noise = 1;
    s.noise_window = static_cast<float>(s.search_high_mz - s.search_low_mz);
    s.sn_mode = 1;
    s.sn_threshold = 3.0f;
    const PeakSearchResult whole = search_with_threads(sp, s, {}, 1);
    bool found = false;
    for (const PeakRecord& p : whole.peaks) {
        EXPECT_TRUE(std::fabs(p.position - sparse) < 0.5 || std::fabs(p.position - dense) < 0.5)
            << p.position << " at m/z " << p.mz;
        EXPECT_NEAR(p.mz, mz_of(p.position), 1e-9);
        found = found || std::fabs(p.position - sparse) < 0.5;
    }
    EXPECT_TRUE(found);
}
