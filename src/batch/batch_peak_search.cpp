#include "batch/batch_peak_search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <limits>

#include "datafiles/conversions.h"
#include "datafiles/noise.h"
#include "peaks/peak_list_rows.h"
#include "peaks/peak_scan.h"
#include "platform/base/console.h"
#include "platform/base/text.h"

namespace {

using peak_scan_detail::half_height_points;
using peak_scan_detail::HalfHeightFrom;
using peak_scan_detail::HalfHeightPoints;
using peak_scan_detail::segment_peak;
using peak_scan_detail::SegmentPeak;
using peak_scan_detail::TopTest;

// An accepted apex: its segment start, the apex point and the parabola through it and its
// neighbours (x = -1, 0, 1).
struct Apex {
    int a;
    int p;
    double c0, c1, c2;
};

// The two tests of the scan as bits, one word per 64 points from `base`: rise[k] is
// s(k) > d[k] (the rise goes on), fall[j] is s(j) > s(j+1) (the fall goes on), with s(j) the
// smoothed value centred on j + 1. Built in one pass before the walk, so that the walk over
// noise, segments of two or three points each, jumps from test to test without a mispredicted
// branch per point.
struct ScanBits {
    int base = 0;
    std::vector<std::uint64_t> rise;
    std::vector<std::uint64_t> fall;
    std::vector<std::uint64_t> positive;  // s(a) > 0: a rise starts at a
    float max = 0;                        // the largest d[k] of the range (never below 0)
};

double smoothed(const float* d, int j) { return 0.25 * d[j] + 0.5 * d[j + 1] + 0.25 * d[j + 2]; }

// 64 flags of 0 or 1 as the bits of one word (flag t as bit t): each 8 flags are gathered by one
// multiplication, whose partial products never overlap.
std::uint64_t pack_flags(const unsigned char* flags)
{
    std::uint64_t word = 0;
    for (int g = 0; g < 8; ++g) {
        std::uint64_t x = 0;
        std::memcpy(&x, flags + 8 * g, 8);
        word |= ((x * 0x0102040810204080ULL) >> 56) << (8 * g);
    }
    return word;
}

// Reads d up to d[end + 1].
void build_scan_bits(const float* d, int start, int end, ScanBits& b)
{
    const int n = std::max(end - start, 0);
    const size_t words = (static_cast<size_t>(n) + 63) / 64;
    b.base = start;
    b.rise.assign(words, 0);
    b.fall.assign(words, 0);
    b.positive.assign(words, 0);
    b.max = 0;
    float lane[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    double sm[65];
    unsigned char rise[64], fall[64], positive[64];
    for (size_t w = 0; w < words; ++w) {
        const int i0 = start + static_cast<int>(w) * 64;
        const float* y = d + i0;
        const int count = std::min(64, end - i0);
        if (count == 64 && end - i0 > 64) {
            // A whole word with the next smoothed value readable: fixed counts, so the loops
            // run in vector registers. The range's largest value comes with the same pass.
            for (int t = 0; t < 64; t += 8)
                for (int l = 0; l < 8; ++l)
                    lane[l] = y[t + l] > lane[l] ? y[t + l] : lane[l];
            for (int t = 0; t < 65; ++t)
                sm[t] = 0.25 * y[t] + 0.5 * y[t + 1] + 0.25 * y[t + 2];
#if defined(__SSE2__)
            // Two tests per instruction, their signs gathered straight into the words.
            std::uint64_t r = 0, f = 0, p = 0;
            const __m128d zero = _mm_setzero_pd();
            for (int t = 0; t < 64; t += 2) {
                const __m128d s0 = _mm_loadu_pd(sm + t);
                const __m128d s1 = _mm_loadu_pd(sm + t + 1);
                const __m128d raw = _mm_cvtps_pd(
                    _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + t))));
                r |= static_cast<std::uint64_t>(_mm_movemask_pd(_mm_cmpgt_pd(s0, raw))) << t;
                p |= static_cast<std::uint64_t>(_mm_movemask_pd(_mm_cmpgt_pd(s0, zero))) << t;
                f |= static_cast<std::uint64_t>(_mm_movemask_pd(_mm_cmpgt_pd(s0, s1))) << t;
            }
            b.rise[w] = r;
            b.fall[w] = f;
            b.positive[w] = p;
            continue;
#else
            for (int t = 0; t < 64; ++t) {
                rise[t] = sm[t] > y[t];
                positive[t] = sm[t] > 0;
                fall[t] = sm[t] > sm[t + 1];
            }
#endif
        } else {
            const int have = std::min(count + 1, end - i0);  // smoothed values readable here
            for (int t = 0; t < count; ++t)
                lane[0] = y[t] > lane[0] ? y[t] : lane[0];
            for (int t = 0; t < have; ++t)
                sm[t] = smoothed(d, i0 + t);
            for (int t = 0; t < 64; ++t) {
                rise[t] = t < count && sm[t] > y[t];
                positive[t] = t < count && sm[t] > 0;
                fall[t] = t + 1 < have && sm[t] > sm[t + 1];
            }
        }
        b.rise[w] = pack_flags(rise);
        b.fall[w] = pack_flags(fall);
        b.positive[w] = pack_flags(positive);
    }
    for (float x : lane)
        b.max = x > b.max ? x : b.max;
}

