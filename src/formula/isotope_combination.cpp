/*
 * Combines per-element isotope compositions into whole-molecule isotope peaks. MergeMultElements
 * first checks the product of the kept counts against 64-bit overflow and physical memory. It then
 * advances an odometer of per-element counters to store every combination. CalculateResults sums
 * each combination's mass, probability and shift, drops those below the cut-off, sorts by shift
 * and merges equal shifts into peaks. isotope_outline turns the probability-weighted centres of
 * those peaks into five-point sticks.
 */
#include "formula/isotope_combination.h"

#include "platform/base/console.h"

#include <algorithm>
#include <limits>
#include <new>
#include <unistd.h>

namespace {

// Clamps to 0..size, so a negative or oversized count never indexes past the array.
size_t element_span(const IsotopeArray& elements, int elementCount)
{
    return std::min(elements.size(), static_cast<size_t>(std::max(elementCount, 0)));
}

// Bytes the machine can give at most: its memory.
std::uint64_t memory_bytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    // When either value is unavailable the limit becomes the largest value, so the memory test in
    // the total never refuses.
    if (pages <= 0 || page <= 0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
}

}  // namespace

std::int64_t isotope_combination_total(const IsotopeArray& elements, int elementCount)
{
    const size_t n = element_span(elements, elementCount);
    if (n == 0)
        return 0;
    std::int64_t total = 1;
    for (size_t i = 0; i < n; ++i) {
        // A negative kept count counts as 0, so any element with nothing kept makes the total 0
        // and the merge stores nothing.
        const std::int64_t kept = std::max<std::int32_t>(elements[i].kept, 0);
        // A checked multiply returns -1 on overflow instead of wrapping. Example: kept counts 4, 3
        // and 2 give 24.
        if (__builtin_mul_overflow(total, kept, &total))
            return -1;
    }
    // Each combination holds its record and one composition per element.
    const std::uint64_t each = sizeof(IsotopeCombination) + n * sizeof(IsotopeComposition);
    // Dividing the memory instead of multiplying total by each keeps this comparison from
    // overflowing.
    if (static_cast<std::uint64_t>(total) > memory_bytes() / each)
        return -1;
    return total;
}

// Precondition: places[e] is below elements[e].compositions.size() for each e, which
// MergeMultElements checks before the walk.
void FillEndList(const IsotopeArray& elements, const std::vector<int>& places,
                 IsotopeCombination& combination)
{
    combination.parts.clear();
    combination.parts.reserve(places.size());
    for (size_t e = 0; e < places.size(); ++e)
        combination.parts.push_back(elements[e].compositions[static_cast<size_t>(places[e])]);
}

bool BackTrackPlaces(std::vector<int>& places, const IsotopeArray& elements)
{
    // Counts down from the last counter; this loop form never takes the unsigned index below 0.
    for (size_t e = places.size(); e-- > 0;) {
        if (++places[e] < elements[e].kept)
            return true;
        // An exhausted counter resets and carries into the one before it. With kept 2 and 3, {0,2}
        // becomes {1,0}. From {1,2} every counter resets and false is returned, which leaves
        // places all zero.
        places[e] = 0;
    }
    return false;
}

std::int64_t RecurseFill(const IsotopeArray& elements, std::vector<int>& places,
                         IsotopeCombinations& combinations)
{
    std::int64_t written = 0;
    // A do-while writes the starting counters before the first advance. When every kept count is
    // positive, this writes exactly their product.
    do {
        IsotopeCombination c;
        FillEndList(elements, places, c);
        combinations.push_back(std::move(c));
        ++written;
    } while (BackTrackPlaces(places, elements));
    return written;
}

