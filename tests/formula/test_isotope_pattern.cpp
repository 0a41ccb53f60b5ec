// isoSpec++.h first: its headers need their own platform definitions.
#include <IsoSpec++/isoSpec++.h>

#include "formula/isotope_pattern.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using Counts = std::array<int, kMaxIsotopes>;

// Runs the calculator for one element alone. The atom count goes to the slot of the named element
// ("C", "H" or "S") and the other two slots stay 0, so BuildIsotopes must succeed with exactly one
// record, which CalculateIsotope then fills at the given cut-off. The record is copied out before
// KillIsoArray empties the array, so the returned value does not depend on the array.
IsotopeElement pattern(const char* element, int atoms, double cutoff)
{
    IsotopeArray a;
    const std::string e = element;
    EXPECT_EQ(BuildIsotopes(1, e == "C" ? atoms : 0, e == "H" ? atoms : 0, e == "S" ? atoms : 0, a),
              0);
    EXPECT_EQ(a.size(), 1u);
    CalculateIsotope(a, 1, cutoff);
    IsotopeElement out = a.front();
    KillIsoArray(a, 1);
    return out;
}

// Copies the per-isotope counts into a std::array. Compositions then compare with == in
// expectations, and since std::array has operator<, they can key the std::map in the IsoSpec
// comparison.
Counts counts_of(const IsotopeComposition& c)
{
    Counts k{};
    for (int i = 0; i < kMaxIsotopes; ++i)
        k[size_t(i)] = c.counts[size_t(i)];
    return k;
}

}  // namespace

TEST(IsotopePattern, CarbonAndSulfurAtTheirCutoffs)
{
    // Worked numbers: all 12C is 0.989^20 ≈ 0.8016, and one 13C is 20 × 0.989^19 × 0.011 ≈ 0.1783.
    // Both pass 0.1, but two 13C (about 0.019) do not, so max_shift is 1.
    const IsotopeElement c20 = pattern("C", 20, 0.1);
    ASSERT_EQ(c20.kept, 2);
    EXPECT_EQ(c20.max_shift, 1);
    ASSERT_EQ(c20.compositions.size(), 2u);
    EXPECT_EQ(counts_of(c20.compositions[0]), (Counts{20, 0, 0, 0, 0}));
    EXPECT_NEAR(c20.compositions[0].probability, std::pow(0.989, 20), 1e-12);
    EXPECT_NEAR(c20.compositions[0].probability, 0.8016, 1e-4);
    EXPECT_EQ(counts_of(c20.compositions[1]), (Counts{19, 1, 0, 0, 0}));
    EXPECT_NEAR(c20.compositions[1].probability, 0.1783, 1e-4);
    // The mass sums one isotope mass per atom: 19 × 12.0 for the 12C atoms plus a single 13C mass.
    EXPECT_DOUBLE_EQ(c20.compositions[1].mass, 19 * 12.0 + 13.003350258);
    EXPECT_EQ(c20.compositions[1].shift, 1);

    // 33S and 36S fall below 0.01; the list keeps the enumeration order, lightest first.
    const IsotopeElement s1 = pattern("S", 1, 0.01);
    ASSERT_EQ(s1.kept, 2);
    EXPECT_EQ(s1.max_shift, 2);
    EXPECT_EQ(counts_of(s1.compositions[0]), (Counts{1, 0, 0, 0, 0}));
    EXPECT_NEAR(s1.compositions[0].probability, 0.95, 1e-12);
    EXPECT_EQ(counts_of(s1.compositions[1]), (Counts{0, 0, 1, 0, 0}));
    EXPECT_NEAR(s1.compositions[1].probability, 0.0422, 1e-12);
    EXPECT_EQ(s1.compositions[1].shift, 2);

    // At S/N 10 (cut-off 0.3) a 20-carbon formula shows no 13C peak.
    EXPECT_EQ(pattern("C", 20, 0.3).kept, 1);
    // The 13C composition at 0.1783 is dropped at a cut-off of 0.3 and kept at 0.15, so the
    // cut-off is compared with the composition's probability itself.
    EXPECT_EQ(pattern("C", 20, 0.15).kept, 2);
}

