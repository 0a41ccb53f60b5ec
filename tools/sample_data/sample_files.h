// What every sample generator writes with: a noise source that gives the same numbers on every
// standard library, number formatting for the README texts, whole-file writes and the packer of
// ".Z" files, so that the samples are the same bytes on every run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

// Uniform and normal deviates from the engine's raw output (Box-Muller), independent of the
// standard library's distributions.
class SampleNoise {
public:
    explicit SampleNoise(std::uint32_t seed) : engine_(seed) {}
    double uniform() { return (static_cast<double>(engine_()) + 0.5) / 4294967296.0; }
    double gaussian();

private:
    std::mt19937 engine_;
};

// `v` printed with one printf conversion.
std::string sample_fmt(const char* format, double v);

// Writes `bytes` as the whole file; false when it cannot be written.
bool write_sample_bytes(const std::filesystem::path& path, const std::string& bytes);

// Packs `source` into `archive` and removes the source. The file's date is fixed first: the
// archive records it.
bool pack_sample(const std::filesystem::path& source, const std::filesystem::path& archive);

// Decaying cosines at `freqs` (amplitudes `amps` at t = 0, time constant `decay` s), sampled at
// twice `bandwidth`, their phases drawn in turn from `phases`; each stepped by rotation.
std::vector<double> sample_damped_lines(int points, double bandwidth, double decay,
                                        const std::vector<double>& freqs,
                                        const std::vector<double>& amps, SampleNoise& phases);

// The same with the lines' phases (radians) given, one per line: lines of one ion cloud that the
// transform cannot tell apart share the phase their common excitation gave them.
std::vector<double> sample_damped_lines(int points, double bandwidth, double decay,
                                        const std::vector<double>& freqs,
                                        const std::vector<double>& amps,
                                        const std::vector<double>& phases);