int MergeMultElements(const IsotopeArray& elements, int elementCount,
                      IsotopeCombinations& combinations, std::int64_t* total)
{
    // Cleared and zeroed up front, so every failure path leaves no combinations and a total of 0.
    combinations.clear();
    const std::int64_t n = isotope_combination_total(elements, elementCount);
    if (total)
        *total = 0;
    if (n < 0)
        return -1;
    if (n == 0)
        return 0;
    const size_t count = element_span(elements, elementCount);
    // Checked before anything is stored, since FillEndList indexes compositions with counters that
    // run up to kept - 1.
    for (size_t e = 0; e < count; ++e)
        if (elements[e].compositions.size() < static_cast<size_t>(elements[e].kept))
            return -1;  // a kept count its list does not hold
    // Only the first count elements, so the counters cover exactly the elements the total was
    // computed from.
    IsotopeArray used(elements.begin(), elements.begin() + static_cast<std::ptrdiff_t>(count));
    try {
        // Reserving the total avoids any reallocation during the walk. An allocation failure here
        // or in a parts list lands in the catch.
        combinations.reserve(static_cast<size_t>(n));
        std::vector<int> places(count, 0);
        RecurseFill(used, places, combinations);
    } catch (const std::bad_alloc&) {
        // Swapping with an empty vector frees the capacity, which clear would keep.
        IsotopeCombinations().swap(combinations);
        return -1;
    }
    // *total is set only on success.
    if (total)
        *total = n;
    return 0;
}

// Reorders the compositions that merge counters index; combinations already merged hold copies and
// are unaffected.
void SortCombinations(IsotopeArray& elements, int count)
{
    const size_t n = element_span(elements, count);
    for (size_t e = 0; e < n; ++e)
        std::stable_sort(elements[e].compositions.begin(), elements[e].compositions.end(),
                         [](const IsotopeComposition& a, const IsotopeComposition& b) {
                             return a.shift < b.shift;
                         });
}

void SumResults(IsotopeCombination& combination)
{
    combination.mass = 0;
    // Probability starts at 1 because it is a product, so a combination with no parts gets mass 0,
    // probability 1 and shift 0.
    combination.probability = 1;
    combination.shift = 0;
    for (const IsotopeComposition& part : combination.parts) {
        combination.mass += part.mass;
        combination.probability *= part.probability;
        combination.shift += part.shift;
    }
}

std::int64_t CullResults(IsotopeCombinations& combinations, double cutoff)
{
    size_t i = 0;
    while (i < combinations.size()) {
        // Strictly below the cut-off is dropped and equal is kept. Example, cutoff 0.05 with 0.5,
        // 0.01, 0.3, 0.02: 0.02 fills slot 1 and is dropped in turn, then 0.3 fills it and stays,
        // leaving 0.5 and 0.3.
        if (combinations[i].probability < cutoff) {
            // The last one fills the gap and is tested in its turn.
            if (i + 1 != combinations.size())
                combinations[i] = std::move(combinations.back());
            combinations.pop_back();
        } else {
            ++i;
        }
    }
    return static_cast<std::int64_t>(combinations.size());
}

// Needed after CullResults scrambles the order; a stable sort keeps equal shifts in the order
// culling left them.
void SortResults(IsotopeCombinations& combinations)
{
    std::stable_sort(
        combinations.begin(), combinations.end(),
        [](const IsotopeCombination& a, const IsotopeCombination& b) { return a.shift < b.shift; });
}

// A linear scan that returns the first match.
int LookupPosition(const IsotopePeaks& peaks, std::int32_t shift)
{
    for (size_t i = 0; i < peaks.size(); ++i)
        if (peaks[i].shift == shift)
            return static_cast<int>(i);
    return -1;
}

