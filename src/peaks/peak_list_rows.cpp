/*
 * Builds the peak lists' rows as plain data. For each peak record it produces the item values of
 * the hidden value lists, their "%f" labels, and the text of the visible row, whose columns are
 * placed by "\033pNNc" escapes. search_value_rows and profile_value_rows share value_rows.
 * rebuild_visible_rows recomputes only the visible text from hidden values against the current
 * spectrum. stored_peak_rows shows the records a spectrum already holds. base_peak_height and
 * abundance_reference choose the height that relative abundances are divided by.
 */
#include "peaks/peak_list_rows.h"

#include <algorithm>
#include <cmath>

#include "datafiles/conversions.h"
#include "platform/base/text.h"

namespace {

// Spectra whose domain is a stick list or an explicit m/z axis carry their m/z per record, so no
// point-to-m/z conversion is applied to them.
bool has_own_axis(const ScanParams& sp)
{
    return sp.domain == domain_stick_list || sp.domain == domain_explicit_mz;
}

std::string f_label(double v) { return c_sprintf("%f", v); }

}  // namespace

// Starts at 0, so an empty list gives 0. abundance_reference then replaces that 0 with its
// fallback.
double base_peak_height(const std::vector<PeakRecord>& peaks)
{
    double top = 0;
    for (const PeakRecord& p : peaks)
        top = std::max(top, p.height);
    return top;
}

double abundance_reference(double base_height, double fallback)
{
    // For example, a base of 0 with fallback 5000 gives 5000, and a base of 250 gives 250 whatever
    // the fallback.
    return base_height > 0 ? base_height : fallback;
}

std::string visible_search_row(int number, double mz, double frequency, double relative,
                               double scaled, double resolving_power, double sn, int mz_decimals)
{
    // %.*f takes mz_decimals as the m/z precision, so with 3 decimals an m/z of 524.26513 shows as
    // 524.265. The other columns have fixed precisions.
    return c_sprintf("\033p30c%i\033p100c%.*f\033p200c%.2f\033p300c%.4f\033p410c%.4f\033p520c%.0f"
                     "\033p600c%.4f",
                     number, mz_decimals, mz, frequency, relative, scaled, resolving_power, sn);
}

std::string visible_short_row(int number, double mz, double frequency, double relative,
                              double scaled, double resolving_power)
{
    // Same column escapes as the search row, but without the S/N column and with m/z fixed at four
    // decimals.
    return c_sprintf("\033p30c%i\033p100c%.4f\033p200c%.2f\033p300c%.4f\033p410c%.4f\033p520c%.0f",
                     number, mz, frequency, relative, scaled, resolving_power);
}

namespace {

// The rows of the peaks found, relative abundance 100*height/abundance_base. Without
// `with_frequency` (a spectrum with its own m/z axis) frequency and S/N are 0 and the visible
// rows are the short ones.
std::vector<PeakValueRow> value_rows(const std::vector<PeakRecord>& peaks, double abundance_base,
                                     double scale, bool with_frequency, int mz_decimals)
{
    std::vector<PeakValueRow> rows;
    rows.reserve(peaks.size());
    for (size_t i = 0; i < peaks.size(); ++i) {
        const PeakRecord& p = peaks[i];
        // Relative abundance in percent: a height of 450 against a base of 900 gives 50.
        const double relative = 100.0 * p.height / abundance_base;
        // Resolving power is m/z over width: 500 over 0.01 gives 50000.
        const double resolving_power = p.mz / p.fwhm;
        PeakValueRow r;
        // Rows are numbered from 1 in list order, and this number is also the visible row's item
        // value.
        r.number = static_cast<int>(i) + 1;
        r.position = p.position;
        // Without frequency, both the stored value and its label are 0, so the hidden lists hold 0
        // for frequency and S/N.
        r.frequency = with_frequency ? p.frequency : 0;
        r.height = p.height;
        r.sn = with_frequency ? p.sn : 0;
        r.fwhm = p.fwhm;
        r.number_label = c_sprintf("%i", r.number);
        r.centroid_label = f_label(p.mz);
        r.frequency_label = f_label(r.frequency);
        r.abundance_label = f_label(relative);
        r.sn_label = f_label(r.sn);
        r.scaled_label = f_label(p.height * scale);
        r.fwhm_label = f_label(resolving_power);
        r.visible = with_frequency
                        ? visible_search_row(r.number, p.mz, p.frequency, relative,
                                             p.height * scale, resolving_power, p.sn, mz_decimals)
                        : visible_short_row(r.number, p.mz, 0.0, relative, p.height * scale,
                                            resolving_power);
        rows.push_back(std::move(r));
    }
    return rows;
}

}  // namespace

