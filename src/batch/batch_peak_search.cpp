#include "batch/batch_peak_search.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "datafiles/conversions.h"
#include "datafiles/noise.h"
#include "peaks/peak_list_rows.h"
#include "platform/base/console.h"

namespace {

// An accepted apex: its segment start, the apex point and the parabola through it and its
// neighbours (x = -1, 0, 1).
struct Apex {
    int a;
    int p;
    double c0, c1, c2;
};

// The smoothed-slope scan of d over a range start..end-1 (reading up to d[end + 1]). Segments
// whose valley lies 3 or more points before the end are rejected when narrower than min_width
// or when their rise stays below top_limit. An apex is refused on the two barred points, at or
// below peak_limit, and where the three-point parabola does not open downwards. on_apex
// returns false to stop the scan.
template <class OnApex>
void scan_range(const float* d, int start, int end, double min_width, double peak_limit,
                double top_limit, int barred1, int barred2, OnApex&& on_apex)
{
    auto s = [d](int j) { return 0.25 * d[j] + 0.5 * d[j + 1] + 0.25 * d[j + 2]; };
    int a = start;
    while (a < end) {
        // Rise: each smoothed value against the raw value at the previous centre.
        double E = 0;
        int k = a;
        while (k < end && s(k) > E) {
            E = d[k + 1];
            ++k;
        }
        // Fall; a rise that ran to the end has none and ends the range.
        int v = end;
        if (k < end) {
            int j = k;
            while (j + 1 < end && s(j) > s(j + 1))
                ++j;
            v = j + 1;
        }
        if (v < end - 3 && (v - a + 1 < min_width || E < top_limit)) {
            a = v;
            continue;
        }
        // Apex: the rise's end unless a point of the segment is strictly higher.
        int p = k;
        double top = E;
        for (int i = a; i <= v; ++i)
            if (d[i] > top) {
                top = d[i];
                p = i;
            }
        if (p != barred1 && d[p] > peak_limit && p != barred2) {
            const double ym = d[p - 1], y0 = d[p], yp = d[p + 1];
            const double c2 = (yp + ym) / 2.0 - y0;
            if (c2 < 0 && !on_apex(Apex{a, p, y0, (yp - ym) / 2.0, c2}))
                return;
        }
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

BatchSearchResult batch_find_peaks(const ScanParams& sp, const BatchSearchSettings& st)
{
    BatchSearchResult result;
    const int N = std::min(sp.points, static_cast<int>(sp.data.size()));
    const float* d = sp.data.data();
    std::vector<BatchListItem>& items = result.items;
    std::vector<double> record_frequency;
    float max = 0;

    for (const BatchMassRange& range : batch_search_ranges(st)) {
        const double bounds[2] = {range.start_mz, range.end_mz};
        double points[2] = {0, 0};
        Mass_topt(bounds, points, 2, sp);
        int start =
            truncated_index(sp.detect_mode == detect_heterodyne_above ? points[0] : points[1]);
        int end =
            truncated_index(sp.detect_mode == detect_heterodyne_above ? points[1] : points[0]);
        // A bound beyond the data (a heterodyne band is narrower than most m/z ranges) is moved
        // to its edge; the scan reads one point before the start and three after the end.
        start = std::max(start, 1);
        end = std::min(end, N - 3);
        max = 0;
        for (int i = start; i < end; ++i)
            max = std::max(max, d[i]);
        if (end - start <= 2) {
            // Later steps would calibrate and write lists that no longer match the records:
            // the file's whole search fails.
            BatchSearchResult failed;
            failed.range_error = true;
            failed.title = "Operator Error";
            failed.message = "Incorrect Mass Range";
            return failed;
        }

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

        scan_range(d, start, end, st.min_peak_width, T, U, start, end, [&](const Apex& ap) {
            const double delta = -ap.c1 / (2.0 * ap.c2);
            const double x = ap.p + delta;
            const float h = static_cast<float>(ap.c0 + ap.c1 * delta + ap.c2 * delta * delta);
            BatchListItem it;
            it.position = x;
            it.mz = SPt_tomass(x, sp);
            Pt_tofreq(&x, &it.frequency, 1, sp);
            // Width at half the raw apex, on whole points.
            const float half = 0.5f * d[ap.p];
            int left = ap.a;
            while (left < N && d[left] < half)
                ++left;
            int right = left;
            while (right < N && d[right] > half)
                ++right;
            it.fwhm = std::abs(SPt_tomass(left, sp) - SPt_tomass(right, sp));
            it.height = h;
            if (st.sn_mode)
                it.sn = ratio_or_zero(h - baseline, noise);
            it.number = it.number_label = static_cast<int>(items.size()) + 1;
            it.relative = ratio_or_zero(100.0 * h, max);
            it.scaled = scale * h;
            it.resolving_power = ratio_or_zero(it.mz, it.fwhm);
            items.push_back(it);
            record_frequency.push_back(x * sp.bandwidth / sp.points);
            if (static_cast<int>(items.size()) >= batch_peak_limit) {
                result.table_full = true;
                return false;
            }
            return true;
        });
        if (result.table_full) {
            report_full_table();
            break;
        }
    }

    const size_t n = items.size();
    result.count = static_cast<int>(n);
    result.records.resize(n);
    for (size_t i = 0; i < n; ++i) {
        PeakRecord& r = result.records[i];
        r.height = items[i].height;
        r.position = st.autocal ? items[i].position : items[i].mz;
        r.frequency = record_frequency[i];
        r.fwhm = items[i].fwhm;
        r.sn = items[i].sn;
    }
    if (st.autocal) {
        for (const BatchListItem& it : items)
            result.visible_rows.push_back(
                {visible_short_row(it.number, it.mz, it.frequency, it.relative, it.scaled,
                                   it.resolving_power),
                 it.number});
        // The lists run the other way round from here on (ascending m/z for direct detection);
        // the numbers keep their values and are labelled afresh.
        std::reverse(items.begin(), items.end());
        for (size_t i = 0; i < n; ++i)
            items[i].number_label = static_cast<int>(i) + 1;
    }
    result.max = max;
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
        if (x[i] > lo && x[i] < hi)
            max = std::max(max, d[i]);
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

    std::vector<BatchListItem>& items = result.items;
    scan_range(d, first, end, st.min_peak_width, T, U, 0, N - 1, [&](const Apex& ap) {
        const double delta = -ap.c1 / (2.0 * ap.c2);
        const float h = static_cast<float>(ap.c0 + ap.c1 * delta + ap.c2 * delta * delta);
        BatchListItem it;
        it.mz = x[ap.p] + delta * (x[ap.p + 1] - x[ap.p - 1]) / 2.0;
        it.position = it.mz;
        const float half = 0.5f * d[ap.p];
        int left = ap.a;
        while (left < N - 1 && d[left] < half)
            ++left;
        int right = left;
        while (right < N - 1 && d[right] > half)
            ++right;
        it.fwhm = std::abs(x[left] - x[right]);
        it.height = h;
        it.number = it.number_label = static_cast<int>(items.size()) + 1;
        it.relative = ratio_or_zero(100.0 * h, max);
        it.scaled = st.scale * h;
        it.resolving_power = ratio_or_zero(it.mz, it.fwhm);
        items.push_back(it);
        if (static_cast<int>(items.size()) >= batch_peak_limit) {
            result.table_full = true;
            return false;
        }
        return true;
    });
    if (result.table_full)
        report_full_table();

    const size_t n = items.size();
    result.count = static_cast<int>(n);
    result.records.resize(n);
    for (size_t i = 0; i < n; ++i) {
        PeakRecord& r = result.records[i];
        r.height = items[i].height;
        r.position = items[i].mz;
        r.fwhm = items[i].fwhm;
        if (st.autocal) {
            const BatchListItem& it = items[i];
            result.visible_rows.push_back(
                {visible_short_row(static_cast<int>(i), it.mz, 0, it.relative, it.scaled,
                                   it.resolving_power),
                 static_cast<int>(i)});
        }
    }
    return result;
}
