/*
 * Works out the resolution-test batch: refuses bad settings, lists the test masses and every
 * combination of selected options, names each combination from fixed parts, turns mass and charge
 * into m/z and frequency, and fills and writes the result table. A combination holds indices into
 * the settings' on-arrays, and the name tables are read with those same numbers, so each table's
 * order must follow its settings array.
 */
#include "acqview/resolution_test.h"

#include "platform/base/files.h"
#include "platform/base/text.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::array<const char*, 4> kMagnetParts = {"7T_", "9T_", "15T_", "21T_"};
constexpr std::array<const char*, 5> kDampingParts = {"damp90_", "damp75_", "damp50_", "damp10_",
                                                      "damp05_"};
constexpr std::array<const char*, kTtbModes> kModeParts = {"Magnitude_", "Absorbance_"};
constexpr std::array<const char*, kTtbPointSizes> kPointParts = {
    "256KP_", "512KP_", "1MP_", "2MP_", "4MP_", "8MP_", "16MP_", "32MP_"};
constexpr std::array<const char*, 5> kSpacingParts = {"space01_", "space02_", "space06_",
                                                      "space12_", "space18_"};
constexpr std::array<const char*, 4> kChargeParts = {"charge0_", "charge1_", "charge2_",
                                                     "charge3_"};
// Ratio 0 (one ion) is "ratio01" and ratio 1 "ratio00", as the laboratory's folders are named.
constexpr std::array<const char*, 5> kRatioParts = {"ratio01", "ratio00", "ratio02", "ratio05",
                                                    "ratio10"};

// Ascending indices of the true entries; {false, true, true} gives {1, 2}.
template <std::size_t N>
std::vector<int> on_indices(const std::array<bool, N>& on)
{
    std::vector<int> v;
    for (std::size_t i = 0; i < N; ++i)
        if (on[i])
            v.push_back(static_cast<int>(i));
    return v;
}

}  // namespace

std::string ttb_batch_refusal(const TtbBatchSettings& s)
{
    if (s.mass_step <= 0)
        return "The mass step must be above 0.";
    // isfinite also refuses NaN and infinities, which the == 0 test lets through.
    if (s.trap_voltage == 0 || !std::isfinite(s.trap_voltage))
        return "The trap voltage must not be 0.";
    if (!(s.bandwidth > 0))
        return "The bandwidth must be above 0.";
    return {};
}

std::vector<int> ttb_test_masses(int first_mass, int last_mass, int step)
{
    std::vector<int> v;
    if (step <= 0)
        return v;
    if (first_mass > last_mass)
        std::swap(first_mass, last_mass);
    // Integer division leaves the last mass out: 100 to 130 by 10 gives n = 3 and masses 100, 110,
    // 120, while equal bounds give none. The difference is taken in long long so wide int ranges
    // cannot overflow.
    const long long n = (static_cast<long long>(last_mass) - first_mass) / step;
    for (long long k = 0; k < n; ++k)
        v.push_back(static_cast<int>(first_mass + k * step));
    return v;
}

std::vector<TtbCombination> ttb_combinations(const TtbBatchSettings& s)
{
    std::vector<TtbCombination> out;
    std::vector<int> points = on_indices(s.points);
    // Point sizes go from largest to smallest; in the nest below, ratios vary fastest and magnets
    // slowest.
    std::reverse(points.begin(), points.end());
    for (int m : on_indices(s.magnets))
        for (int d : on_indices(s.dampings))
            for (int mode : on_indices(s.modes))
                for (int p : points)
                    for (int sp : on_indices(s.spacings))
                        for (int z : on_indices(s.charges))
                            for (int r : on_indices(s.ratios))
                                out.push_back({m, d, mode, p, sp, z, r});
    return out;
}

