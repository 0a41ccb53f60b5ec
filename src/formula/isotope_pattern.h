// The isotope-pattern calculator of one element: the isotopic compositions of n atoms with their
// multinomial probabilities, keeping those above a probability cut-off. The isotope rules of the
// formula assignment ask it how many 13C or 34S isotopologues of a formula can be seen at a
// peak's signal-to-noise.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr int kMaxIsotopes = 5;

struct IsotopeEntry {
    double mass = 0;         // u
    double abundance = 0;    // natural fraction
    std::int32_t shift = 0;  // nominal-mass offset from the lightest isotope
};

struct IsotopeComposition {
    double probability = 0;
    std::array<std::int32_t, kMaxIsotopes> counts = {};  // atoms of isotope 0 .. 4
    std::int32_t shift = 0;                              // sum of count x shift
    double mass = 0;                                     // sum of count x mass
};

struct IsotopeElement {
    std::string name;  // "Carbon", "Hydrogen" or "Sulfur"
    std::int32_t atoms = 0;
    std::int32_t isotope_count = 0;
    std::int32_t element_count = 0;                // records in the array this one belongs to
    std::int32_t max_shift = 0;                    // result: the largest shift kept
    std::int32_t kept = 0;                         // result: compositions kept
    std::vector<IsotopeEntry> isotopes;            // lightest first
    std::vector<IsotopeComposition> compositions;  // result, in enumeration order
};

using IsotopeArray = std::vector<IsotopeElement>;

// The calculator's own isotope table (its masses differ slightly from the element table of the
// formula search).
const std::vector<IsotopeEntry>& carbon_isotopes();
const std::vector<IsotopeEntry>& hydrogen_isotopes();
const std::vector<IsotopeEntry>& sulfur_isotopes();

// One record per positive count, in the order carbon, hydrogen, sulfur, into `out`. -1 (and
// `out` left empty) when elementCount is not the number of positive counts, 0 included: a
// smaller array would be overrun and a larger one read unfilled.
int BuildIsotopes(int elementCount, int carbons, int hydrogens, int sulfurs, IsotopeArray& out);

// FindMax on each of the array's records (element_count of the first; `n` has no effect). 0.
int CalculateIsotope(IsotopeArray& array, int n, double cutoff);

// Enumerates the element's compositions (most atoms of the lightest isotope first) and keeps
// those whose probability is strictly above `cutoff`. 0, or -1 when isotope_count is not 1..5
// (the results are then left as they were).
int FindMax(IsotopeElement& element, double cutoff);

// The multinomial probability of one composition, or -1 when it is below cutoff / 10.
// type = isotopes + 1; counts = {atoms, count of isotope 0, ...}; abundances = {p0, ...}.
// Computed from log-factorials: exact to about 1e-12 relative for thousands of atoms, without
// overflow or underflow on the way.
double AbundanceCalc(int type, std::span<const int> counts, std::span<const double> abundances,
                     double cutoff);

// ln(n!) for n >= 0.
double log_factorial(int n);

// Releases the array and everything it owns. 0.
int KillIsoArray(IsotopeArray& array, int count);
