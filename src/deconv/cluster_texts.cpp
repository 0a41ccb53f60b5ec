#include "deconv/cluster_texts.h"

#include "platform/base/text.h"

MassTexts cluster_texts(const ClusterValues& c)
{
    MassTexts t;
    t.charge = "Charge: " + std::to_string(c.z);
    t.mono_mz = "Monoisotopic M/Z: " + c_sprintf("%f", c.mono_mz);
    t.abundant_mz = "Most abundant M/Z: " + c_sprintf("%f", c.abundant_mz);
    t.mono_mass = "Monoisotopic mass: " + c_sprintf("%f", c.mono_mass);
    t.abundant_mass = "Most abundant mass: " + c_sprintf("%f", c.abundant_mass) + " - " +
                      std::to_string(c.abundant_index);
    const double rl = 100 * c.rl;
    t.rl = rl > 99 ? std::string("RL value: 99%+") : "RL value: " + c_sprintf("%f", rl) + "%";
    return t;
}