TEST(IsotopePattern, CutoffZeroKeepsEveryNonZeroComposition)
{
    // Two sulfurs: all 10 compositions of 4 isotopes over 2 atoms are above 0.
    const IsotopeElement s2 = pattern("S", 2, 0.0);
    // Two atoms over four isotopes give C(5,2) = 10 multisets. A max_shift of 8 comes from the
    // composition with both atoms in the heaviest isotope.
    EXPECT_EQ(s2.kept, 10);
    EXPECT_EQ(s2.max_shift, 8);
    double sum = 0;
    for (const IsotopeComposition& c : s2.compositions)
        sum += c.probability;
    // With nothing cut, the kept probabilities sum to 1 within rounding.
    EXPECT_NEAR(sum, 1.0, 1e-12);
    // 2000 carbons: the compositions far in the tail underflow to 0 and are not kept.
    const IsotopeElement c2000 = pattern("C", 2000, 0.0);
    // 2000 carbons allow 2001 compositions, from 0 to 2000 13C atoms. The bounds only require that
    // many are kept while the underflowed tail is not.
    EXPECT_GT(c2000.kept, 100);
    EXPECT_LT(c2000.kept, 2001);
    for (const IsotopeComposition& c : c2000.compositions)
        EXPECT_GT(c.probability, 0.0);
}

TEST(IsotopePattern, BuildRefusesCountsThatDoNotMatch)
{
    IsotopeArray a;
    // The element count must equal the number of nonzero atom counts. So 0 with carbon, 2 with
    // only carbon, and 1 with carbon and hydrogen are each refused with -1, and a refusal leaves
    // the array empty without reserving capacity.
    EXPECT_EQ(BuildIsotopes(0, 10, 0, 0, a), -1);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.capacity(), 0u);
    EXPECT_EQ(BuildIsotopes(2, 10, 0, 0, a), -1);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(BuildIsotopes(1, 10, 4, 0, a), -1);
    EXPECT_TRUE(a.empty());

    // On success the records come in the fixed order carbon, hydrogen, sulfur. Each carries the
    // element count and its own atom count, with kept and max_shift still 0 until the calculation
    // runs.
    ASSERT_EQ(BuildIsotopes(3, 6, 12, 1, a), 0);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].name, "Carbon");
    EXPECT_EQ(a[1].name, "Hydrogen");
    EXPECT_EQ(a[2].name, "Sulfur");
    EXPECT_EQ(a[2].isotope_count, 4);
    for (const IsotopeElement& e : a) {
        EXPECT_EQ(e.element_count, 3);
        EXPECT_EQ(e.kept, 0);
        EXPECT_EQ(e.max_shift, 0);
    }
    EXPECT_EQ(a[1].atoms, 12);
    EXPECT_EQ(KillIsoArray(a, 3), 0);
    EXPECT_TRUE(a.empty());
}

TEST(IsotopePattern, OddElementRecords)
{
    IsotopeElement e;
    e.isotope_count = 6;
    e.atoms = 3;
    e.kept = 7;
    // An isotope count of 6 is refused with -1 before any field is written, so the stale kept of 7
    // survives.
    EXPECT_EQ(FindMax(e, 0.1), -1);
    EXPECT_EQ(e.kept, 7);  // untouched

    // One isotope: one composition of probability 1.
    e.isotope_count = 1;
    e.isotopes = {{10.0, 1.0, 0}};
    // One isotope of mass 10 over three atoms gives a single composition of mass 3 × 10 = 30 and
    // probability 1, which passes the 0.5 cut-off.
    EXPECT_EQ(FindMax(e, 0.5), 0);
    ASSERT_EQ(e.kept, 1);
    EXPECT_DOUBLE_EQ(e.compositions[0].mass, 30.0);
    EXPECT_DOUBLE_EQ(e.compositions[0].probability, 1.0);

    // A negative atom count keeps nothing.
    IsotopeElement neg;
    neg.isotope_count = 2;
    neg.atoms = -4;
    neg.isotopes = carbon_isotopes();
    // A negative atom count returns 0, not -1, and still leaves the record empty.
    EXPECT_EQ(FindMax(neg, 0.0), 0);
    EXPECT_EQ(neg.kept, 0);
    EXPECT_EQ(neg.max_shift, 0);
    EXPECT_TRUE(neg.compositions.empty());
}