// The first point from `from` on whose bit is clear, or `limit` when there is none before it.
inline __attribute__((always_inline)) int first_clear(const std::vector<std::uint64_t>& bits,
                                                      int base, int from, int limit)
{
    if (from >= limit)
        return limit;
    size_t w = static_cast<size_t>(from - base) / 64;
    std::uint64_t x = ~bits[w] >> ((from - base) % 64);
    if (x != 0)
        return std::min(from + std::countr_zero(x), limit);
    for (++w; base + static_cast<long long>(w) * 64 < limit; ++w) {
        x = ~bits[w];
        if (x != 0)
            return std::min(base + static_cast<int>(w) * 64 + std::countr_zero(x), limit);
    }
    return limit;
}

// The smoothed-slope scan of d over a range start..end-1 (reading up to d[end + 1]). Segments
// whose valley lies 3 or more points before the end are rejected when narrower than min_width
// or when their rise stays below top_limit. Every segment that passes that test is handed to
// peak_limit_at(valley), which returns the peak limit its apex must exceed. An apex is refused
// on the two barred points, at or below that limit, and where the three-point parabola does not
// open downwards. on_apex returns false to stop the scan.
template <class PeakLimitAt, class OnApex>
void scan_range(const float* d, const ScanBits& bits, int start, int end, double min_width,
                PeakLimitAt&& peak_limit_at, double top_limit, int barred1, int barred2,
                OnApex&& on_apex)
{
    int a = start;
    while (a < end) {
        // Rise: the first smoothed value against 0, each later one against the raw value at
        // the previous centre.
        double E = 0;
        int k = a;
        int v = end;
        const int at = a - bits.base;
        const size_t w = static_cast<size_t>(at) / 64;
        const int bit = at % 64;
        const int word_start = bits.base + static_cast<int>(w) * 64;
        // Most segments begin and end inside one word: both searches then stay in registers
        // (the bits past the range's end are clear, so the searches stop there by themselves).
        const std::uint64_t rise_clear =
            bit < 63 ? ~bits.rise[w] & (~std::uint64_t{0} << (bit + 1)) : 0;
        const bool rises = (bits.positive[w] >> bit) & 1;
        if (rises)
            k = rise_clear != 0 ? word_start + std::countr_zero(rise_clear)
                                : first_clear(bits.rise, bits.base, a + 1, end);
        if (k < end) {
            const int kbit = k - word_start;
            const std::uint64_t fall_clear =
                kbit < 64 ? ~bits.fall[w] & (~std::uint64_t{0} << kbit) : 0;
            v = (fall_clear != 0 ? word_start + std::countr_zero(fall_clear)
                                 : first_clear(bits.fall, bits.base, k, end - 1)) +
                1;
        }
        if (rises)
            E = d[k];
        // Tested as a whole: over noise either part decides at random.
        const bool rejected = (v < end - 3) & ((v - a + 1 < min_width) | (E < top_limit));
        if (rejected) {
            a = v;
            continue;
        }
        const double peak_limit = peak_limit_at(v);
        // Apex: the rise's end unless a point of the segment is strictly higher; its own value
        // is held against the limit.
        SegmentPeak peak;
        if (segment_peak(d, a, v, k, E, peak_limit, barred1, barred2, TopTest::point, &peak) &&
            !on_apex(Apex{a, peak.v, peak.c0, peak.c1, peak.c2}))
            return;
        a = v;
    }
}

