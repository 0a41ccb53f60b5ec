/*
 * Builds each element's isotope compositions: every split of its atom count among its isotopes,
 * with that split's multinomial probability, mass and shift. BuildIsotopes assembles the present
 * elements in carbon, hydrogen, sulfur order from fixed tables. CalculateIsotope then runs FindMax
 * on each element, which enumerates all splits, keeps those above the cut-off and records how many
 * were kept and their largest shift. Probabilities are worked as logarithms, with ln(n!) taken
 * from a table built on first use.
 */
#include "formula/isotope_pattern.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// ln(n!) up to here from a table, beyond it from lgamma.
constexpr int kLogFactorialTable = 4096;

const std::vector<double>& log_factorials()
{
    // Built once on first use; initialisation of a static local is thread-safe in C++11 and later.
    static const std::vector<double> table = [] {
        std::vector<double> t(kLogFactorialTable + 1);
        for (int i = 0; i <= kLogFactorialTable; ++i)
            t[static_cast<size_t>(i)] = std::lgamma(static_cast<double>(i) + 1.0);
        return t;
    }();
    return table;
}

IsotopeElement make_element(const char* name, int atoms, int element_count,
                            const std::vector<IsotopeEntry>& isotopes)
{
    IsotopeElement e;
    e.name = name;
    e.atoms = atoms;
    // isotope_count follows the table length, so FindMax enumerates every listed isotope.
    e.isotope_count = static_cast<std::int32_t>(isotopes.size());
    e.element_count = element_count;
    e.isotopes = isotopes;
    return e;
}

// The enumeration of FindMax: counts[0] from n down to 0, the middle counts from 0 up, the last
// taking the rest; `visit` gets each composition's counts.
template <class Visit>
void enumerate(int n, int k, std::array<int, kMaxIsotopes>& c, int level, int left, Visit& visit)
{
    // The last isotope takes the atoms left over, so each visited split sums to n. Every split is
    // visited, C(n+k-1, k-1) of them; for example, 21 for 20 atoms of two isotopes.
    if (level == k - 1) {
        c[static_cast<size_t>(level)] = left;
        visit(c);
        return;
    }
    if (level == 0) {
        // Example n=2, k=2: visits (2,0), (1,1), (0,2), starting with the first isotope's largest
        // count.
        for (int v = left; v >= 0; --v) {
            c[0] = v;
            enumerate(n, k, c, 1, left - v, visit);
        }
        return;
    }
    for (int v = 0; v <= left; ++v) {
        c[static_cast<size_t>(level)] = v;
        enumerate(n, k, c, level + 1, left - v, visit);
    }
}

}  // namespace

double log_factorial(int n)
{
    // A negative n reads entry 0, which is ln(0!) = 0.
    if (n <= kLogFactorialTable)
        return log_factorials()[static_cast<size_t>(std::max(n, 0))];
    return std::lgamma(static_cast<double>(n) + 1.0);
}

const std::vector<IsotopeEntry>& carbon_isotopes()
{
    // Each row holds a mass, an abundance and the shift each atom adds; every table's abundances
    // sum to 1.
    static const std::vector<IsotopeEntry> t = {{12.0, 0.989, 0}, {13.003350258, 0.011, 1}};
    return t;
}

const std::vector<IsotopeEntry>& hydrogen_isotopes()
{
    static const std::vector<IsotopeEntry> t = {{1.007825017, 0.99985, 0},
                                                {2.013999939, 0.00015, 1}};
    return t;
}

const std::vector<IsotopeEntry>& sulfur_isotopes()
{
    static const std::vector<IsotopeEntry> t = {{31.972070694, 0.95, 0},
                                                {32.971458435, 0.0076, 1},
                                                {33.967861176, 0.0422, 2},
                                                {35.967090607, 0.0002, 4}};
    return t;
}

int BuildIsotopes(int elementCount, int carbons, int hydrogens, int sulfurs, IsotopeArray& out)
{
    out.clear();
    const int positive = (carbons >= 1) + (hydrogens >= 1) + (sulfurs >= 1);
    // elementCount must be positive and equal the number of elements with a count of at least 1.
    // Example: 10 carbons, 22 hydrogens and no sulfur need 2 and give [Carbon, Hydrogen]. On -1,
    // out is empty.
    if (elementCount <= 0 || elementCount != positive)
        return -1;
    out.reserve(static_cast<size_t>(elementCount));
    if (carbons >= 1)
        out.push_back(make_element("Carbon", carbons, elementCount, carbon_isotopes()));
    if (hydrogens >= 1)
        out.push_back(make_element("Hydrogen", hydrogens, elementCount, hydrogen_isotopes()));
    if (sulfurs >= 1)
        out.push_back(make_element("Sulfur", sulfurs, elementCount, sulfur_isotopes()));
    return 0;
}

