/*
 * Writes the two Kendrick lists of a spectrum as CSV text. format_kendrick_csv builds a header
 * block from the spectrum and the settings, one column header for the chosen layout, the odd rows,
 * two separator lines and the even rows, and write_kendrick_csv saves that text atomically.
 * kendrick_csv_rows decides how many records of each list are written, kendrick_calibrant_flags
 * marks the rows matching the calibration segments, and kendrick_centre_of_mass gives the
 * height-weighted mean m/z shown in the header. Every line is appended through appendf.
 */
#include "formula/kendrick_export.h"

#include "datafiles/conversions.h"
#include "formula/kendrick_display.h"
#include "platform/base/files.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

// printf into the end of `out`; rows rarely pass the stack buffer, long formulas may.
void appendf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// A first vsnprintf into the stack buffer returns the full length needed. When that did not fit,
// the string grows by that length plus one for the terminating NUL, the copied va_list prints
// straight into it because the first one is used up, and the extra byte is dropped. A format error
// appends nothing.
void appendf(std::string& out, const char* fmt, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<size_t>(n));
    } else {
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, fmt, again);
        out.resize(at + static_cast<size_t>(n));
    }
    va_end(again);
}

// Stick lists and explicit m/z spectra store m/z in the peaks; other domains hold positions that
// need converting.
bool own_mz_axis(const ScanParams& s)
{
    return s.domain == domain_stick_list || s.domain == domain_explicit_mz;
}

// The record's resolving power from the width list, as the table shows the peak list now.
double resolving_power(const KendrickRecord& r, const std::vector<double>& widths)
{
    // The current width list takes over from the stored value when it has a positive width for the
    // peak: m/z 400 with width 0.001 gives 400000.
    if (r.peak_index >= 0 && static_cast<size_t>(r.peak_index) < widths.size()) {
        const double width = widths[static_cast<size_t>(r.peak_index)];
        if (width > 0)
            return r.mz / width;
    }
    return r.resolving_power;
}

void append_row(std::string& out, const KendrickRecord& r, int number, bool odd, int flag,
                const KendrickCsvSettings& s)
{
    // Odd rows divide by 1.0011178, as the Kendrick list shows them.
    const double kendrick = r.mz / (odd ? kOddLineKendrickFactor : kKendrickFactor);
    // The nominal mass here is the ceiling of the Kendrick mass, so 399.02 and 399.87 both give
    // 400.
    const int nominal = static_cast<int>(std::ceil(kendrick));
    const double rp = resolving_power(r, s.widths);
    const char* class_text = r.class_text.c_str();
    const char* formula = r.formula.c_str();
    // The calibrant layout adds the calibrant flag, height, frequency, S/N, theoretical mass and
    // ppm error; class and formula are right-aligned in fields of 50 and 100 characters.
    if (s.layout == kendrick_csv_calibrant) {
        appendf(out,
                "%8d,%8d,%15.6f,%10.5f,%15.6f,%11.4f,%17.8f,%11.4f,%11.2f,%10.4f,%5d,%4d,%4d,%4d,"
                "%4d,%4f,%50s,%100s\r\n",
                number, flag, r.mz, r.height, r.frequency, double(r.sn), r.theoretical_mass,
                r.ppm_error, rp, kendrick, nominal, odd ? 1 : 0, r.z_star, r.kmd, r.series, r.dbe,
                class_text, formula);
        return;
    }
    // The other layouts differ only in the abundance column, relative or absolute height, and
    // print m/z with mz_decimals places.
    const double abundance = s.layout == kendrick_csv_relative ? r.rel_abundance : r.height;
    appendf(out, "%8d,%11.*f,%8.4f,%11.2f,%10.4f,%5d,%4d,%4d,%4d,%4d,%4f,%50s,%100s\r\n", number,
            s.mz_decimals, r.mz, abundance, rp, kendrick, nominal, odd ? 1 : 0, r.z_star, r.kmd,
            r.series, r.dbe, class_text, formula);
}

