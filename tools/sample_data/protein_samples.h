// The protein sample: a transient of ubiquitin at five charge states and two peptides at 1+ and
// 2+, every isotope peak at its exact mean mass and abundance, and ubiquitin's sequence file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "sample_transient.h"

inline constexpr int protein_sample_points = 1 << 20;
inline constexpr double protein_sample_bandwidth = 300000.0;  // Hz: ions from m/z 490
inline constexpr double protein_sample_decay = 1.5;           // s
inline constexpr double protein_sample_noise = 0.005;         // volts

struct ProteinSpecies {
    std::string name;
    std::string residues;  // one-letter codes
    Composition composition;
    double monoisotopic = 0;  // neutral masses
    double average = 0;
    std::vector<int> charges;
    std::vector<double> weights;  // of each charge state's ions, summed over the isotope peaks
};

// Ubiquitin, angiotensin II and bradykinin.
std::vector<ProteinSpecies> protein_sample_species();
// The m/z of `s` at charge `z` when its neutral mass is `mass` (protons added).
double protein_sample_mz(double mass, int z);

// proteins/ubiquitin.dat and proteins/ubiquitin.seq into `dir`. false when a file cannot be
// written.
bool write_protein_samples(const std::filesystem::path& dir);
// Its lines of README.txt.
std::string protein_samples_readme();
