#include "phase/shown_halves.h"

#include <cmath>
#include <cstddef>

bool shown_phased_halves(const ScanParams& phased, std::vector<double>& re, std::vector<double>& im)
{
    re.clear();
    im.clear();
    if (phased.points <= 0)
        return false;
    const auto m = static_cast<std::size_t>(phased.points);
    if (phased.phase.size() < m || phased.real.size() < m || phased.imag.size() < m ||
        phased.data.size() < m)
        return false;
    re.resize(m);
    im.resize(m);
    // A flipped absorption runs against the rotation: the dispersion is flipped with it, so
    // that the pair stays one complex spectrum.
    double agreement = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const double c = std::cos(phased.phase[i]);
        const double s = std::sin(phased.phase[i]);
        const double absorption = phased.real[i] * c - phased.imag[i] * s;
        re[i] = phased.data[i];
        im[i] = phased.real[i] * s + phased.imag[i] * c;
        agreement += absorption * re[i];
    }
    if (agreement < 0)
        for (double& v : im)
            v = -v;
    return true;
}