std::vector<PeakValueRow> search_value_rows(const std::vector<PeakRecord>& peaks,
                                            double abundance_base, double scale, int mz_decimals)
{
    return value_rows(peaks, abundance_base, scale, true, mz_decimals);
}

std::vector<PeakValueRow> profile_value_rows(const std::vector<PeakRecord>& peaks, double y_ref,
                                             double scale)
{
    // The mz_decimals of 0 has no effect here, because the short row always prints m/z to four
    // decimals.
    return value_rows(peaks, y_ref, scale, false, 0);
}

std::vector<std::string> rebuild_visible_rows(const std::vector<HiddenPeakValues>& values,
                                              const ScanParams& current, double y_ref, double scale,
                                              int mz_decimals)
{
    std::vector<std::string> rows;
    rows.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const HiddenPeakValues& v = values[i];
        double mz;
        // With its own axis, m/z is taken from the current spectrum's record at the same index, or
        // 0 past its end. Otherwise the stored position is converted through the current
        // calibration.
        if (has_own_axis(current))
            mz = i < current.peaks.size() ? current.peaks[i].mz : 0.0;
        else
            mz = SPt_tomass(v.position, current);
        // Resolving power divides this freshly derived m/z by the stored width, so it follows any
        // change of m/z.
        rows.push_back(visible_search_row(static_cast<int>(i) + 1, mz, v.frequency,
                                          100.0 * v.height / y_ref, v.height * scale, mz / v.fwhm,
                                          v.sn, mz_decimals));
    }
    return rows;
}

std::vector<PeakValueRow> stored_peak_rows(const ScanParams& spectrum)
{
    std::vector<PeakValueRow> rows;
    rows.reserve(spectrum.peaks.size());
    for (size_t i = 0; i < spectrum.peaks.size(); ++i) {
        const PeakRecord& p = spectrum.peaks[i];
        PeakValueRow r;
        r.number = static_cast<int>(i) + 1;
        // The position value is rounded down (1234.7 becomes 1234), while the centroid label keeps
        // the record's own m/z.
        r.position = std::floor(p.position);
        r.frequency = p.frequency;
        r.height = p.height;
        // Each stored row carries S/N 12.0, in both value and label, whatever the record's own sn.
        r.sn = 12.0;
        r.fwhm = p.fwhm;
        const double resolving_power = p.mz / p.fwhm;
        r.number_label = c_sprintf("%i", r.number);
        r.centroid_label = f_label(p.mz);
        r.frequency_label = f_label(p.frequency);
        // Both the abundance and scaled labels show the raw height rather than a percentage or a
        // scaled value.
        r.abundance_label = f_label(p.height);
        r.sn_label = f_label(12.0);
        r.scaled_label = f_label(p.height);
        r.fwhm_label = f_label(resolving_power);
        r.visible =
            visible_short_row(r.number, p.mz, p.frequency, p.height, p.height, resolving_power);
        rows.push_back(std::move(r));
    }
    return rows;
}

bool stored_list_without_sn(const ScanParams& spectrum)
{
    // The emptiness check is needed because all_of is true on an empty list; without it, an empty
    // stick list would count as lacking S/N.
    return spectrum.domain == domain_stick_list && !spectrum.peaks.empty() &&
           std::all_of(spectrum.peaks.begin(), spectrum.peaks.end(),
                       [](const PeakRecord& p) { return p.sn == 0; });
}
