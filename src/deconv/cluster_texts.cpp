/*
 * Words one cluster's charge, m/z values, masses and reliability as the mass panel's lines, each
 * number in %f form.
 */
#include "deconv/cluster_texts.h"

#include "platform/base/text.h"

MassTexts cluster_texts(int z, double mono_mz, double abundant_mz, double mono_mass,
                        double abundant_mass, int abundant_index, double rl)
{
    MassTexts t;
    t.charge = "Charge: " + std::to_string(z);
    t.mono_mz = "Monoisotopic M/Z: " + c_sprintf("%f", mono_mz);
    t.abundant_mz = "Most abundant M/Z: " + c_sprintf("%f", abundant_mz);
    t.mono_mass = "Monoisotopic mass: " + c_sprintf("%f", mono_mass);
    t.abundant_mass = "Most abundant mass: " + c_sprintf("%f", abundant_mass) + " - " +
                      std::to_string(abundant_index);
    // Only a percentage above 99 reads "99%+": rl 0.995 does, while rl 0.99 gives 99 and is
    // printed as a number.
    const double percent = 100 * rl;
    t.rl = percent > 99 ? std::string("RL value: 99%+")
                        : "RL value: " + c_sprintf("%f", percent) + "%";
    return t;
}
