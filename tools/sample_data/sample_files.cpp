/*
 * Implements the shared helpers that keep the samples reproducible: Box-Muller deviates from the
 * engine's raw words, printf formatting into a fixed buffer, checked whole-file writes, packing
 * with a fixed file time, and damped-sinusoid synthesis. The drawing overload of
 * sample_damped_lines takes one phase per line from the caller's SampleNoise and forwards to the
 * given-phase overload, so noise the caller draws afterwards from the same source always follows
 * the phases.
 */
#include "sample_files.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "datafiles/archive.h"

namespace fs = std::filesystem;

double SampleNoise::gaussian()
{
    // uniform() never returns 0 or 1 because of its half-count offset, so the log is finite; its
    // smallest value, 0.5 / 2^32, caps r at about 6.76.
    const double r = std::sqrt(-2.0 * std::log(uniform()));
    return r * std::cos(2.0 * std::numbers::pi * uniform());
}

std::string sample_fmt(const char* format, double v)
{
    char buf[64];
    // A result longer than 63 characters is cut there, still terminated.
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

bool write_sample_bytes(const fs::path& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // The file is closed even after a short write, and either failure makes the result false.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool pack_sample(const fs::path& source, const fs::path& archive)
{
    std::error_code ec;
    // A fixed modification time, so the recorded date and the archive's bytes do not depend on
    // when the samples were made; failure to set it is ignored.
    const std::chrono::sys_seconds new_year_2024{std::chrono::seconds{1704067200}};
    fs::last_write_time(source, std::chrono::file_clock::from_sys(new_year_2024), ec);
    if (zip1(source.string(), source.parent_path().string()) != 0)
        return false;
    // The packer leaves its output beside the source with ".Z" appended; it is moved to the
    // requested name, and the source is removed only after that succeeds.
    fs::rename(source.string() + ".Z", archive, ec);
    if (ec)
        return false;
    fs::remove(source, ec);
    return true;
}

std::vector<double> sample_damped_lines(int points, double bandwidth, double decay,
                                        const std::vector<double>& freqs,
                                        const std::vector<double>& amps, SampleNoise& phases)
{
    std::vector<double> drawn(freqs.size());
    for (double& phase : drawn)
        phase = 2.0 * std::numbers::pi * phases.uniform();
    return sample_damped_lines(points, bandwidth, decay, freqs, amps, drawn);
}

std::vector<double> sample_damped_lines(int points, double bandwidth, double decay,
                                        const std::vector<double>& freqs,
                                        const std::vector<double>& amps,
                                        const std::vector<double>& phases)
{
    std::vector<double> x(static_cast<std::size_t>(points), 0.0);
    double* sum = x.data();  // through a pointer: the sum is most of a sample's cost
    // Worked: bandwidth 1e6 Hz gives dt = 0.5 us, and with decay 0.25 s each step scales the
    // amplitude by g = exp(-2e-6).
    const double dt = 1.0 / (2.0 * bandwidth);
    const double g = std::exp(-dt / decay);
    for (std::size_t i = 0; i < freqs.size(); ++i) {
        const double w = 2.0 * std::numbers::pi * freqs[i] * dt;
        const double cw = std::cos(w), sw = std::sin(w);
        double re = amps[i] * std::cos(phases[i]), im = amps[i] * std::sin(phases[i]);
        // Sample n gets amps[i] * g^n * cos(phases[i] + n w): the value is added, then rotated by
        // w and shrunk by g, so no cos or exp is needed per sample.
        for (int n = 0; n < points; ++n) {
            sum[n] += re;
            const double r2 = (re * cw - im * sw) * g;
            im = (re * sw + im * cw) * g;
            re = r2;
        }
    }
    return x;
}
