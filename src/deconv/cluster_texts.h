// The mass panel's texts of one fitted cluster: the fit by hand and every cluster a THRASH run
// reports word them alike.
#pragma once

#include <string>

struct MassTexts {
    std::string charge;         // "Charge: 3"
    std::string mono_mz;        // "Monoisotopic M/Z: ..."
    std::string abundant_mz;    // "Most abundant M/Z: ..."
    std::string mono_mass;      // "Monoisotopic mass: ..."
    std::string abundant_mass;  // "Most abundant mass: ... - a"
    std::string rl;             // "RL value: ...%" or "RL value: 99%+"
};

// The texts of a cluster of charge z whose most abundant isotope is number `abundant_index`;
// `rl` is its reliability, 0 .. 1.
MassTexts cluster_texts(int z, double mono_mz, double abundant_mz, double mono_mass,
                        double abundant_mass, int abundant_index, double rl);