// A point position truncated towards zero, kept within the int range (not-a-number far below).
int truncated_index(double point)
{
    if (!(point > -1e9))
        return -1000000000;
    if (point > 1e9)
        return 1000000000;
    return static_cast<int>(point);
}

double ratio_or_zero(double num, double den) { return den != 0 ? num / den : 0.0; }

// Numbers the item and adds it to the result's list; false once the list is full, where the
// search stops.
bool add_item(BatchSearchResult& result, BatchListItem& it)
{
    it.number = it.number_label = static_cast<int>(result.items.size()) + 1;
    result.items.push_back(it);
    if (static_cast<int>(result.items.size()) >= batch_peak_limit) {
        result.table_full = true;
        return false;
    }
    return true;
}

void report_full_table()
{
    console_printf("Batch peak search: %d peaks found, the most one search keeps; the rest of "
                   "the spectrum was not searched.\n",
                   batch_peak_limit);
}

}  // namespace

std::vector<BatchMassRange> batch_search_ranges(const BatchSearchSettings& st)
{
    std::vector<BatchMassRange> ranges;
    if (st.use_exclude) {
        // From high to low m/z: above the last notch, between notches, below the first.
        const auto& x = st.exclude;
        const size_t n = x.size();
        double upper = st.high_mz;
        for (size_t r = n; r > 0; --r) {
            ranges.push_back({x[r - 1].end_mz, upper});
            upper = x[r - 1].start_mz;
        }
        ranges.push_back({st.low_mz, upper});
    } else if (st.use_include) {
        for (size_t r = st.include.size(); r > 0; --r)
            ranges.push_back(st.include[r - 1]);
    } else {
        ranges.push_back({st.low_mz, st.high_mz});
    }
    for (BatchMassRange& r : ranges)
        if (r.start_mz > r.end_mz)
            std::swap(r.start_mz, r.end_mz);
    return ranges;
}

void batch_sn_factors(float peak_threshold, float noise_threshold, double* peak_factor,
                      double* noise_factor)
{
    const double p = peak_threshold >= 2.0f && peak_threshold <= 10.0f ? peak_threshold : 10.0;
    double q = noise_threshold;
    if (noise_threshold > p || noise_threshold < 1.0f)
        q = peak_threshold / 2.0;
    *peak_factor = p;
    *noise_factor = q;
}

