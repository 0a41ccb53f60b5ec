/*
 * Groups each Kendrick list into series and merges series that a gap split apart. SortKendrick
 * orders records with compar, through merge_sort_records. KMD_Series_Sorting then numbers the
 * series of each list by walking neighbouring records, rewriting series_starts, series_count and
 * count. After that, Check_KMD_flags reads those starts and renumbers later series onto earlier
 * ones. The join pass changes only the series fields, so series_starts keeps the first numbering's
 * boundaries, and one series number can then cover records that are not adjacent.
 */
#include "formula/kmd_series.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// The exact mass of CH2, used as the step between the members of a series.
constexpr double kCH2Nominal = 14.015650064;

// Indices [begin, end) of series s, from the list's starts (the last series runs to the end).
std::pair<int, int> series_range(const KendrickList& list, int s)
{
    const int count = int(list.array.size());
    const int begin = list.series_starts[size_t(s)];
    // The last series runs to the array's end. The extra start entry pushed after the last real
    // one is never read as an end.
    const int end = s + 1 < list.series_count ? list.series_starts[size_t(s) + 1] : count;
    return {begin, end};
}

// Example with equal kmd and z_star: m/z 300, 314.01565 and 342.0470 form one series (one step,
// then two). But 300 followed by 328.0313 starts a new series, since the member right after a
// start must be exactly one CH2 away. An empty list gets no series, count 0 and a single start
// entry of -1.
int number_by_neighbours(KendrickList& list, double ppm)
{
    std::vector<KendrickRecord>& a = list.array;
    list.series_starts.clear();
    int series = -1;
    bool previous_started = false;
    for (size_t i = 0; i < a.size(); ++i) {
        bool continues = false;
        if (i > 0) {
            const KendrickRecord& p = a[i - 1];
            const KendrickRecord& c = a[i];
            if (p.kmd == c.kmd && p.z_star == c.z_star) {
                const double steps = std::round(std::fabs(c.mz - p.mz) / kCH2Nominal);
                const double error = std::fabs(steps * kCH2Nominal + p.mz - c.mz) / c.mz * 1e6;
                // previous_started means record i - 1 opened its series. The second member must
                // therefore be one step away; later members may skip steps.
                continues = steps != 0 && error <= ppm && (!previous_started || steps == 1);
            }
        }
        if (!continues) {
            list.series_starts.push_back(int(i));
            ++series;
        }
        previous_started = !continues;
        a[i].series = series;
    }
    list.series_count = int(list.series_starts.size());
    list.count = int(a.size());
    // This sentinel is appended after series_count is taken, so it is not counted as a series.
    list.series_starts.push_back(list.count - 1);
    return list.series_count;
}

}  // namespace

int compar(const KendrickRecord& a, const KendrickRecord& b)
{
    // kmd values at most 1 apart fall through to the later keys, so kmd 10 and 11 compare by
    // z_star and then m/z.
    if (std::abs(a.kmd - b.kmd) > 1)
        return a.kmd < b.kmd ? -1 : 1;
    if (a.z_star != b.z_star)
        return a.z_star > b.z_star ? -1 : 1;
    if (a.mz != b.mz)
        return a.mz < b.mz ? -1 : 1;
    return 0;
}

void merge_sort_records(std::vector<KendrickRecord>& records,
                        const std::function<int(const KendrickRecord&, const KendrickRecord&)>& cmp)
{
    // Sorts an index table bottom-up: each merge takes the right element only when it compares
    // strictly before the left one, so any comparator gives a permutation.
    const size_t n = records.size();
    std::vector<size_t> order(n), buffer(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            // Each pass fills every slot from lo to hi, so swapping the index tables loses no
            // entry. Lists of 0 or 1 records skip the passes entirely.
            while (i < mid && j < hi)
                buffer[k++] =
                    cmp(records[order[j]], records[order[i]]) < 0 ? order[j++] : order[i++];
            while (i < mid)
                buffer[k++] = order[i++];
            while (j < hi)
                buffer[k++] = order[j++];
        }
        order.swap(buffer);
    }
    std::vector<KendrickRecord> sorted;
    sorted.reserve(n);
    for (size_t i : order)
        sorted.push_back(std::move(records[i]));
    records = std::move(sorted);
}

void SortKendrick(KendrickList& odd, KendrickList& even)
{
    for (KendrickList* list : {&odd, &even})
        if (list->array.size() >= 2)
            merge_sort_records(list->array, compar);
}

int KMD_Series_Sorting(KendrickList& odd, KendrickList& even, double ppm)
{
    // The negated test also turns a NaN ppm into 0.5.
    if (!(ppm > 0 && ppm < 2))
        ppm = 0.5;
    int total = 0;
    for (KendrickList* list : {&odd, &even}) {
        // The total counts the series as first numbered; joins made by Check_KMD_flags do not
        // lower it.
        total += number_by_neighbours(*list, ppm);
        Check_KMD_flags(*list, ppm);
    }
    return total;
}

int Check_KMD_flags(KendrickList& list, double ppm)
{
    std::vector<KendrickRecord>& a = list.array;
    if (list.series_count < 2 || list.series_starts.size() < size_t(list.series_count))
        return 0;
    int joined = 0;
    for (int j = 1; j < list.series_count; ++j) {
        // Only the first record of each series is compared. Because of the break, the earliest
        // matching series i wins.
        const KendrickRecord& fj = a[size_t(list.series_starts[size_t(j)])];
        for (int i = 0; i < j; ++i) {
            const KendrickRecord& fi = a[size_t(list.series_starts[size_t(i)])];
            // Unlike the neighbour walk, this allows kmd to differ by 1 and lets steps round to 0.
            if (std::abs(fi.kmd - fj.kmd) > 1 || fi.z_star != fj.z_star)
                continue;
            const double dm = std::fabs(fj.mz - fi.mz);
            const double steps = std::round(dm / kCH2Nominal);
            const double error = std::fabs(dm - steps * kCH2Nominal) / std::max(fi.mz, fj.mz) * 1e6;
            if (!(error <= ppm) || Check_series_for_same_nominal_mass(list, i, j))
                continue;
            // fi.series may already have been rewritten by an earlier join, so chains collapse: if
            // series 1 joined 0, series 2 joining 1 takes number 0.
            const int number = fi.series;
            auto [begin, end] = series_range(list, j);
            for (int r = begin; r < end; ++r)
                a[size_t(r)].series = number;
            ++joined;
            break;
        }
    }
    return joined;
}

int Check_series_for_same_nominal_mass(const KendrickList& list, int first, int second)
{
    if (first < 0 || second < 0 || first >= list.series_count || second >= list.series_count)
        return 0;
    // An m/z that is not a number has no nominal mass to share.
    std::set<double> nominal;
    auto [b1, e1] = series_range(list, first);
    for (int r = b1; r < e1; ++r)
        if (std::isfinite(list.array[size_t(r)].mz))
            nominal.insert(std::trunc(list.array[size_t(r)].mz));
    auto [b2, e2] = series_range(list, second);
    for (int r = b2; r < e2; ++r)
        if (std::isfinite(list.array[size_t(r)].mz) &&
            nominal.count(std::trunc(list.array[size_t(r)].mz)))
            return 1;
    return 0;
}