TEST(IsotopePattern, AbundanceCalcGivesUpBelowATenthOfTheCutoff)
{
    const double p[2] = {0.989, 0.011};
    // The counts array holds the atom total first and then the count per isotope: here 20 carbons,
    // 18 of them 12C and 2 of them 13C.
    const int c18[3] = {20, 18, 2};
    // C(20,2) = 190 arrangements times 0.989^18 × 0.011^2, about 0.0188.
    const double exact = 190 * std::pow(0.989, 18) * 0.011 * 0.011;
    // At or above the cut-off and down to a tenth of it: the probability itself.
    EXPECT_NEAR(AbundanceCalc(3, c18, p, 0.1), exact, 1e-15);
    EXPECT_NEAR(AbundanceCalc(3, c18, p, exact), exact, 1e-15);
    // Below a tenth: given up.
    EXPECT_EQ(AbundanceCalc(3, c18, p, exact * 10.5), -1);

    // 1000 carbons: factorials far beyond a double, no overflow or underflow on the way.
    const int c1000[3] = {1000, 989, 11};
    // The reference is computed in log space through lgamma, since 1000! overflows a double: log
    // C(1000,11) plus the log powers, about 0.12 once exponentiated.
    const double log_exact = std::lgamma(1001.0) - std::lgamma(990.0) - std::lgamma(12.0) +
                             989 * std::log(0.989) + 11 * std::log(0.011);
    const double v = AbundanceCalc(3, c1000, p, 0.01);
    ASSERT_GT(v, 0);
    EXPECT_NEAR(v, std::exp(log_exact), 1e-12);
    EXPECT_NEAR(v, 0.12, 0.01);
    // At a cut-off of 0.001 every kept composition exceeds the cut-off, and the dropped tails
    // leave the total just under 1.
    const IsotopeElement carbons = pattern("C", 1000, 0.001);
    double kept = 0;
    for (const IsotopeComposition& c : carbons.compositions) {
        EXPECT_TRUE(std::isfinite(c.probability));
        EXPECT_GT(c.probability, 0.001);
        kept += c.probability;
    }
    EXPECT_GT(carbons.kept, 15);
    EXPECT_GT(kept, 0.99);
    EXPECT_LT(kept, 1.0);
}

// The calculator against IsoSpec's threshold generator given the calculator's own masses and
// abundances: the same compositions kept, probabilities within 1e-9 relative, masses within
// 1e-9 u.
TEST(IsotopePattern, AgreesWithIsoSpecThresholdGenerator)
{
    struct Case {
        const char* element;
        int max_atoms;
        const std::vector<IsotopeEntry>& isotopes;
    };
    // Atom counts 1..300, 1..200 and 1..10, each at four cut-offs, give 510 × 4 = 2040 patterns;
    // the final check confirms they all ran.
    const Case cases[] = {{"C", 300, carbon_isotopes()},
                          {"H", 200, hydrogen_isotopes()},
                          {"S", 10, sulfur_isotopes()}};
    const double cutoffs[] = {0.3, 0.1, 0.01, 0.001};
    int patterns = 0;
    for (const Case& c : cases) {
        const int k = int(c.isotopes.size());
        std::vector<double> masses, probs;
        for (const IsotopeEntry& e : c.isotopes) {
            masses.push_back(e.mass);
            probs.push_back(e.abundance);
        }
        for (int atoms = 1; atoms <= c.max_atoms; ++atoms)
            for (const double cutoff : cutoffs) {
                SCOPED_TRACE(std::string(c.element) + std::to_string(atoms) + " at " +
                             std::to_string(cutoff));
                const IsotopeElement ours = pattern(c.element, atoms, cutoff);
                std::map<Counts, const IsotopeComposition*> by_counts;
                for (const IsotopeComposition& comp : ours.compositions) {
                    // No case sits on its cut-off, where the two rules (> and >=) could differ.
                    ASSERT_GT(std::fabs(comp.probability - cutoff), 1e-9 * cutoff);
                    by_counts[counts_of(comp)] = &comp;
                }
                // IsoSpec gets one element with the calculator's own isotope masses and
                // abundances. The generator's third argument, true, makes the cut-off an absolute
                // probability, which matches how the calculator compares.
                IsoSpec::Iso iso(1, &k, &atoms, masses.data(), probs.data());
                IsoSpec::IsoThresholdGenerator gen(std::move(iso), cutoff, true);
                int theirs = 0;
                // Every IsoSpec configuration must match one of ours by counts, and the totals
                // must agree, so the two kept sets are equal.
                while (gen.advanceToNextConfiguration()) {
                    ++theirs;
                    Counts sig{};
                    gen.get_conf_signature(sig.data());
                    const auto it = by_counts.find(sig);
                    ASSERT_NE(it, by_counts.end()) << "IsoSpec keeps a composition we drop";
                    // The probability tolerance is relative (1e-9 of IsoSpec's value); the mass
                    // tolerance is an absolute 1e-9 u.
                    EXPECT_NEAR(it->second->probability, gen.prob(), 1e-9 * gen.prob());
                    EXPECT_NEAR(it->second->mass, gen.mass(), 1e-9);
                }
                EXPECT_EQ(theirs, ours.kept);
                ++patterns;
            }
    }
    EXPECT_EQ(patterns, (300 + 200 + 10) * 4);
}