IsotopePeaks CreateFinalList(const IsotopeCombinations& combinations)
{
    IsotopePeaks peaks;
    for (const IsotopeCombination& c : combinations) {
        // The newest peak is used directly when its shift matches. Otherwise the scan runs, which
        // always misses on shift-sorted input but lets unsorted input merge into an earlier peak.
        int at = peaks.empty() || peaks.back().shift != c.shift
                     ? LookupPosition(peaks, c.shift)
                     : static_cast<int>(peaks.size()) - 1;
        // A new peak starts min and max at this mass, then accumulates like every later member.
        if (at < 0) {
            IsotopePeak p;
            p.shift = c.shift;
            p.min_mass = p.max_mass = c.mass;
            peaks.push_back(p);
            at = static_cast<int>(peaks.size()) - 1;
        }
        IsotopePeak& p = peaks[static_cast<size_t>(at)];
        p.probability += c.probability;
        // Example: masses 10.0 and 10.5 with probabilities 0.2 and 0.1 give probability 0.3,
        // mass_sum 3.05, mean 10.1667, count 2, and a range of 10.0 to 10.5.
        p.mass_sum += c.probability * c.mass;
        ++p.count;
        p.min_mass = std::min(p.min_mass, c.mass);
        p.max_mass = std::max(p.max_mass, c.mass);
    }
    return peaks;
}

int CalculateResults(IsotopeCombinations& combinations, std::int64_t total, IsotopePeaks& peaks,
                     int* peakCount, int, double cutoff)
{
    // Only the first total combinations are used, and a negative total uses none. n never exceeds
    // the size, so resize can only shrink.
    const size_t n =
        std::min(combinations.size(), static_cast<size_t>(std::max<std::int64_t>(total, 0)));
    combinations.resize(n);
    for (IsotopeCombination& c : combinations)
        SumResults(c);
    // The order matters: the cull reads the probabilities SumResults just set, and grouping relies
    // on the sort's runs. The result is always 0.
    CullResults(combinations, cutoff);
    SortResults(combinations);
    peaks = CreateFinalList(combinations);
    if (peakCount)
        *peakCount = static_cast<int>(peaks.size());
    return 0;
}

IsotopeOutline isotope_outline(const IsotopePeaks& peaks)
{
    IsotopeOutline o;
    // With no peaks the vectors stay empty and the range is 0 to 0.
    if (peaks.empty())
        return o;
    auto centre = [](const IsotopePeak& p) {
        // A peak with no probability falls back to its lowest mass.
        return p.probability > 0 ? p.mass_sum / p.probability : p.min_mass;
    };
    double lo = centre(peaks.front()), hi = lo;
    for (const IsotopePeak& p : peaks) {
        lo = std::min(lo, centre(p));
        hi = std::max(hi, centre(p));
    }
    const double range = hi - lo;
    // Half-widths are 2% of the centre range, at least 0.001, with margins of 4% below and 6%
    // above. Example: centres 100 and 102 give width 0.04, min_mz 99.88 and max_mz 102.16. A
    // single peak has range 0, so only the width pads it.
    const double width = std::max(0.001, 0.02 * range);
    for (const IsotopePeak& p : peaks) {
        const double m = centre(p);
        const double xs[5] = {m - width, m - width / 2, m, m + width / 2, m + width};
        const double ys[5] = {0, p.probability / 2, p.probability, p.probability / 2, 0};
        o.x.insert(o.x.end(), xs, xs + 5);
        o.y.insert(o.y.end(), ys, ys + 5);
    }
    o.min_mz = lo - width - 0.04 * range;
    o.max_mz = hi + width + 0.06 * range;
    return o;
}

int PlotFinal(const IsotopePeaks& peaks, int count)
{
    // Uses the first count peaks, with count clamped to 0..size.
    const IsotopePeaks used(
        peaks.begin(), peaks.begin() + static_cast<std::ptrdiff_t>(std::min(
                                           peaks.size(), static_cast<size_t>(std::max(count, 0)))));
    const IsotopeOutline o = isotope_outline(used);
    console_printf("Minmz %f   Maxmz %f\n", o.min_mz, o.max_mz);
    return 0;
}

int KillResults(IsotopeCombinations& combinations)
{
    IsotopeCombinations().swap(combinations);
    return 0;
}

int KillFinal(IsotopePeaks& peaks)
{
    IsotopePeaks().swap(peaks);
    return 0;
}
