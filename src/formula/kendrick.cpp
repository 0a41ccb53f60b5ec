#include "formula/kendrick.h"

#include "datafiles/conversions.h"
#include "formula/element_masses.h"
#include "formula/formula_state.h"
#include "platform/base/console.h"
#include "platform/base/memory_guard.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>

namespace {

bool has_own_axis(const ScanParams& spectrum)
{
    return spectrum.domain == domain_stick_list || spectrum.domain == domain_explicit_mz;
}

// The m/z of a row, as the peak list's own rebuild takes it.
double row_mz(const HiddenPeakValues& row, int index, const ScanParams& spectrum)
{
    if (has_own_axis(spectrum))
        return size_t(index) < spectrum.peaks.size() ? spectrum.peaks[size_t(index)].mz : 0.0;
    return SPt_tomass(row.position, spectrum);
}

// Fills a record made with its defaults.
void fill_record(KendrickRecord& r, const HiddenPeakValues& row, int index, double mz,
                 const ScanParams& spectrum, double reference_max)
{
    const KendrickNumbers k = kendrick_numbers(mz);
    r.kmd = k.kmd;
    r.z_star = k.z_star;
    r.peak_index = index;
    r.mz = mz;
    r.height = row.height;
    r.rel_abundance = reference_max > 0 ? row.height * 100.0 / reference_max : 0.0;
    const double fwhm =
        size_t(index) < spectrum.peaks.size() ? spectrum.peaks[size_t(index)].fwhm : row.fwhm;
    r.resolving_power = fwhm > 0 ? mz / fwhm : 0.0;
    r.sn = static_cast<float>(row.sn);
    r.frequency = row.frequency;
}

// One list as the walk sees it: m/z and heights side by side, the series being given out, and
// which records are still free. In ascending m/z order (`sorted`) a window's first record is
// found by a short binary search within its whole-m/z bucket, and the free records by skip
// pointers; a list out of order (or with an m/z that is not a number) is scanned instead.
// The root `i` leads to along `link` (a root links to itself); every index passed on the way is
// linked straight to it, so the next walk is short.
int link_root(std::vector<int>& link, int i)
{
    int root = i;
    while (link[size_t(root)] != root)
        root = link[size_t(root)];
    while (link[size_t(i)] != root) {
        const int next = link[size_t(i)];
        link[size_t(i)] = root;
        i = next;
    }
    return root;
}

struct WalkList {
    std::vector<double> mz, height;
    std::vector<int> series;
    bool sorted = true;
    double base = 0;
    std::vector<int> bucket;  // bucket[k]: first index whose key is not below k
    std::vector<int> next_free, prev_free;

    WalkList(std::vector<double> mz_values, std::vector<double> heights, std::vector<int> numbers)
        : mz(std::move(mz_values)), height(std::move(heights)), series(std::move(numbers))
    {
        const int n = int(mz.size());
        for (int i = 1; i < n && sorted; ++i)
            sorted = mz[size_t(i - 1)] <= mz[size_t(i)];
        // next_free[i]: a step towards the first free index >= i (n: none); prev_free[i + 1]
        // towards the last free index <= i (-1: none).
        next_free.resize(size_t(n) + 1);
        prev_free.resize(size_t(n) + 1);
        for (int i = 0; i <= n; ++i) {
            next_free[size_t(i)] = i;
            prev_free[size_t(i)] = i;
        }
        for (int i = 0; i < n; ++i)
            if (series[size_t(i)] != -1)
                mark_taken(i);
        if (!sorted || n == 0 || !std::isfinite(mz.front()) || !std::isfinite(mz.back()))
            return;
        base = std::floor(mz.front());
        const double span = key(mz.back()) + 2;
        if (!(span < 64.0 * double(n) + 65536))
            return;  // a sparse list: plain binary search
        bucket.assign(size_t(span), n);
        size_t k = 0;
        for (int i = 0; i < n; ++i)
            for (const auto at = size_t(key(mz[size_t(i)])); k <= at; ++k)
                bucket[k] = i;
    }

