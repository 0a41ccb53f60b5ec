// Independent isotope patterns from IsoSpec++ for the envelope tests: the averagine composition of
// a neutral mass, its isotopologues binned by extra neutrons, and spectra holding them.
#pragma once

#include "datafiles/conversions.h"
#include "datafiles/scan_params.h"

#include <IsoSpec++/isoSpec++.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace isoref {

// The averagine unit C4.9384 H7.7583 N1.3577 O1.4773 S0.0417 (111.1254 Da) repeated to a neutral
// mass, each count rounded half up.
inline std::string averagine_formula(double mass)
{
    const double units = mass / 111.1254;
    auto count = [&](double share) {
        return std::to_string(static_cast<long>(std::floor(share * units + 0.5)));
    };
    return "C" + count(4.9384) + "H" + count(7.7583) + "N" + count(1.3577) + "O" + count(1.4773) +
           "S" + count(0.0417);
}

// The isotopologues of a formula binned by extra neutrons, relative to the largest bin (1).
// Isotopologues below `threshold` of the most probable one are left out.
std::vector<double> neutron_bins(const std::string& formula, int bins, double threshold);

// One isotope peak of a molecule: its isotopologues of one nucleon count at their mean mass,
// with their summed probability relative to the largest peak (1). The fine structure is taken as
// unresolved.
struct IsotopeLine {
    double mass = 0;
    double probability = 0;
};
// The isotope peaks of a formula down to `floor` of the largest, lightest first (isotopologues
// below a thousandth of that floor, of the most probable one, are left out).
std::vector<IsotopeLine> isotope_lines(const std::string& formula, double floor);

// A magnitude spectrum on the frequency grid of a 2^22-point transient at 212 kHz with the
// default calibration (about 940 points per m/z at m/z 1000), all zero.
inline ScanParams empty_spectrum()
{
    ScanParams s;
    Set_Default_Parameters(&s);
    s.domain = domain_frequency_mz;
    s.points = 1 << 22;
    s.bandwidth = 212000.0;
    s.detect_mode = detect_direct;
    s.data.assign(static_cast<std::size_t>(s.points), 0.0f);
    return s;
}

struct Cluster {
    double mono_mz = 0;   // of the monoisotopic isotopologue, protons of 1.00727
    long apex_point = 0;  // the point of the largest value
};

// Adds the isotopologues of a formula at charge z as Gaussian peaks of the resolving power (m/z
// over the full width at half height) given, of which the tallest isotopologue would be `height`
// high.
Cluster add_cluster(ScanParams& s, const std::string& formula, int z, double height,
                    double resolving_power = 200000.0);

}  // namespace isoref
