/*
 * Builds reference isotope patterns with IsoSpec++ for tests to compare against. neutron_bins and
 * isotope_lines walk an IsoThresholdGenerator over a formula's isotopologues and sum their
 * probabilities into one bin per nucleon count, scaled so the largest bin is 1. add_cluster draws
 * the isotopologues as Gaussian peaks onto a spectrum's points through One_mass_topt and
 * One_pt_tomass, then finds the tallest point near the monoisotope.
 */
#include "isotope_reference.h"

namespace isoref {

std::vector<double> neutron_bins(const std::string& formula, int bins, double threshold)
{
    IsoSpec::Iso iso(formula.c_str(), true);  // nominal masses: the mass is the nucleon count
    const double lightest = iso.getLightestPeakMass();
    IsoSpec::IsoThresholdGenerator gen(std::move(iso), threshold, false);
    std::vector<double> out(static_cast<std::size_t>(bins), 0.0);
    while (gen.advanceToNextConfiguration()) {
        // The masses are nominal, so the difference from the lightest is a whole nucleon count;
        // lround only absorbs rounding. Counts outside 0..bins-1 are dropped.
        const long k = std::lround(gen.mass() - lightest);
        if (k >= 0 && k < bins)
            out[static_cast<std::size_t>(k)] += gen.prob();
    }
    // Scaling by the largest bin makes it 1: bins {0.5, 1.0, 0.7} become {0.5, 1, 0.7}, and {0.2,
    // 0.4} become {0.5, 1}.
    const double largest = *std::max_element(out.begin(), out.end());
    for (double& v : out)
        v /= largest;
    return out;
}

std::vector<IsotopeLine> isotope_lines(const std::string& formula, double floor)
{
    IsoSpec::Iso iso(formula.c_str());
    const double mono = iso.getMonoisotopicPeakMass();
    // The generator's cut is a thousandth of `floor`, relative to the most probable isotopologue,
    // so lines near the floor still gather most of their share.
    IsoSpec::IsoThresholdGenerator gen(std::move(iso), floor * 1e-3, false);
    std::vector<IsotopeLine> sums;  // mass x probability, probability
    while (gen.advanceToNextConfiguration()) {
        // Heavy isotopes add 1.003 or less per nucleon: far from half a unit up to 150 of them.
        const long k = std::lround(gen.mass() - mono);
        if (k < 0 || k > 150)
            continue;
        // sums grows on demand to the highest count seen, so counts never reached stay at zero
        // probability and are dropped at the filter below.
        if (sums.size() <= static_cast<std::size_t>(k))
            sums.resize(static_cast<std::size_t>(k) + 1);
        // Mass is accumulated weighted by probability so that dividing by the summed probability
        // gives the line's mean mass.
        sums[static_cast<std::size_t>(k)].mass += gen.mass() * gen.prob();
        sums[static_cast<std::size_t>(k)].probability += gen.prob();
    }
    double top = 0;
    for (const IsotopeLine& l : sums)
        top = std::max(top, l.probability);
    std::vector<IsotopeLine> out;
    for (const IsotopeLine& l : sums)
        if (l.probability > 0 && l.probability >= floor * top)
            out.push_back({l.mass / l.probability, l.probability / top});
    return out;
}

Cluster add_cluster(ScanParams& s, const std::string& formula, int z, double height,
                    double resolving_power)
{
    IsoSpec::Iso iso(formula.c_str());
    const double mono_mass = iso.getMonoisotopicPeakMass();
    IsoSpec::IsoThresholdGenerator gen(std::move(iso), 1e-4, false);
    const long last = static_cast<long>(s.data.size()) - 1;
    double top = 0;
    std::vector<std::pair<double, double>> peaks;
    while (gen.advanceToNextConfiguration()) {
        // m/z is (M + z·1.00727)/z; for M = 1000 and z = 2 that is 501.00727.
        peaks.emplace_back((gen.mass() + z * 1.00727) / z, gen.prob());
        top = std::max(top, gen.prob());
    }
    for (const auto& [mz, prob] : peaks) {
        // The full width at half height is m/z over the resolving power, and sigma is that width
        // over 2.3548: m/z 500 at 200000 gives a width of 0.0025 and a sigma of about 0.00106.
        const double sigma = mz / resolving_power / 2.3548;
        const long c = static_cast<long>(One_mass_topt(mz, s));
        // Each peak is drawn only within 80 points of its centre, clamped to the spectrum's first
        // and last points.
        for (long i = std::max(0L, c - 80); i <= std::min(last, c + 80); ++i) {
            const double d = (One_pt_tomass(static_cast<double>(i), s) - mz) / sigma;
            s.data[static_cast<std::size_t>(i)] +=
                static_cast<float>(height * prob / top * std::exp(-0.5 * d * d));
        }
    }
    Cluster c;
    c.mono_mz = (mono_mass + z * 1.00727) / z;
    // The window runs from 60/z above the monoisotope's m/z down to 1 below it, searched from
    // point `from` up to point `to`.
    const long from = static_cast<long>(One_mass_topt(c.mono_mz + 60.0 / z, s));
    const long to = static_cast<long>(One_mass_topt(c.mono_mz - 1.0, s));
    c.apex_point = from;
    for (long i = from; i <= to; ++i)
        if (s.data[static_cast<std::size_t>(i)] > s.data[static_cast<std::size_t>(c.apex_point)])
            c.apex_point = i;
    return c;
}

}  // namespace isoref
