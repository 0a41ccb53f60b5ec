// The resolution-test batch's plan and results: which combinations of magnet field, damping,
// spectrum mode, transient length, spacing, charge and abundance ratio a run sweeps, the test
// masses, the ions each test simulates, the result row read from a test's peaks and the
// "finaloutput.csv" of a combination. The run itself (panels, processing, peak search) is in
// acqview/ui.
#pragma once

#include "datafiles/scan_params.h"

#include <array>
#include <string>
#include <vector>

// The values of each switch group, in the order of the batch panel (and of the name parts).
inline constexpr std::array<double, 4> kTtbMagnets = {7, 9.4, 15, 21};
inline constexpr std::array<double, 5> kTtbDampings = {0.9, 0.75, 0.5, 0.1, 0.05};
inline constexpr int kTtbModes = 2;  // 0 magnitude, 1 absorbance
// 2^18 to 2^25 samples; the run takes them from the longest down.
inline constexpr int kTtbPointSizes = 8;
inline constexpr std::array<double, 5> kTtbSpacings = {0.001, 0.0024, 0.006, 0.012, 0.018};
inline constexpr std::array<int, 4> kTtbCharges = {0, 1, 2, 3};
inline constexpr std::array<double, 5> kTtbRatios = {0, 1, 2, 5, 10};

// Hz times m/z per tesla.
inline constexpr double kTtbFieldFactor = 6.512114795548e-8;
inline constexpr double kTtbCoeffB = -1e8;
inline constexpr double kTtbHydrogen = 1.007825032;

// What the batch panel holds, by role (the bandwidth in Hz).
struct TtbBatchSettings {
    std::string folder;
    int first_mass = 0;
    int last_mass = 0;
    int mass_step = 0;
    double bandwidth = 0;
    double trap_voltage = 0;
    double abundance = 0;
    std::array<bool, 4> magnets{};
    std::array<bool, 5> dampings{};
    std::array<bool, kTtbModes> modes{};
    std::array<bool, kTtbPointSizes> points{};  // [0] 2^18 ... [7] 2^25
    std::array<bool, 5> spacings{};
    std::array<bool, 4> charges{};
    std::array<bool, 5> ratios{};
    bool close_each = false;
    bool quiet = false;
};

// One combination: an index into each value table (points: 0 is 2^18).
struct TtbCombination {
    int magnet = 0;
    int damping = 0;
    int mode = 0;
    int points = 0;
    int spacing = 0;
    int charge = 0;
    int ratio = 0;
};

// Why the run cannot start ("" when it can): a mass step of 0 or less, a trap voltage of 0.
std::string ttb_batch_refusal(const TtbBatchSettings& s);
// The tested masses: first + k × step for k < (last − first) / step, first and last swapped when
// first is above last; the last mass itself is not tested.
std::vector<int> ttb_test_masses(int first_mass, int last_mass, int step);
// Every switched-on combination, outermost loop first: magnet, damping, mode, points (from 2^25
// down), spacing, charge, ratio.
std::vector<TtbCombination> ttb_combinations(const TtbBatchSettings& s);
// "7T_damp90_Magnitude_32MP_space01_charge0_ratio01".
std::string ttb_combination_name(const TtbCombination& c);
int ttb_points(const TtbCombination& c);

// A := B0 / 6.512114795548e-8 (Hz times m/z).
double ttb_coefficient_a(double field);
// m/z of mass m at charge z: m for z = 0, else (m + 1.007825032 z) / z.
double ttb_mz(double mass, int charge);
// The frequency at which the law m = A/f + B V/f² (B = −1e8) puts m/z `mz`.
double ttb_frequency(double mz, double coeff_a, double trap_voltage);
// The test's data file: folder + M as "%f.dat".
std::string ttb_data_path(const std::string& folder, int mass);

// One test's row of finaloutput.csv.
struct TtbResultRow {
    double testmass = 0;
    double spacing = 0;
    double ratio = 0;
    double magnet = 0;
    double damping = 0;
    int mode = 0;
    int points = 0;
    double mass1 = 0;
    double abun1 = 0;
    double rp1 = 0;
    double mass2 = 0;
    double abun2 = 0;
    double rp2 = 0;
    double exratio = 0;
};
// Fills the seven peak columns from the test's peaks: two peaks give both (RP = m/z / FWHM,
// Exratio = Abun1 / Abun2), one gives the first with −1 for the second and Exratio 0, any other
// count −2 in all seven.
void ttb_fill_peak_columns(TtbResultRow& row, const std::vector<PeakRecord>& peaks);
// The seven peak columns of a test that could not be searched: −2 each.
void ttb_mark_failed(TtbResultRow& row);

inline constexpr const char* kTtbFinalOutputName = "finaloutput.csv";
// The file's text: the header line, then one line per row, CR LF.
std::string ttb_final_output_text(const std::vector<TtbResultRow>& rows);
// Writes (replaces) folder/finaloutput.csv through a temporary file; 0, or -1.
int ttb_write_final_output(const std::string& folder, const std::vector<TtbResultRow>& rows);
