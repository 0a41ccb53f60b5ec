/*
 * Builds the shared remote-job fixture from the synthetic petroleum list. It first fixes the
 * chirp's record settings and calibration. Then it keeps the strongest monoisotopic ions between
 * m/z 300 and 700 whose frequencies stay `spacing` Hz from every ion already kept, up to
 * `ion_count` of them. The kept ions are handed to the chirp as lines in ascending m/z. The
 * fixture and its transient are cached in function statics, and write_remote_job_file reads both
 * to write a TAVIX file whose A and B are scaled together by a ppm factor.
 */
#include "remote_job_fixture.h"

#include "formula/synthetic_petroleum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

RemoteJobFixture make_remote_job_fixture(int ion_count, double spacing)
{
    RemoteJobFixture f;
    SyntheticChirp& c = f.chirp;
    c.points = 1 << 21;
    c.bandwidth = 1000000.0;
    c.decay = 2.0;  // s: the transient lasts about 1 s
    c.cal_a = kRemoteJobCalA;
    c.cal_b = kRemoteJobCalB;
    c.trap_voltage = 1.0;
    c.model.shift = 1.0 / c.bandwidth;  // the extra point the m/z-window model takes

    const SyntheticPetroleum list = make_synthetic_petroleum(2000, 7);
    std::vector<PetroleumPeak> mono;
    for (const PetroleumPeak& p : list.peaks)
        if (p.kind == peak_mono && p.exact_mz >= 300 && p.exact_mz <= 700)
            mono.push_back(p);
    std::stable_sort(mono.begin(), mono.end(), [](const PetroleumPeak& a, const PetroleumPeak& b) {
        return a.height > b.height;
    });
    std::vector<double> taken;  // frequencies
    // An empty list falls back to 1.0, so the division below is never by zero. Otherwise the list
    // is sorted tallest first, so the first kept ion gets a relative height of exactly 1.
    const double tallest = mono.empty() ? 1.0 : mono.front().height;
    for (const PetroleumPeak& p : mono) {
        if (static_cast<int>(f.ions.size()) >= ion_count)
            break;
        const double fr = ion_frequency(p.exact_mz, c.cal_a, c.cal_b, c.trap_voltage);
        // Each candidate is compared, in Hz, against every frequency already taken. Since stronger
        // ions come first, the weaker of two close ions is the one dropped.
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

const RemoteJobFixture& remote_job_fixture()
{
    // A function-local static, built on the first call and reused by every later test in the
    // program; C++ makes its initialisation run once even with threads.
    static const RemoteJobFixture f = make_remote_job_fixture();
    return f;
}

const std::vector<float>& remote_job_transient()
{
    // The transient is cached the same way, so chirp_transient runs at most once however many
    // files are written.
    static const std::vector<float> x = chirp_transient(remote_job_fixture().chirp);
    return x;
}

bool write_remote_job_file(const std::string& path, double ppm, bool with_script)
{
    const SyntheticChirp& c = remote_job_fixture().chirp;
    // If the file cannot be opened, the function returns false and writes nothing.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // Both coefficients off by the same factor: every m/z is `ppm` off.
    const double scale = 1 + ppm * 1e-6;
    // %.17g writes A, B and the voltage with enough digits to read back as the same doubles.
    std::fprintf(f,
                 "TAVIX Data File v4\nData Points: %d\nBandwidth: %.9g\nStorage Type: float\n"
                 "Calibration Type: 0\nSource Coeff0: %.17g\nSource Coeff1: %.17g\n"
                 "Trap Voltage: %.17g\n",
                 c.points, c.bandwidth, c.cal_a * scale, c.cal_b * scale, c.trap_voltage);
    if (with_script)
        std::fputs(chirp_script(c).c_str(), f);
    std::fputs("Data:\n", f);
    const std::vector<float>& x = remote_job_transient();
    // The file is closed even after a short write, and the function succeeds only if every float
    // was written and fclose also succeeded.
    const bool ok = std::fwrite(x.data(), sizeof(float), x.size(), f) == x.size();
    return std::fclose(f) == 0 && ok;
}