namespace {

// The points of one grid range [start, end); false (with the failed result filled in) when it
// holds too few. A bound beyond the data (a heterodyne band is narrower than most m/z ranges) is
// moved to its edge; the scan reads one point before the start and three after the end.
bool grid_range_points(const ScanParams& sp, int N, const BatchMassRange& range, int* start,
                       int* end, BatchSearchResult* failed)
{
    const double bounds[2] = {range.start_mz, range.end_mz};
    double points[2] = {0, 0};
    Mass_topt(bounds, points, 2, sp);
    const bool rising = sp.detect_mode == detect_heterodyne_above;
    *start = std::max(truncated_index(rising ? points[0] : points[1]), 1);
    *end = std::min(truncated_index(rising ? points[1] : points[0]), N - 3);
    if (*end - *start > 2)
        return true;
    // Later steps would calibrate and write lists that no longer match the records: the file's
    // whole search fails.
    *failed = BatchSearchResult{};
    failed->range_error = true;
    failed->bad_range = range;
    failed->title = "Operator Error";
    failed->message = "Incorrect Mass Range";
    return false;
}

// An accepted apex of a grid range as a list item (without its number and S/N): the parabola's
// refined position and height, its m/z and frequency, and the width at half the raw apex on
// whole points.
BatchListItem grid_item(const ScanParams& sp, const float* d, int N, const Apex& ap, double max,
                        double scale)
{
    const double delta = -ap.c1 / (2.0 * ap.c2);
    const double x = ap.p + delta;
    const float h = static_cast<float>(ap.c0 + ap.c1 * delta + ap.c2 * delta * delta);
    BatchListItem it;
    it.position = x;
    it.mz = SPt_tomass(x, sp);
    Pt_tofreq(&x, &it.frequency, 1, sp);
    // The walk may end on N, one past the last point.
    const HalfHeightPoints half =
        half_height_points(d, HalfHeightFrom::segment_start, ap.a, N, 0.5f * d[ap.p]);
    it.fwhm = std::abs(SPt_tomass(half.left, sp) - SPt_tomass(half.right, sp));
    it.height = h;
    it.relative = ratio_or_zero(100.0 * h, max);
    it.scaled = scale * h;
    it.resolving_power = ratio_or_zero(it.mz, it.fwhm);
    return it;
}

// The auto-calibration mode's tail: the visible rows in record order, then the lists turned
// round (ascending m/z for direct detection); the numbers keep their values and are labelled
// afresh.
void reverse_for_autocal(BatchSearchResult& result)
{
    std::vector<BatchListItem>& items = result.items;
    for (const BatchListItem& it : items)
        result.visible_rows.push_back(
            {visible_short_row(it.number, it.mz, it.frequency, it.relative, it.scaled,
                               it.resolving_power),
             it.number});
    std::reverse(items.begin(), items.end());
    for (size_t i = 0; i < items.size(); ++i)
        items[i].number_label = static_cast<int>(i) + 1;
}

// The finders' tail: one record per listed item, in point positions while auto-calibration
// works on them (the lists then turned round for it), in m/z otherwise. `frequencies` (one per
// item) and the S/N go into the records only where the finder keeps them there.
void fill_records(BatchSearchResult& result, float max, bool autocal,
                  const std::vector<double>& frequencies, bool keep_sn)
{
    const std::vector<BatchListItem>& items = result.items;
    const size_t n = items.size();
    result.count = static_cast<int>(n);
    result.records.resize(n);
    for (size_t i = 0; i < n; ++i) {
        PeakRecord& r = result.records[i];
        r.height = items[i].height;
        r.position = autocal ? items[i].position : items[i].mz;
        r.fwhm = items[i].fwhm;
        if (i < frequencies.size())
            r.frequency = frequencies[i];
        if (keep_sn)
            r.sn = items[i].sn;
    }
    if (autocal)
        reverse_for_autocal(result);
    result.max = max;
}

}  // namespace