std::string ttb_combination_name(const TtbCombination& c)
{
    // With all indices 0 the name is "7T_damp90_Magnitude_256KP_space01_charge0_ratio01"; at()
    // throws for an index past its table.
    return std::string(kMagnetParts.at(static_cast<std::size_t>(c.magnet))) +
           kDampingParts.at(static_cast<std::size_t>(c.damping)) +
           kModeParts.at(static_cast<std::size_t>(c.mode)) +
           kPointParts.at(static_cast<std::size_t>(c.points)) +
           kSpacingParts.at(static_cast<std::size_t>(c.spacing)) +
           kChargeParts.at(static_cast<std::size_t>(c.charge)) +
           kRatioParts.at(static_cast<std::size_t>(c.ratio));
}

// Index p means 2^(18 + p) points: 0 gives 262144, matching "256KP_", and 7 gives 33554432,
// matching "32MP_".
int ttb_points(const TtbCombination& c) { return 1 << (18 + c.points); }

double ttb_coefficient_a(double field) { return field / kTtbFieldFactor; }

double ttb_mz(double mass, int charge)
{
    if (charge < 1)
        return mass;
    // Each charge adds one kTtbHydrogen: mass 1000 at charge 2 gives (1000 + 2 kTtbHydrogen) / 2.
    return (mass + kTtbHydrogen * charge) / charge;
}

double ttb_frequency(double mz, double coeff_a, double trap_voltage)
{
    const double v = trap_voltage;
    // The radicand is clamped at 0, so the root never sees a negative number.
    return v * (-2e8) / (std::sqrt(std::max(0.0, v * (-4e8) * mz + coeff_a * coeff_a)) - coeff_a);
}

std::string ttb_data_path(const std::string& folder, int mass)
{
    // %f keeps six decimals: mass 500 becomes "500.000000.dat" in the folder.
    return join_path(folder, c_sprintf("%f.dat", static_cast<double>(mass)));
}

void ttb_mark_failed(TtbResultRow& row)
{
    // -2 in all seven peak columns marks a failed test; a one-peak row uses -1 instead for its
    // absent second peak.
    row.mass1 = row.abun1 = row.rp1 = row.mass2 = row.abun2 = row.rp2 = row.exratio = -2;
}

void ttb_fill_peak_columns(TtbResultRow& row, const std::vector<PeakRecord>& peaks)
{
    // The resolving power of a peak: its m/z over its width at half height (both in m/z).
    auto rp = [](const PeakRecord& p) { return p.fwhm != 0 ? p.mz / p.fwhm : 0.0; };
    if (peaks.size() == 2) {
        row.mass1 = peaks[0].mz;
        row.abun1 = peaks[0].height;
        row.rp1 = rp(peaks[0]);
        row.mass2 = peaks[1].mz;
        row.abun2 = peaks[1].height;
        row.rp2 = rp(peaks[1]);
        // Height ratio of the first peak to the second, 0 when the second has no height.
        row.exratio = row.abun2 != 0 ? row.abun1 / row.abun2 : 0.0;
    } else if (peaks.size() == 1) {
        row.mass1 = peaks[0].mz;
        row.abun1 = peaks[0].height;
        row.rp1 = rp(peaks[0]);
        row.mass2 = row.abun2 = row.rp2 = -1;
        row.exratio = 0;
    } else {
        ttb_mark_failed(row);
    }
}

std::string ttb_final_output_text(const std::vector<TtbResultRow>& rows)
{
    std::string text = "Testmass  Testspacing  Testratio  Magnet  Damping  Mode  Points  Mass1  "
                       "Abun1  RP1  Mass2  Abun2  RP2 Exratio\r\n";
    // Each row ends in CR LF, like the header, with its fields separated by commas.
    for (const TtbResultRow& r : rows)
        text += c_sprintf("%f, %f, %f, %f, %f, %i, %i, %f, %f, %f, %f , %f, %f, %f\r\n", r.testmass,
                          r.spacing, r.ratio, r.magnet, r.damping, r.mode, r.points, r.mass1,
                          r.abun1, r.rp1, r.mass2, r.abun2, r.rp2, r.exratio);
    return text;
}

int ttb_write_final_output(const std::string& folder, const std::vector<TtbResultRow>& rows)
{
    // Any nonzero status from the atomic write is reported as -1.
    return write_text_file_atomic(join_path(folder, kTtbFinalOutputName),
                                  ttb_final_output_text(rows)) == 0
               ? 0
               : -1;
}