const char* column_header(int layout)
{
    switch (layout) {
    case kendrick_csv_calibrant:
        return "Peak Number, Calibrant, Mass,Abs. Abundance, Frequency, SN, Theor Mass, Error, RP, "
               "Kendrick Mass, Nom. Mass, Odd/Even, Nom. Z, KMD,Series Fit, DBE,Group, , "
               "Molecular Formula\r\n";
    case kendrick_csv_relative:
        return "Peak Number,Mass,Rel. Abundance,RP,Kendrick Mass,Nom. Mass,Odd/Even,Nom. Z,KMD,"
               "Series Fit,DBE,Group,,Molecular Formula\r\n";
    default:
        return "Peak Number,Mass,Abs. Abundance,RP,Kendrick Mass,Nom. Mass,Odd/Even,Nom. Z,KMD,"
               "Series Fit,DBE,Group,,Molecular Formula\r\n";
    }
}

}  // namespace

std::string kendrick_csv_name(int auto_name, const std::string& data_path)
{
    // The last four characters are dropped as the extension, and a path of four characters or
    // fewer gives an empty name. Example: auto_name 2 turns run1.dat into run1_processed.csv,
    // while any other auto_name returns the bare stem.
    if (data_path.size() <= 4)
        return {};
    std::string name = data_path.substr(0, data_path.size() - 4);
    switch (auto_name) {
    case 1: return name + "_preprocessed.csv";
    case 2: return name + "_processed.csv";
    case 3: return name + "_save3.csv";
    default: return name;
    }
}

double kendrick_centre_of_mass(const ScanParams& spectrum)
{
    // Only peaks both counted and held are used; a negative peak_count counts as none.
    const size_t n =
        std::min(static_cast<size_t>(std::max(spectrum.peak_count, 0)), spectrum.peaks.size());
    std::vector<double> mz(n);
    if (own_mz_axis(spectrum)) {
        for (size_t i = 0; i < n; ++i)
            mz[i] = spectrum.peaks[i].mz;
    } else if (n > 0) {
        std::vector<double> points(n);
        for (size_t i = 0; i < n; ++i)
            points[i] = spectrum.peaks[i].position;
        // All positions are converted at once through the spectrum's calibration.
        Pt_tomass(points.data(), mz.data(), static_cast<int>(n), spectrum);
    }
    double weighted = 0, total = 0;
    for (size_t i = 0; i < n; ++i) {
        weighted += spectrum.peaks[i].height * mz[i];
        total += spectrum.peaks[i].height;
    }
    // A zero total height, as with no peaks, gives NaN.
    return total != 0 ? weighted / total : std::nan("");
}

KendrickCsvRows kendrick_csv_rows(const ScanParams& spectrum, const KendrickList& odd,
                                  const KendrickList& even)
{
    auto held = [](const KendrickList& l) {
        // Rows are bounded by the peak count and by the records each array holds, and odd rows
        // fill first. Example: 10 peaks with 6 odd and 7 even held give 6 odd and 4 even rows.
        return std::clamp(l.count, 0, static_cast<int>(l.array.size()));
    };
    const int rows = std::clamp(spectrum.peak_count, 0, held(odd) + held(even));
    KendrickCsvRows r;
    r.odd = std::min(rows, held(odd));
    r.even = rows - r.odd;
    return r;
}

std::vector<int> kendrick_calibrant_flags(const KendrickList& odd, const KendrickList& even,
                                          const KendrickCsvRows& rows,
                                          const std::vector<calpair>& segments)
{
    // One cursor through the segments serves both lists in row order and moves on only on a match,
    // so segments are flagged only in the order the odd and then the even records are walked, and
    // a segment matching none of them leaves every later one unflagged.
    std::vector<int> flags(static_cast<size_t>(rows.odd + rows.even), 0);
    size_t s = 0, at = 0;
    auto walk = [&](const KendrickList& list, int count) {
        for (int i = 0; i < count; ++i, ++at) {
            if (s < segments.size() &&
                list.array[static_cast<size_t>(i)].peak_index + 1 == segments[s].row) {
                flags[at] = 1;
                ++s;
            }
        }
    };
    walk(odd, rows.odd);
    walk(even, rows.even);
    return flags;
}