    // The bucket of an m/z: 1/256 m/z wide, so most of a walk's windows hold no record at all.
    // Monotonic in x, so a bucket's records lie between those of the buckets around it.
    double key(double x) const { return std::floor((x - base) * 256.0); }

    // False when no free record can lie between lo and hi.
    bool may_hold_free(double lo, double hi)
    {
        if (bucket.empty())
            return true;
        const double kl = key(lo), kh = key(hi), last = double(bucket.size()) - 2;
        if (!std::isfinite(kl) || !std::isfinite(kh))
            return true;
        if (kh < 0 || kl > last)
            return false;
        const int a = bucket[size_t(std::max(kl, 0.0))];
        const int b = bucket[size_t(std::min(kh, last)) + 1];
        return a < b && free_up_to(b - 1) >= a;
    }

    int size() const { return int(mz.size()); }

    void mark_taken(int j)
    {
        next_free[size_t(j)] = j + 1;
        prev_free[size_t(j) + 1] = j;
    }
    // The first free index >= i (size() when none).
    int free_from(int i) { return link_root(next_free, i); }
    // The last free index <= i (-1 when none).
    int free_up_to(int i) { return link_root(prev_free, i + 1) - 1; }

    // First index in [from, to) whose m/z is not below x (`above`: is above x); `to` when none.
    int first(int from, int to, double x, bool above) const
    {
        int lo = 0, hi = size();
        const double k = key(x);
        if (!bucket.empty() && std::isfinite(k)) {
            if (k < 0) {
                hi = 0;
            } else if (k >= double(bucket.size() - 1)) {
                lo = size();
            } else {
                lo = bucket[size_t(k)];
                hi = bucket[size_t(k) + 1];
            }
        }
        lo = std::max(lo, from);
        hi = std::min(hi, to);
        if (lo >= hi)
            return std::clamp(lo, from, to);
        auto b = mz.begin() + lo, e = mz.begin() + hi;
        return int((above ? std::upper_bound(b, e, x) : std::lower_bound(b, e, x)) - mz.begin());
    }
};

WalkList walk_list_of(const KendrickList& list)
{
    std::vector<double> mz, height;
    std::vector<int> series;
    mz.reserve(list.array.size());
    height.reserve(list.array.size());
    series.reserve(list.array.size());
    for (const KendrickRecord& r : list.array) {
        mz.push_back(r.mz);
        height.push_back(r.height);
        series.push_back(r.series);
    }
    return WalkList(std::move(mz), std::move(height), std::move(series));
}

void copy_series(const WalkList& w, KendrickList& list)
{
    for (size_t i = 0; i < list.array.size(); ++i)
        list.array[i].series = w.series[i];
}

// One walk of a series through a list: the records it takes, a CH2 step at a time, and where
// each step starts from.
struct SeriesWalk {
    // One step: the windows are fixed; the first valid candidate is taken, a later one replaces
    // it when only it lies in the abundance window, or when both or neither do and it is
    // closer to the expected mass. Every candidate taken keeps the series.
    struct Step {
        double e, lo_m, hi_m, a_lo, a_hi;
        int taken = -1;
        bool taken_in = false;
    };

    WalkList& w;
    std::vector<double>& work;
    int series;
    double tol;  // relative m/z tolerance
    double abund_high, abund_low;
    // Windows of successive steps never overlap: a step whose window can hold no free record is
    // passed over without a search (where its scan would have stopped matters only to a later
    // window, and the next search finds that from the earlier bound).
    bool narrow = false;
    double r = 0;   // the m/z of the last member taken, or of the bridged gap
    double ab = 0;  // the height of the last member taken
    int found = 0;

    void take(int j)
    {
        w.series[size_t(j)] = series;
        w.mark_taken(j);
        if (size_t(j) < work.size())
            work[size_t(j)] = 0;
    }

    Step make_step(double e) const
    {
        Step st;
        st.e = e;
        st.lo_m = e * (1 - tol);
        st.hi_m = e * (1 + tol);
        st.a_lo = ab * (1 - abund_low);
        st.a_hi = ab * (1 + abund_high);
        return st;
    }

