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

KendrickRecord record_at(const HiddenPeakValues& row, int index, double mz,
                         const ScanParams& spectrum, double reference_max)
{
    KendrickRecord r;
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
    return r;
}

// Every record's m/z no larger than the next one's: the walk may then find its windows by
// binary search. A list out of order (or with an m/z that is not a number) is scanned.
bool ascending_mz(const std::vector<KendrickRecord>& a)
{
    for (size_t i = 1; i < a.size(); ++i)
        if (!(a[i - 1].mz <= a[i].mz))
            return false;
    return true;
}

// First index in [from, to) whose m/z is not below `mz` (`strictly_above`: above `mz`).
int first_index(const std::vector<KendrickRecord>& a, int from, int to, double mz,
                bool strictly_above)
{
    auto lo = a.begin() + from, hi = a.begin() + to;
    auto it = strictly_above
                  ? std::upper_bound(lo, hi, mz,
                                     [](double v, const KendrickRecord& r) { return v < r.mz; })
                  : std::lower_bound(lo, hi, mz,
                                     [](const KendrickRecord& r, double v) { return r.mz < v; });
    return int(it - a.begin());
}

// One walk, with the list's order known.
int walk_series(KendrickList& list, int seed, std::vector<double>& work, int series, double ppm,
                double abund_high, double abund_low, bool sorted)
{
    std::vector<KendrickRecord>& a = list.array;
    const int n = int(a.size());
    if (seed < 0 || seed >= n)
        return 0;

    // Which step found which member. Only a wide tolerance's drift could carry a step outside
    // it; such steps are not recorded.
    const double span = std::ceil((a[size_t(n - 1)].mz - a[0].mz) / kMassCH2) + 5;
    std::vector<int> steps(std::isfinite(span) && span > 0 && span < 1e7 ? size_t(span) : 0, -1);
    const double seat = std::ceil((a[size_t(seed)].mz - a[0].mz) / kMassCH2) + 2;
    const long long p =
        std::isfinite(seat) && std::fabs(seat) < 1e12 ? static_cast<long long>(seat) : -1;
    auto note_step = [&](long long slot, int index) {
        if (p >= 0 && slot >= 0 && slot < static_cast<long long>(steps.size()))
            steps[size_t(slot)] = index;
    };

    auto take = [&](int j) {
        a[size_t(j)].series = series;
        if (size_t(j) < work.size())
            work[size_t(j)] = 0;
    };
    take(seed);
    note_step(p, seed);
    int found = 1;
    const double tol = ppm / 1e6;

    // One step: the windows are fixed; the first valid candidate is taken, a later one replaces
    // it when only it lies in the abundance window, or when both or neither do and it is
    // closer to the expected mass. Every candidate taken keeps the series.
    struct Step {
        double e, lo_m, hi_m, a_lo, a_hi;
        int taken = -1;
        bool taken_in = false;
    };
    double r = a[size_t(seed)].mz;
    double ab = a[size_t(seed)].height;
    auto consider = [&](Step& st, int j, long long slot) {
        const KendrickRecord& c = a[size_t(j)];
        if (!(st.lo_m < c.mz && c.mz < st.hi_m) || c.series != -1)
            return;
        const bool in = st.a_lo < c.height && c.height < st.a_hi;
        if (st.taken >= 0 && !(in && !st.taken_in) &&
            !(in == st.taken_in &&
              std::fabs(c.mz - st.e) < std::fabs(a[size_t(st.taken)].mz - st.e)))
            return;
        take(j);
        note_step(slot, j);
        r = c.mz;
        ab = c.height;
        st.taken = j;
        st.taken_in = in;
    };
    auto make_step = [&](double e) {
        Step st;
        st.e = e;
        st.lo_m = e * (1 - tol);
        st.hi_m = e * (1 + tol);
        st.a_lo = ab * (1 - abund_low);
        st.a_hi = ab * (1 + abund_high);
        return st;
    };

    // Downward, towards the first record.
    int c = seed;
    for (long long k = 1;; ++k) {
        const double e = r - kMassCH2;
        if (!(e < r))  // an m/z so large that a CH2 no longer moves it
            break;
        Step st = make_step(e);
        if (a[0].mz > st.hi_m)
            break;
        bool passed_end = false;
        if (sorted) {
            const int low = first_index(a, 0, c, st.lo_m, false);
            const int high = first_index(a, low, c, st.hi_m, false);
            for (int j = high - 1; j >= low; --j)
                consider(st, j, p - k);
            passed_end = low == 0;
            c = low;
        } else {
            int j = c - 1;
            for (; j >= 0; --j) {
                if (a[size_t(j)].mz < st.lo_m)
                    break;
                consider(st, j, p - k);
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

    // Upward, towards the last record.
    r = a[size_t(seed)].mz;
    ab = a[size_t(seed)].height;
    c = seed + 1;
    for (long long k = 1;; ++k) {
        const double e = r + kMassCH2;
        if (!(e > r))
            break;
        Step st = make_step(e);
        if (st.lo_m > a[size_t(n - 1)].mz)
            break;
        bool passed_end = false;
        if (sorted) {
            const int high = first_index(a, c, n, st.hi_m, true);
            for (int j = first_index(a, c, high, st.lo_m, true); j < high; ++j)
                consider(st, j, p + k);
            passed_end = high == n;
            c = high;
        } else {
            int j = c;
            for (; j < n; ++j) {
                if (a[size_t(j)].mz > st.hi_m)
                    break;
                consider(st, j, p + k);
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
    return found;
}

int walk_list(KendrickList& list, double ppm, double abund_high, double abund_low)
{
    std::vector<KendrickRecord>& a = list.array;
    const bool sorted = ascending_mz(a);
    std::vector<double> work(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        work[i] = a[i].height;
    // Seeds by decreasing height (the first on ties): a record is seeded or taken once, so a
    // taken record never seeds. Records without a positive height come last, in list order, so
    // that every record ends in a series.
    std::vector<int> order;
    order.reserve(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (work[i] > 0)
            order.push_back(int(i));
    std::sort(order.begin(), order.end(), [&](int x, int y) {
        return work[size_t(x)] > work[size_t(y)] || (work[size_t(x)] == work[size_t(y)] && x < y);
    });
    for (size_t i = 0; i < a.size(); ++i)
        if (!(work[i] > 0))
            order.push_back(int(i));
    int series = 0;
    for (int seed : order)
        if (a[size_t(seed)].series == -1)
            walk_series(list, seed, work, series++, ppm, abund_high, abund_low, sorted);
    list.series_count = series;
    return series;
}

// The even list, then the odd one; the number of series of both.
int walk_both(KendrickList& odd, KendrickList& even, double ppm, double abund_high,
              double abund_low)
{
    const int even_series = walk_list(even, ppm, abund_high, abund_low);
    console_printf("even series = %i.\n", even_series);
    const int odd_series = walk_list(odd, ppm, abund_high, abund_low);
    console_printf("odd series = %i.\n", odd_series);
    return even_series + odd_series;
}

}  // namespace

KendrickNumbers kendrick_numbers(double mz)
{
    KendrickNumbers k;
    const double kendrick = mz / kKendrickFactor;
    if (!std::isfinite(kendrick) || std::fabs(kendrick) > 1e15)
        return k;
    const double nominal = std::round(kendrick);
    k.odd = std::fmod(std::floor(kendrick), 2.0) != 0;
    k.kmd = int(std::lround((nominal - kendrick) * 1000.0));
    const auto n = static_cast<long long>(nominal);
    k.z_star = int(((n % 14) + 14) % 14) - 14;
    return k;
}

KendrickRecord make_kendrick_record(const HiddenPeakValues& row, int index,
                                    const ScanParams& spectrum, double reference_max)
{
    return record_at(row, index, row_mz(row, index, spectrum), spectrum, reference_max);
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
    return walk_series(list, seed, work, series, ppm, abund_high, abund_low,
                       ascending_mz(list.array));
}

int sort_kendrick_list(KendrickList& list, double ppm, double abund_high, double abund_low)
{
    return walk_list(list, ppm, abund_high, abund_low);
}

void sort_by_series(KendrickList& list)
{
    // compar1 calls equal keys unequal, which no sort may be given; this is its order, with an
    // m/z that is not a number last in its series.
    std::stable_sort(list.array.begin(), list.array.end(),
                     [](const KendrickRecord& a, const KendrickRecord& b) {
                         if (a.series != b.series)
                             return a.series < b.series;
                         const bool a_nan = std::isnan(a.mz), b_nan = std::isnan(b.mz);
                         if (a_nan || b_nan)
                             return !a_nan && b_nan;
                         return a.mz < b.mz;
                     });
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
    int odd_count = 0;
    for (int i = 0; i < n; ++i) {
        mz[size_t(i)] = row_mz(rows[size_t(i)], i, spectrum);
        if (kendrick_numbers(mz[size_t(i)]).odd)
            ++odd_count;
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

    for (int i = 0; i < n; ++i) {
        KendrickRecord r = record_at(rows[size_t(i)], i, mz[size_t(i)], spectrum, reference);
        (kendrick_numbers(r.mz).odd ? odd : even).array.push_back(std::move(r));
    }
    odd.count = int(odd.array.size());
    even.count = int(even.array.size());
    console_printf("Kendrick array placed.\n");
    console_printf("odd = %i.\n", odd.count);
    console_printf("even = %i.\n", even.count);

    walk_both(odd, even, grouping.ppm, grouping.abund_high, grouping.abund_low);
    console_print("Kendrick Array Sorted (Type 2) into Homologous Series.\n");

    sort_by_series(even);
    sort_by_series(odd);
    console_print("qsort done.\n");

    number_kendrick_series(odd);
    number_kendrick_series(even);
    console_print("set KMD by Flag done.\n");
    return 0;
}

int SortKendrick2(double ppm, double abund_high, double abund_low)
{
    return walk_both(odd_kendrick, even_kendrick, ppm, abund_high, abund_low);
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