std::string format_kendrick_csv(const ScanParams& spectrum, const KendrickList& odd,
                                const KendrickList& even, const KendrickCsvSettings& settings)
{
    KendrickCsvSettings s = settings;
    // An unknown layout is written as absolute, and the decimals are clamped to 0..15.
    if (s.layout != kendrick_csv_relative && s.layout != kendrick_csv_calibrant)
        s.layout = kendrick_csv_absolute;
    s.mz_decimals = std::clamp(s.mz_decimals, 0, 15);
    const KendrickCsvRows rows = kendrick_csv_rows(spectrum, odd, even);

    std::string out;
    // About 300 characters a row in the widest layout.
    out.reserve(1024 + static_cast<size_t>(rows.odd + rows.even) * 320);
    appendf(out, "There were %d Peaks found from m/z= %8.2f    to m/z= %8.2f.\r\n",
            spectrum.peak_count, s.search_low_mz, s.search_high_mz);
    out += spectrum.trap_voltage < 0 ? "NEGATIVE ION MODE\r\n" : "POSITIVE ION MODE\r\n";
    appendf(out, "Noise threshold: %f        Peak threshold: %f\r\n", s.noise_threshold,
            s.peak_threshold);
    // A zero detect time writes an empty line instead, so the header keeps the same number of
    // lines.
    if (spectrum.detect_time != 0)
        appendf(out, "Data Detected at (seconds): %f\r\n", spectrum.detect_time);
    else
        out += "\r\n";
    appendf(out, "Calibration parameters: A = %f , B = %f and Trap Plate Voltage = %f\r\n",
            spectrum.cal_a, spectrum.cal_b, spectrum.trap_voltage);
    out += "Center of Mass for the Assigned Window is  ";
    // A non-finite centre is printed as a padded word; the space after the blank line starts the
    // next line.
    const double centre = kendrick_centre_of_mass(spectrum);
    // printf would write "-nan" for 0/0; "nan" says it without a sign.
    if (std::isfinite(centre))
        appendf(out, "%9.4f\r\n\r\n ", centre);
    else
        appendf(out, "%9s\r\n\r\n ", std::isnan(centre) ? "nan" : centre > 0 ? "inf" : "-inf");
    appendf(out, "There were ,%i odd peaks, and ,%i even peaks\r\n\r\n", odd.count, even.count);
    out += column_header(s.layout);

    // Flags are indexed odd rows first, so the even rows start at rows.odd.
    const std::vector<int> flags = kendrick_calibrant_flags(odd, even, rows, s.segments);
    for (int i = 0; i < rows.odd; ++i)
        append_row(out, odd.array[static_cast<size_t>(i)], i + 1, true,
                   flags[static_cast<size_t>(i)], s);
    // The two separator lines are written only when even rows follow.
    if (rows.even > 0) {
        out += kKendrickCsvSeparator + "\r\n";
        out += kKendrickCsvSeparator + "\r\n";
    }
    for (int i = 0; i < rows.even; ++i)
        append_row(out, even.array[static_cast<size_t>(i)], i + 1, false,
                   flags[static_cast<size_t>(rows.odd) + static_cast<size_t>(i)], s);
    return out;
}

bool write_kendrick_csv(const std::string& path, const ScanParams& spectrum,
                        const KendrickList& odd, const KendrickList& even,
                        const KendrickCsvSettings& settings)
{
    // True only when the atomic write reports 0.
    return write_text_file_atomic(path, format_kendrick_csv(spectrum, odd, even, settings)) == 0;
}
