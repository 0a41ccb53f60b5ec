/*
 * Builds peak-label values and the rows of the H/D-exchange helper list from a spectrum record and
 * its hidden peak values, rounding numbers the way printf prints them. hd_rows derives each row's
 * m/z first, since spacing and resolving power both come from it; hd_centre and hd_row_text work
 * only on the rows it returns.
 */
#include "peaks/peak_labels.h"

#include "datafiles/conversions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Rounded as the printed text shows it, and read back from that text.
double rounded(double v, int decimals)
{
    if (decimals < 1)
        return std::round(v);
    char text[64];
    // Example: 123.456789 at 2 decimals prints "123.46" and reads back as 123.46, so the value
    // matches its shown text.
    std::snprintf(text, sizeof text, "%0.*f", decimals, v);
    return std::strtod(text, nullptr);
}

bool has_own_axis(const ScanParams& sp)
{
    return sp.domain == domain_stick_list || sp.domain == domain_explicit_mz;
}

}  // namespace

double leading_number(const std::string& label) { return std::strtod(label.c_str(), nullptr); }

PeakLabel peak_label(double mz, double abundance, int mz_decimals, int abundance_mode)
{
    PeakLabel l;
    // An out-of-range decimal count becomes 0, which rounds to the nearest integer.
    l.x = rounded(mz, mz_decimals >= 1 && mz_decimals <= 5 ? mz_decimals : 0);
    l.y = rounded(abundance, abundance_mode == 1 || abundance_mode == 2 ? abundance_mode : 0);
    char text[128];
    std::snprintf(text, sizeof text, "%f, %f", l.x, l.y);
    l.text = text;
    return l;
}

std::vector<HDRow> hd_rows(const std::vector<HiddenPeakValues>& values, const ScanParams& spectrum,
                           double y_ref, double scale)
{
    std::vector<HDRow> rows;
    rows.reserve(values.size());
    double previous = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const HiddenPeakValues& v = values[i];
        HDRow r;
        r.number = static_cast<int>(i) + 1;
        if (has_own_axis(spectrum))
            r.mz = i < spectrum.peaks.size() ? spectrum.peaks[i].mz : 0.0;
        else
            r.mz = SPt_tomass(v.position, spectrum);
        // Example: rows at 500.1 and 501.1 give a spacing of 1.0 for the second.
        r.spacing = i == 0 ? 0.0 : r.mz - previous;
        previous = r.mz;
        r.frequency = v.frequency;
        // A zero reference yields 0 instead of dividing by it.
        r.relative = y_ref != 0 ? 100.0 * v.height / y_ref : 0.0;
        r.scaled = v.height * scale;
        // Example: m/z 500 with FWHM 0.001 gives 500000.
        r.resolving_power = v.fwhm != 0 ? r.mz / v.fwhm : 0.0;
        rows.push_back(r);
    }
    return rows;
}

std::optional<double> hd_centre(const std::vector<HDRow>& rows)
{
    double weighted = 0, total = 0;
    for (const HDRow& r : rows) {
        weighted += r.relative * r.mz;
        total += r.relative;
    }
    // The total test also covers rows whose abundances are all zero.
    if (rows.empty() || total == 0)
        return std::nullopt;
    return weighted / total;
}

std::string hd_row_text(const HDRow& r)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "\033p20c%i\033p100c%.4f\033p180c%.4f\033p300c%.2f\033p410c%.4f\033p510c%.4f"
                  "\033p610c%.0f",
                  r.number, r.mz, r.spacing, r.frequency, r.relative, r.scaled, r.resolving_power);
    return text;
}