    void consider(Step& st, int j)
    {
        const std::vector<double>& mz = w.mz;
        const double m = mz[size_t(j)], h = w.height[size_t(j)];
        if (!(st.lo_m < m && m < st.hi_m) || w.series[size_t(j)] != -1)
            return;
        const bool in = st.a_lo < h && h < st.a_hi;
        if (st.taken >= 0 && !(in && !st.taken_in) &&
            !(in == st.taken_in && std::fabs(m - st.e) < std::fabs(mz[size_t(st.taken)] - st.e)))
            return;
        take(j);
        r = m;
        ab = h;
        st.taken = j;
        st.taken_in = in;
    }

    // From the seed towards the first record.
    void walk_down(int seed)
    {
        const std::vector<double>& mz = w.mz;
        r = mz[size_t(seed)];
        ab = w.height[size_t(seed)];
        int c = seed;
        for (;;) {
            const double e = r - kMassCH2;
            if (!(e < r))  // an m/z so large that a CH2 no longer moves it
                break;
            Step st = make_step(e);
            if (mz[0] > st.hi_m)
                break;
            bool passed_end = false;
            if (narrow) {
                if (c == 0 || w.free_up_to(c - 1) < 0)
                    break;  // nothing free below: every step from here on is empty
                if (mz[0] < st.lo_m && !w.may_hold_free(st.lo_m, st.hi_m)) {
                    r = e;
                    continue;
                }
            }
            if (w.sorted) {
                const int low = w.first(0, c, st.lo_m, false);
                const int high = w.first(low, c, st.hi_m, false);
                for (int j = high - 1; j >= low; --j)
                    consider(st, j);
                passed_end = low == 0;
                c = low;
            } else {
                int j = c - 1;
                for (; j >= 0; --j) {
                    if (mz[size_t(j)] < st.lo_m)
                        break;
                    consider(st, j);
                }
                passed_end = j < 0;
                c = j + 1;
            }
            if (st.taken >= 0)
                ++found;
            else
                r = e;  // bridge the gap and look one CH2 further
            if (passed_end)
                break;
        }
    }