int CalculateIsotope(IsotopeArray& array, int, double cutoff)
{
    if (array.empty())
        return 0;
    // The count comes from the first element's element_count, clamped to the array size. FindMax's
    // -1 is not passed on, and the unnamed argument is unused.
    const size_t count =
        std::min(array.size(), static_cast<size_t>(std::max(array.front().element_count, 0)));
    for (size_t i = 0; i < count; ++i)
        FindMax(array[i], cutoff);
    return 0;
}

double AbundanceCalc(int type, std::span<const int> counts, std::span<const double> abundances,
                     double cutoff)
{
    const int isotopes = type - 1;
    // type counts the atom total plus one entry per isotope, so it must be at least 2. counts[1..]
    // pair with abundances[0..], and their sum against counts[0] is not checked.
    if (isotopes < 1 || counts.size() < static_cast<size_t>(type) ||
        abundances.size() < static_cast<size_t>(isotopes))
        return -1;
    double log_p = log_factorial(counts[0]);
    for (int k = 0; k < isotopes; ++k) {
        const int c = counts[static_cast<size_t>(k) + 1];
        if (c == 0)
            continue;  // 0 x ln(0) is no factor
        // Adding c ln a - ln c! per isotope on top of ln n! gives the log multinomial probability.
        // Example: counts {2,1,1} with 0.989 and 0.011 give 2 × 0.989 × 0.011 = 0.021758.
        log_p += c * std::log(abundances[static_cast<size_t>(k)]) - log_factorial(c);
    }
    // Below a tenth of the cut-off the composition is given up, as the running product would.
    if (cutoff > 0 && log_p < std::log(cutoff / 10.0))
        return -1;
    return std::exp(log_p);
}

int FindMax(IsotopeElement& element, double cutoff)
{
    const int k = element.isotope_count;
    // Rejected before anything is cleared, so an invalid element keeps its earlier results.
    if (k < 1 || k > kMaxIsotopes || element.isotopes.size() < static_cast<size_t>(k))
        return -1;
    element.compositions.clear();
    element.kept = 0;
    element.max_shift = 0;
    const int n = element.atoms;
    // A negative atom count leaves nothing kept, which makes any merge total 0.
    if (n < 0)
        return 0;

    // The logs are taken once per element instead of once per visited split.
    std::array<double, kMaxIsotopes> log_abundance = {};
    for (int i = 0; i < k; ++i)
        log_abundance[static_cast<size_t>(i)] =
            std::log(element.isotopes[static_cast<size_t>(i)].abundance);
    const double log_n = log_factorial(n);
    // A composition is kept when its probability is strictly above the cut-off; below a tenth
    // of it nothing is worth the exponential.
    const double give_up =
        cutoff > 0 ? std::log(cutoff / 10.0) : -std::numeric_limits<double>::infinity();

    auto visit = [&](const std::array<int, kMaxIsotopes>& c) {
        double log_p = log_n;
        for (int i = 0; i < k; ++i) {
            const int ci = c[static_cast<size_t>(i)];
            // Skipping zero counts keeps the ln(0) of a zero abundance from meeting 0 and
            // producing NaN.
            if (ci != 0)
                log_p += ci * log_abundance[static_cast<size_t>(i)] - log_factorial(ci);
        }
        // Rejected in log space before the exp; with a cutoff of 0 or less this never rejects.
        if (log_p < give_up)
            return;
        const double p = std::exp(log_p);
        // The negated test also drops a NaN. Example, two carbons with cutoff 0.001: (2,0) at
        // 0.978121 and (1,1) at 0.021758 are kept, while (0,2) at 0.000121 passes the give-up test
        // but fails this one.
        if (!(p > cutoff))
            return;
        IsotopeComposition comp;
        comp.probability = p;
        for (int i = 0; i < k; ++i) {
            const int ci = c[static_cast<size_t>(i)];
            const IsotopeEntry& iso = element.isotopes[static_cast<size_t>(i)];
            comp.counts[static_cast<size_t>(i)] = ci;
            comp.shift += ci * iso.shift;
            comp.mass += ci * iso.mass;
        }
        // kept always equals compositions.size(); max_shift is the first kept shift and afterwards
        // the largest.
        element.max_shift =
            element.kept == 0 ? comp.shift : std::max(element.max_shift, comp.shift);
        ++element.kept;
        element.compositions.push_back(comp);
    };
    std::array<int, kMaxIsotopes> c = {};
    // A single isotope has one split: all n atoms, with probability 1, kept whatever the cut-off.
    // Its shift is not summed from the table.
    if (k == 1) {
        c[0] = n;
        IsotopeComposition comp;
        comp.probability = 1.0;
        comp.counts[0] = n;
        comp.mass = n * element.isotopes[0].mass;
        element.compositions.push_back(comp);
        element.kept = 1;
        return 0;
    }
    // With n = 0 the only split is all zeros, with probability 1.
    enumerate(n, k, c, 0, n, visit);
    return 0;
}

// Swapping with an empty array frees the storage; the unnamed argument is unused.
int KillIsoArray(IsotopeArray& array, int)
{
    IsotopeArray().swap(array);
    return 0;
}