BatchSearchResult batch_find_peaks(const ScanParams& sp, const BatchSearchSettings& st)
{
    BatchSearchResult result;
    const int N = std::min(sp.points, static_cast<int>(sp.data.size()));
    const float* d = sp.data.data();
    std::vector<double> record_frequency;
    float max = 0;
    ScanBits bits;

    for (const BatchMassRange& range : batch_search_ranges(st)) {
        int start = 0, end = 0;
        BatchSearchResult failed;
        if (!grid_range_points(sp, N, range, &start, &end, &failed))
            return failed;
        build_scan_bits(d, start, end, bits);
        max = bits.max;
        result.points_searched += end - start + 1;

        double T = st.peak_threshold, U = st.noise_threshold;
        double baseline = 0, noise = 0;
        if (st.sn_mode) {
            baseline = CalculateNoise(&sp, (range.start_mz + range.end_mz) / 2.0, &noise,
                                      std::abs(range.start_mz - range.end_mz));
            double p = 0, q = 0;
            batch_sn_factors(st.peak_threshold, st.noise_threshold, &p, &q);
            T = p * noise + baseline;
            U = q * noise + baseline;
        } else if (st.relative_thresholds) {
            T = st.peak_threshold / 100.0 * max;
            U = st.noise_threshold / 100.0 * max;
        }
        const double scale = st.read_scale ? st.read_scale() : st.scale;

        const auto fixed_limit = [T](int) { return T; };
        scan_range(d, bits, start, end, st.min_peak_width, fixed_limit, U, start, end,
                   [&](const Apex& ap) {
                       BatchListItem it = grid_item(sp, d, N, ap, max, scale);
                       if (st.sn_mode)
                           it.sn = ratio_or_zero(it.height - baseline, noise);
                       record_frequency.push_back(it.position * sp.bandwidth / sp.points);
                       return add_item(result, it);
                   });
        if (result.table_full) {
            report_full_table();
            break;
        }
    }

    fill_records(result, max, st.autocal, record_frequency, true);
    return result;
}

BatchSearchResult batch_find_peaks_ext(const ScanParams& sp, const BatchSearchSettings& st)
{
    BatchSearchResult result;
    const int N = std::min(sp.points, static_cast<int>(sp.data.size()));
    const float* d = sp.data.data();
    BatchMassRange range{st.low_mz, st.high_mz};
    if (range.start_mz > range.end_mz)
        std::swap(range.start_mz, range.end_mz);
    int start = 0, end = 0;
    if (!grid_range_points(sp, N, range, &start, &end, &result))
        return result;
    ScanBits bits;
    build_scan_bits(d, start, end, bits);
    const float max = bits.max;
    result.points_searched = end - start + 1;

    // S/N mode: the limit starts at 0 and is set by the first estimate, which the first
    // candidate past the segment test always makes.
    double T = 0, U = st.rejection_threshold;
    if (!st.sn_mode) {
        T = st.peak_threshold;
        U = st.noise_threshold;
        if (st.relative_thresholds) {
            T = st.peak_threshold / 100.0 * max;
            U = st.noise_threshold / 100.0 * max;
        }
    }
    double baseline = 0, noise = 0;
    bool estimated = false;
    double renew_below = 0;  // the last estimate's centre less half a step
    const auto moving_limit = [&](int valley) {
        if (!st.sn_mode)
            return T;
        const double m = SPt_tomass(std::min(valley + 1, N - 1), sp);
        if (estimated && !(m + batch_ext_noise_step / 2 < renew_below))
            return T;
        baseline = st.estimate_noise ? st.estimate_noise(sp, m, &noise, batch_ext_noise_window)
                                     : CalculateNoise(&sp, m, &noise, batch_ext_noise_window);
        T = static_cast<float>(st.sn_factor * noise + baseline);
        estimated = true;
        renew_below = m - batch_ext_noise_step / 2;
        if (st.after_estimate)
            st.after_estimate();
        if (st.diagnostics)
            console_printf("Mass = %f, noise = %f, deviaton = %f, width = 20.\n", m, baseline,
                           noise);
        return T;
    };

    scan_range(d, bits, start, end, st.min_peak_width, moving_limit, U, start, end,
               [&](const Apex& ap) {
                   BatchListItem it = grid_item(sp, d, N, ap, max, st.scale);
                   if (st.sn_mode)
                       it.sn = ratio_or_zero(it.height - baseline, noise);
                   return add_item(result, it);
               });
    if (result.table_full)
        report_full_table();

    // The S/N stays in the lists; the records' frequency, m/z and S/N slots are left at 0.
    fill_records(result, max, st.autocal, {}, false);
    return result;
}