    // From the seed towards the last record.
    void walk_up(int seed)
    {
        const std::vector<double>& mz = w.mz;
        const int n = w.size();
        r = mz[size_t(seed)];
        ab = w.height[size_t(seed)];
        int c = seed + 1;
        for (;;) {
            const double e = r + kMassCH2;
            if (!(e > r))
                break;
            Step st = make_step(e);
            if (st.lo_m > mz[size_t(n - 1)])
                break;
            bool passed_end = false;
            if (narrow) {
                if (w.free_from(std::min(c, n)) >= n)
                    break;
                if (mz[size_t(n - 1)] > st.hi_m && !w.may_hold_free(st.lo_m, st.hi_m)) {
                    r = e;
                    continue;
                }
            }
            if (w.sorted) {
                const int high = w.first(c, n, st.hi_m, true);
                for (int j = w.first(c, high, st.lo_m, true); j < high; ++j)
                    consider(st, j);
                passed_end = high == n;
                c = high;
            } else {
                int j = c;
                for (; j < n; ++j) {
                    if (mz[size_t(j)] > st.hi_m)
                        break;
                    consider(st, j);
                }
                passed_end = j >= n;
                c = j;
            }
            if (st.taken >= 0)
                ++found;
            else
                r = e;
            if (passed_end)
                break;
        }
    }
};

// One walk: series `series` from record `seed`, a CH2 at a time below and then above it; the
// number of members.
int walk_series(WalkList& w, int seed, std::vector<double>& work, int series, double ppm,
                double abund_high, double abund_low)
{
    const std::vector<double>& mz = w.mz;
    const int n = w.size();
    if (seed < 0 || seed >= n)
        return 0;
    SeriesWalk walk{w, work, series, ppm / 1e6, abund_high, abund_low};
    const double top = std::max(std::fabs(mz[0]), std::fabs(mz[size_t(n - 1)])) + 2 * kMassCH2;
    walk.narrow = w.sorted && walk.tol >= 0 && 2 * walk.tol * top < kMassCH2;
    walk.take(seed);
    walk.found = 1;
    walk.walk_down(seed);
    walk.walk_up(seed);
    return walk.found;
}

// Seeds and walks every series of one list; the number of series.
int walk_list(WalkList& w, double ppm, double abund_high, double abund_low)
{
    const int n = w.size();
    std::vector<double> work = w.height;
    // Seeds by decreasing height (the first on ties): a record is seeded or taken once, so a
    // taken record never seeds. Records without a positive height come last, in list order, so
    // that every record ends in a series.
    std::vector<std::pair<double, int>> by_height;
    by_height.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        if (work[size_t(i)] > 0)
            by_height.emplace_back(-work[size_t(i)], i);
    std::sort(by_height.begin(), by_height.end());
    std::vector<int> order;
    order.reserve(size_t(n));
    for (const auto& [height, i] : by_height)
        order.push_back(i);
    for (int i = 0; i < n; ++i)
        if (!(work[size_t(i)] > 0))
            order.push_back(i);
    int series = 0;
    for (int seed : order)
        if (w.series[size_t(seed)] == -1)
            walk_series(w, seed, work, series++, ppm, abund_high, abund_low);
    return series;
}

// m/z order for the walk, which takes a list's first record as its lowest m/z and its last as
// its highest; an m/z that is not a number goes last.
bool mz_before(double a, double b)
{
    if (std::isnan(a))
        return false;
    return std::isnan(b) || a < b;
}

// A list built in any order (a peak list read from a file keeps the file's) is put in m/z order
// before its series are walked, each record whole; equal m/z keep their order.
void order_records_by_mz(KendrickList& list)
{
    std::stable_sort(
        list.array.begin(), list.array.end(),
        [](const KendrickRecord& a, const KendrickRecord& b) { return mz_before(a.mz, b.mz); });
}

// The even list, then the odd one; the number of series of both.
int walk_both(WalkList& odd, WalkList& even, double ppm, double abund_high, double abund_low,
              int& odd_series, int& even_series)
{
    even_series = walk_list(even, ppm, abund_high, abund_low);
    console_printf("even series = %i.\n", even_series);
    odd_series = walk_list(odd, ppm, abund_high, abund_low);
    console_printf("odd series = %i.\n", odd_series);
    return even_series + odd_series;
}

// The order of a list's records by series, then m/z (an m/z that is not a number last in its
// series), equal keys in list order: compar1's order, as a permutation.
std::vector<int> series_order(const std::vector<int>& series, const std::vector<double>& mz)
{
    struct Key {
        int series;
        bool nan;
        double mz;
        int index;
    };
    std::vector<Key> keys;
    keys.reserve(series.size());
    for (size_t i = 0; i < series.size(); ++i)
        keys.push_back({series[i], std::isnan(mz[i]), std::isnan(mz[i]) ? 0.0 : mz[i], int(i)});
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.series != b.series)
            return a.series < b.series;
        if (a.nan != b.nan)
            return b.nan;
        if (a.mz != b.mz)
            return a.mz < b.mz;
        return a.index < b.index;
    });
    std::vector<int> order;
    order.reserve(keys.size());
    for (const Key& k : keys)
        order.push_back(k.index);
    return order;
}

}  // namespace

KendrickNumbers kendrick_numbers(double mz)
{
    KendrickNumbers k;
    const double kendrick = mz / kKendrickFactor;
    if (!std::isfinite(kendrick) || std::fabs(kendrick) > 1e15)
        return k;
    const double nominal = std::round(kendrick);
    k.odd = (static_cast<long long>(std::floor(kendrick)) & 1) != 0;
    k.kmd = int(std::lround((nominal - kendrick) * 1000.0));
    const auto n = static_cast<long long>(nominal);
    k.z_star = int(((n % 14) + 14) % 14) - 14;
    return k;
}

