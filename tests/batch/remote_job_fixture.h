// The remote job's transient: 2^21 samples over a 1 MHz bandwidth from a 9.4 T cell, holding a
// few hundred weakly damped petroleum ions (the formula tests' synthetic list, monoisotopic
// peaks at their exact m/z, no seeded errors) between m/z 300 and 700, each at least `spacing`
// Hz from the next so that every one stands resolved, with the chirp phase of the excitation
// written into the file's script. Built once per test program.
#pragma once

#include "formula/synthetic_petroleum.h"
#include "phase/synthetic_chirp.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

struct RemoteJobFixture {
    SyntheticChirp chirp;
    std::vector<ChirpIon> ions;  // ascending m/z
};

// Hz per m/z unit at 9.4 T: f = e B / (2 pi m) with m in unified atomic mass units.
constexpr double kRemoteJobCalA = 1.5356105e7 * 9.4;

inline RemoteJobFixture make_remote_job_fixture(int ion_count = 300, double spacing = 30.0)
{
    RemoteJobFixture f;
    SyntheticChirp& c = f.chirp;
    c.points = 1 << 21;
    c.bandwidth = 1000000.0;
    c.decay = 2.0;  // s: the transient lasts about 1 s
    c.cal_a = kRemoteJobCalA;
    c.cal_b = 0;
    c.trap_voltage = 1.0;

    const SyntheticPetroleum list = make_synthetic_petroleum(2000, 7);
    std::vector<PetroleumPeak> mono;
    for (const PetroleumPeak& p : list.peaks)
        if (p.kind == peak_mono && p.exact_mz >= 300 && p.exact_mz <= 700)
            mono.push_back(p);
    std::stable_sort(mono.begin(), mono.end(), [](const PetroleumPeak& a, const PetroleumPeak& b) {
        return a.height > b.height;
    });
    std::vector<double> taken;  // frequencies
    const double tallest = mono.empty() ? 1.0 : mono.front().height;
    for (const PetroleumPeak& p : mono) {
        if (static_cast<int>(f.ions.size()) >= ion_count)
            break;
        const double fr = ion_frequency(p.exact_mz, c.cal_a, c.cal_b, c.trap_voltage);
        const bool clear = std::none_of(taken.begin(), taken.end(),
                                        [&](double t) { return std::fabs(t - fr) < spacing; });
        if (!clear)
            continue;
        taken.push_back(fr);
        f.ions.push_back({p.exact_mz, p.height / tallest});
    }
    std::sort(f.ions.begin(), f.ions.end(),
              [](const ChirpIon& a, const ChirpIon& b) { return a.mz < b.mz; });
    add_ion_lines(c, f.ions);
    return f;
}

inline const RemoteJobFixture& remote_job_fixture()
{
    static const RemoteJobFixture f = make_remote_job_fixture();
    return f;
}
