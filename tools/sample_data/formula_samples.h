// The formula sample: a negative-ion transient of a dissolved-organic-matter extract, CHO ions
// over seven oxygen classes and a range of DBE, an O3 S1 and an N1 O4 series, with their 13C,
// 13C2 and 34S isotopologues, and a reference list of some of its own ions.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "sample_transient.h"

inline constexpr int formula_sample_points = 1 << 20;
inline constexpr double formula_sample_bandwidth = 800000.0;  // Hz: ions from m/z 200
inline constexpr double formula_sample_trap_voltage = -1.0;   // negative ions
inline constexpr double formula_sample_decay = 1.5;           // s
inline constexpr double formula_sample_noise = 0.005;         // volts

enum FormulaSampleKind { formula_mono = 0, formula_13c, formula_13c2, formula_34s };

// One line of the transient.
struct FormulaSampleIon {
    Composition neutral;     // the molecule; the ion is its [M-H]-
    std::string class_name;  // as the program names classes: "O5", "O3 S1", "N1 O4"
    int dbe = 0;
    FormulaSampleKind kind = formula_mono;
    double mz = 0;
    double amplitude = 0;  // volts at t = 0
};

// The ion formula of `ion`'s monoisotopic [M-H]- ("C18H29O3S").
std::string formula_sample_ion_formula(const FormulaSampleIon& ion);
// The transient's lines, ascending m/z: every ion that the transient resolves from its stronger
// neighbours.
std::vector<FormulaSampleIon> formula_sample_ions();
// The monoisotopic ions, tallest first.
std::vector<FormulaSampleIon> formula_sample_strongest(int count);
// Each class's share of the summed amplitude of every line (isotopologues included, the
// program's Class page): class names and fractions, largest first.
std::vector<std::pair<std::string, double>> formula_sample_class_fractions();
// The reference list: the tallest CHO ion of every 50 m/z from 200 to 600, ascending.
std::vector<double> formula_sample_references();

// formula/dom.dat and formula/dom.ref into `dir`. false when a file cannot be written.
bool write_formula_samples(const std::filesystem::path& dir);
// Its lines of README.txt.
std::string formula_samples_readme();