KendrickRecord make_kendrick_record(const HiddenPeakValues& row, int index,
                                    const ScanParams& spectrum, double reference_max)
{
    KendrickRecord r;
    fill_record(r, row, index, row_mz(row, index, spectrum), spectrum, reference_max);
    return r;
}

double kendrick_reference_max(double reference_max, const std::vector<HiddenPeakValues>& rows,
                              int count)
{
    if (reference_max > 0)
        return reference_max;
    double largest = 0;
    for (int i = 0; i < count && size_t(i) < rows.size(); ++i)
        if (rows[size_t(i)].height > largest)
            largest = rows[size_t(i)].height;
    return largest;
}

int assign_kendrick_series(KendrickList& list, int seed, std::vector<double>& work, int series,
                           double ppm, double abund_high, double abund_low)
{
    WalkList w = walk_list_of(list);
    const int found = walk_series(w, seed, work, series, ppm, abund_high, abund_low);
    copy_series(w, list);
    return found;
}

int sort_kendrick_list(KendrickList& list, double ppm, double abund_high, double abund_low)
{
    order_records_by_mz(list);
    WalkList w = walk_list_of(list);
    list.series_count = walk_list(w, ppm, abund_high, abund_low);
    copy_series(w, list);
    return list.series_count;
}

void sort_by_series(KendrickList& list)
{
    std::vector<int> series;
    std::vector<double> mz;
    series.reserve(list.array.size());
    mz.reserve(list.array.size());
    for (const KendrickRecord& r : list.array) {
        series.push_back(r.series);
        mz.push_back(r.mz);
    }
    std::vector<KendrickRecord> sorted;
    sorted.reserve(list.array.size());
    for (int i : series_order(series, mz))
        sorted.push_back(std::move(list.array[size_t(i)]));
    list.array = std::move(sorted);
}

int number_kendrick_series(KendrickList& list)
{
    std::vector<KendrickRecord>& a = list.array;
    const int count = int(a.size());
    list.count = count;
    if (count == 0) {
        list.series_starts = {0, -1};
        list.series_count = 1;
        return 1;
    }
    int starts = 1;
    for (int i = 1; i < count; ++i)
        if (a[size_t(i)].series > a[size_t(i - 1)].series && a[size_t(i)].series != kNoSeriesMarker)
            ++starts;
    list.series_starts.assign(size_t(starts) + 2, 0);
    int series_count = 1;
    // Consecutive ordinals in the order of the numbers the records had, whatever gaps those had.
    int previous = a[0].series;
    int marker = kNoSeriesMarker;
    a[0].series = 0;
    for (int i = 1; i < count; ++i) {
        const int original = a[size_t(i)].series;
        const int d = original - previous;
        if (d >= 1 && original != marker && series_count < starts) {
            list.series_starts[size_t(series_count++)] = i;
            if (d >= 2)
                marker = original;
        }
        a[size_t(i)].series = series_count - 1;
        previous = series_count - 1;
    }
    list.series_starts[size_t(series_count)] = count - 1;
    list.series_count = series_count;
    return series_count;
}

