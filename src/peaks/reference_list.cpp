/*
 * Reads reference mass lists, from a chosen file or from text, with one m/z at the start of each
 * line and ';' and '[' lines skipped. It uses them in calibration to mark the peak nearest each
 * reference, to fill the theoretical masses of calibration rows and to explain a failed match.
 * Each match is tested by masses_match, in m/z or in ppm of the reference. The table is written
 * back out as a reference list that the same reader accepts, or as a CSV of the results.
 */
#include "peaks/reference_list.h"

#include "platform/base/file_choice.h"
#include "platform/base/files.h"
#include "platform/base/memory_guard.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>

namespace {

constexpr size_t kMaxLineLength = 255;

// The number at the start of a line, blanks skipped, as the C library reads it.
bool leading_number(std::string_view line, double& value)
{
    return scan_double(line, value) && std::isfinite(value);
}

}  // namespace

// With units nonzero the limit is in ppm of the reference: reference 500 and limit 2 give a window
// of 0.001. The test is strict, so a difference equal to the limit is no match.
bool masses_match(double measured, double reference, double limit, int units)
{
    const double diff = std::fabs(measured - reference);
    if (units != 0)
        return diff < reference * limit * 1e-6;
    return diff < limit;
}

namespace {

// One line of a reference list: adds its mass to `masses` when it holds one.
void take_reference_line(std::string_view line, std::vector<double>& masses)
{
    if (line.size() > kMaxLineLength)
        line = line.substr(0, kMaxLineLength);
    // Blank or very short lines, ';' comments and '[' section headers carry no mass.
    if (line.size() < 3 || line[0] == ';' || line[0] == '[')
        return;
    double v = 0;
    // A zero mass is skipped like a line without a number.
    if (!leading_number(line, v) || v == 0)
        return;
    masses.push_back(v);
}

// Closes the file on every return path, including an exception thrown while reading.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

int read_reference_lines(const std::string& path, int max_count, std::vector<double>& masses)
{
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return -1;
    // A caller without a limit passes INT_MAX: room for the usual lists only, the rest grows.
    const auto expected = static_cast<size_t>(std::clamp(max_count, 0, 4096));
    before_large_allocation(kMaxTextLine + sizeof(double) * expected);
    std::vector<double> read;
    read.reserve(expected);
    LineReader reader(f.get());
    std::string line;
    // Reading stops once max_count masses are held; a max_count of 0 or below reads nothing and
    // returns 1 with an empty list.
    while (int(read.size()) < max_count && reader.next(line))
        take_reference_line(line, read);
    // An overlong line fails the whole read; as on any failure, the caller's vector is left as it
    // was, since it is assigned only on success.
    if (reader.too_long())
        return -2;
    masses = std::move(read);
    return 1;
}

}  // namespace

// Splits on '\n' and drops a trailing '\r', so LF and CRLF text both parse; text after the last
// newline is a line too.
std::vector<double> parse_reference_list(std::string_view text, int max_count)
{
    std::vector<double> masses;
    size_t pos = 0;
    while (pos < text.size() && int(masses.size()) < max_count) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        take_reference_line(line, masses);
    }
    return masses;
}

// Status: 1 read, -1 not opened, -2 overlong line, -3 out of memory.
int read_reference_list(const std::string& path, int max_count, std::vector<double>& masses)
{
    try {
        return read_reference_lines(path, max_count, masses);
    } catch (const std::bad_alloc&) {
        return -3;
    }
}

std::string no_reference_masses_text(const std::string& path)
{
    return "No m/z values were read from " + path + ": each line must begin with the m/z";
}

// Returns -1 after a cancelled choice or a shown error; count and masses change only when at least
// one mass was read.
int OpenCalFile(int& count, std::vector<double>& masses, int max_count)
{
    const std::string path = choose_reference_list();
    if (path.empty())
        return -1;
    std::vector<double> read;
    switch (read_reference_list(path, max_count, read)) {
    case 1: break;
    case -2:
        MessagePopup("Calibration error", "Could not open calibration data file\n" + path +
                                              "\nA line is longer than 64 KiB: this is no "
                                              "reference list.");
        return -1;
    case -3: report_not_enough_memory(path); return -1;
    default: MessagePopup("Calibration error", "Could not open calibration data file"); return -1;
    }
    // A list in another layout reads as no list at all: the user must hear why.
    if (read.empty()) {
        MessagePopup("Calibration error", no_reference_masses_text(path));
        return -1;
    }
    masses = std::move(read);
    count = int(masses.size());
    return 1;
}

// Each reference checks at most one peak, the one nearest to it within the limit; the strict
// comparison gives a tie to the lower index. Several references may check the same peak.
std::vector<bool> match_references_to_peaks(const std::vector<double>& references,
                                            const std::vector<double>& peak_mz, double limit,
                                            int units)
{
    std::vector<bool> checked(peak_mz.size(), false);
    for (double q : references) {
        int best = -1;
        double best_diff = 0;
        for (size_t k = 0; k < peak_mz.size(); ++k) {
            if (!masses_match(peak_mz[k], q, limit, units))
                continue;
            const double diff = std::fabs(peak_mz[k] - q);
            if (best < 0 || diff < best_diff) {
                best = int(k);
                best_diff = diff;
            }
        }
        if (best >= 0)
            checked[size_t(best)] = true;
    }
    return checked;
}