BatchSearchResult batch_find_peaks_profile(const ScanParams& sp, const BatchSearchSettings& st)
{
    BatchSearchResult result;
    const int N = static_cast<int>(
        std::min({static_cast<size_t>(std::max(sp.points, 0)), sp.data.size(), sp.x_axis.size()}));
    const float* d = sp.data.data();
    const double* x = sp.x_axis.data();
    double lo = std::min(st.low_mz, st.high_mz), hi = std::max(st.low_mz, st.high_mz);
    lo = std::trunc(lo);
    hi = std::trunc(hi);
    float max = 0;
    for (int i = 0; i < N; ++i)
        if (x[i] > lo && x[i] < hi) {
            max = std::max(max, d[i]);
            ++result.points_searched;
        }
    result.max = max;
    if (N < 3)
        return result;

    double T = st.peak_threshold, U = st.noise_threshold;
    if (st.relative_thresholds) {
        T = st.peak_threshold / 100.0 * max;
        U = st.noise_threshold / 100.0 * max;
    }
    int first = 0;
    while (first < N && x[first] < lo)
        ++first;
    int end = first;
    while (end < N - 2 && x[end] < hi)
        ++end;

    ScanBits bits;
    build_scan_bits(d, first, end, bits);
    const auto fixed_limit = [T](int) { return T; };
    scan_range(
        d, bits, first, end, st.min_peak_width, fixed_limit, U, 0, N - 1, [&](const Apex& ap) {
            const double delta = -ap.c1 / (2.0 * ap.c2);
            const float h = static_cast<float>(ap.c0 + ap.c1 * delta + ap.c2 * delta * delta);
            BatchListItem it;
            it.mz = x[ap.p] + delta * (x[ap.p + 1] - x[ap.p - 1]) / 2.0;
            it.position = it.mz;
            const HalfHeightPoints half =
                half_height_points(d, HalfHeightFrom::segment_start, ap.a, N - 1, 0.5f * d[ap.p]);
            it.fwhm = std::abs(x[half.left] - x[half.right]);
            it.height = h;
            it.relative = ratio_or_zero(100.0 * h, max);
            it.scaled = st.scale * h;
            it.resolving_power = ratio_or_zero(it.mz, it.fwhm);
            return add_item(result, it);
        });
    if (result.table_full)
        report_full_table();

    // A profile's records stay in m/z and in order, also for auto-calibration.
    fill_records(result, max, false, {}, false);
    if (st.autocal)
        for (size_t i = 0; i < result.items.size(); ++i) {
            const BatchListItem& it = result.items[i];
            result.visible_rows.push_back(
                {visible_short_row(static_cast<int>(i), it.mz, 0, it.relative, it.scaled,
                                   it.resolving_power),
                 static_cast<int>(i)});
        }
    return result;
}

std::string batch_empty_search_reason(const BatchSearchResult& r, const BatchSearchSettings& st)
{
    if (r.range_error)
        return c_sprintf("its search range m/z %.2f to %.2f lies outside its spectrum (%s)",
                         r.bad_range.start_mz, r.bad_range.end_mz, r.message.c_str());
    const double lo = std::min(st.low_mz, st.high_mz), hi = std::max(st.low_mz, st.high_mz);
    if (r.points_searched == 0)
        return c_sprintf("its spectrum holds no point between m/z %.2f and %.2f", lo, hi);
    if (st.use_exclude)
        return c_sprintf("no peak above the thresholds between m/z %.2f and %.2f outside the "
                         "exclude regions",
                         lo, hi);
    if (st.use_include)
        return "no peak above the thresholds in the include regions";
    return c_sprintf("no peak above the thresholds between m/z %.2f and %.2f", lo, hi);
}