int kendrick_calculate(const std::vector<HiddenPeakValues>& rows, int peak_count,
                       const ScanParams& spectrum, double reference_max,
                       const KendrickGrouping& grouping, KendrickList& odd, KendrickList& even,
                       void (*wait)(double))
{
    const int n = std::clamp(peak_count, 0, int(rows.size()));
    const double reference = kendrick_reference_max(reference_max, rows, n);

    std::vector<double> mz(static_cast<size_t>(n));
    std::vector<char> is_odd(static_cast<size_t>(n));
    int odd_count = 0;
    for (int i = 0; i < n; ++i) {
        mz[size_t(i)] = row_mz(rows[size_t(i)], i, spectrum);
        is_odd[size_t(i)] = kendrick_numbers(mz[size_t(i)]).odd;
        odd_count += is_odd[size_t(i)];
    }

    odd = KendrickList{};
    even = KendrickList{};
    try {
        if (odd_count > 0) {
            before_large_allocation(size_t(odd_count) * sizeof(KendrickRecord));
            odd.array.reserve(size_t(odd_count));
        }
        if (n - odd_count > 0) {
            before_large_allocation(size_t(n - odd_count) * sizeof(KendrickRecord));
            even.array.reserve(size_t(n - odd_count));
        }
    } catch (const std::bad_alloc&) {
        odd = KendrickList{};
        even = KendrickList{};
        console_print("Error: Kendrick Array memory could not be allocated.\n");
        if (wait)
            wait(4.0);
        return -1;
    }
    console_print("Kendrick Memory allocated.\n");

    // The walk and the sort work on the m/z and heights alone; the records are then made once,
    // in their final order.
    std::vector<int> parity_rows[2];  // odd, even
    for (int i = 0; i < n; ++i)
        parity_rows[is_odd[size_t(i)] ? 0 : 1].push_back(i);
    // The rows keep their place in the peak list (peak_index); only the walk's order changes.
    for (std::vector<int>& at : parity_rows)
        std::stable_sort(at.begin(), at.end(),
                         [&](int a, int b) { return mz_before(mz[size_t(a)], mz[size_t(b)]); });
    auto walk_of = [&](const std::vector<int>& at) {
        std::vector<double> m, h;
        m.reserve(at.size());
        h.reserve(at.size());
        for (int i : at) {
            m.push_back(mz[size_t(i)]);
            h.push_back(rows[size_t(i)].height);
        }
        return WalkList(std::move(m), std::move(h), std::vector<int>(at.size(), -1));
    };
    WalkList odd_walk = walk_of(parity_rows[0]), even_walk = walk_of(parity_rows[1]);
    odd.count = int(parity_rows[0].size());
    even.count = int(parity_rows[1].size());
    console_printf("Kendrick array placed.\n");
    console_printf("odd = %i.\n", odd.count);
    console_printf("even = %i.\n", even.count);

    walk_both(odd_walk, even_walk, grouping.ppm, grouping.abund_high, grouping.abund_low,
              odd.series_count, even.series_count);
    console_print("Kendrick Array Sorted (Type 2) into Homologous Series.\n");

    for (KendrickList* list : {&even, &odd}) {
        const WalkList& w = list == &odd ? odd_walk : even_walk;
        const std::vector<int>& at = parity_rows[list == &odd ? 0 : 1];
        for (int k : series_order(w.series, w.mz)) {
            const int i = at[size_t(k)];
            KendrickRecord& r = list->array.emplace_back();
            fill_record(r, rows[size_t(i)], i, mz[size_t(i)], spectrum, reference);
            r.series = w.series[size_t(k)];
        }
    }
    console_print("qsort done.\n");

    number_kendrick_series(odd);
    number_kendrick_series(even);
    console_print("set KMD by Flag done.\n");
    return 0;
}

int SortKendrick2(double ppm, double abund_high, double abund_low)
{
    order_records_by_mz(odd_kendrick);
    order_records_by_mz(even_kendrick);
    WalkList odd_walk = walk_list_of(odd_kendrick), even_walk = walk_list_of(even_kendrick);
    const int total = walk_both(odd_walk, even_walk, ppm, abund_high, abund_low,
                                odd_kendrick.series_count, even_kendrick.series_count);
    copy_series(odd_walk, odd_kendrick);
    copy_series(even_walk, even_kendrick);
    return total;
}

int AssignKendrickEven(int seed, std::vector<double>& work, int series, double ppm,
                       double abund_high, double abund_low)
{
    return assign_kendrick_series(even_kendrick, seed, work, series, ppm, abund_high, abund_low);
}

int AssignKendrickOdd(int seed, std::vector<double>& work, int series, double ppm,
                      double abund_high, double abund_low)
{
    return assign_kendrick_series(odd_kendrick, seed, work, series, ppm, abund_high, abund_low);
}

int Set_KMD_series_by_flag()
{
    return number_kendrick_series(odd_kendrick) + number_kendrick_series(even_kendrick);
}

int compar1(const KendrickRecord& a, const KendrickRecord& b)
{
    if (a.series != b.series)
        return a.series > b.series ? 1 : -1;
    return a.mz > b.mz ? 1 : -1;
}