void assign_theoretical_masses(CalibrationTable& table, const std::vector<double>& references,
                               double limit, int units)
{
    for (CalibrantRow& row : table) {
        // Rows whose theoretical mass is above 0.5 count as assigned and are kept.
        if (row.theoretical > 0.5)
            continue;
        for (double q : references) {
            if (!masses_match(row.measured, q, limit, units))
                continue;
            // Keeps the matching reference nearest the measured mass: measured 400.002 with
            // references 400.000 and 400.003, both within the limit, ends at 400.003.
            if (std::fabs(q - row.measured) < std::fabs(row.theoretical - row.measured))
                row.theoretical = q;
        }
    }
}

double closest_reference_distance(const CalibrationTable& table,
                                  const std::vector<double>& references, int units)
{
    // NaN means no distance yet: !(d >= best) is true against NaN, so the first finite distance is
    // taken, then only smaller ones; an empty table or list returns NaN.
    double best = std::numeric_limits<double>::quiet_NaN();
    for (const CalibrantRow& row : table)
        for (double q : references) {
            double d = std::fabs(row.measured - q);
            // A reference of 0 gives a non-finite ppm distance, which the isfinite test skips.
            if (units != 0)
                d = d / q * 1e6;
            if (std::isfinite(d) && !(d >= best))
                best = d;
        }
    return best;
}

std::string no_series_match_text(double limit, int units, double closest)
{
    const char* unit = units != 0 ? "ppm" : "m/z";
    // The limit as the settings file gives it: 1.0, 0.25.
    int decimals = 1;
    // Uses the fewest decimals, from 1 to 6, whose printed limit reads back exactly: 0.25 needs 2.
    while (decimals < 6 && std::stod(c_sprintf("%.*f", decimals, limit)) != limit)
        ++decimals;
    std::string text = c_sprintf("No checked peak lies within %.*f %s (AUTOCALMASSERRORLIMIT in "
                                 "dadereri.ini) of its series mass",
                                 decimals, limit, unit);
    if (!std::isfinite(closest))
        return text;
    // A closest distance just past the limit must not read as the limit itself.
    decimals = 1;
    // With limit 1.0 and closest 1.04, one decimal prints 1.0 for both, so two are used: 1.04.
    while (decimals < 6 &&
           c_sprintf("%.*f", decimals, closest) == c_sprintf("%.*f", decimals, limit))
        ++decimals;
    return text + c_sprintf("; the closest is %.*f %s off", decimals, closest, unit);
}

std::string format_reference_mass(double mass)
{
    // The reader skips lines shorter than 3 characters and looks at no more than 255, so every
    // mass is written with a decimal point ("2.0", not "2") and, when fixed notation would be
    // long, with an exponent; either form reads back as the same double.
    char buf[400];
    // Fixed notation gives the shortest text that reads back as the same double; past 40
    // characters scientific is used, so 1e50 becomes 1e+50. Non-finite values get no ".0".
    auto res = std::to_chars(buf, buf + sizeof buf, mass, std::chars_format::fixed);
    std::string text(buf, res.ptr);
    if (text.size() > 40) {
        res = std::to_chars(buf, buf + sizeof buf, mass, std::chars_format::scientific);
        text.assign(buf, res.ptr);
    }
    if (std::isfinite(mass) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

std::string format_reference_list(const CalibrationTable& table)
{
    // The header starts with ';', so the reader skips it when the list is loaded again.
    std::string out = "; Calibration file for TAVIX analysis\r\n";
    for (const CalibrantRow& row : table)
        out += format_reference_mass(row.theoretical) + "\r\n";
    return out;
}

std::string format_calibration_csv(const CalibrationTable& table)
{
    std::string out = "Calibration results from TAVIX analysis\r\n"
                      "Number, Frequency, Theoretical, Measured, Error(ppm), Scaled Abun, "
                      "Relative Abun, S/N\r\n";
    for (const CalibrantRow& row : table) {
        out += std::to_string(row.peak_number);
        for (double v : {row.frequency, row.theoretical, row.measured})
            out += ", " + format_fixed(v, 6);
        // A row left out of the fit has a blank error cell; the file keeps it blank.
        out += ", " + (std::isnan(row.error_ppm) ? std::string() : format_fixed(row.error_ppm, 6));
        for (double v : {row.scaled_abundance, row.relative_abundance, row.sn})
            out += ", " + format_fixed(v, 6);
        out += "\r\n";
    }
    return out;
}

bool write_reference_list(const std::string& path, const CalibrationTable& table)
{
    return write_text_file_atomic(path, format_reference_list(table)) == 0;
}

bool write_calibration_csv(const std::string& path, const CalibrationTable& table)
{
    return write_text_file_atomic(path, format_calibration_csv(table)) == 0;
}
