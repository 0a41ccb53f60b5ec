#include "peaks/reference_list.h"

#include "platform/base/popups.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

constexpr size_t kMaxLineLength = 255;

// "%f": six decimals, C locale.
std::string fixed6(double v)
{
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return std::string(buf, res.ptr);
}

// Writes text to a temporary file beside the target and renames it over the target, so a
// failed write never leaves a half-written file behind.
bool write_file_replacing(const std::string& path, const std::string& text)
{
    namespace fs = std::filesystem;
    static std::atomic<unsigned> counter{0};
    const fs::path target(path);
    fs::path temp = target;
    temp += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(text.data(), std::streamsize(text.size()));
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

// The number at the start of a line, blanks skipped, as the C library reads it.
bool leading_number(std::string_view line, double& value)
{
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i < line.size() && line[i] == '+') {
        ++i;
        if (i < line.size() && line[i] == '-')
            return false;
    }
    const char* first = line.data() + i;
    const char* last = line.data() + line.size();
    auto res = std::from_chars(first, last, value, std::chars_format::general);
    return res.ec == std::errc() && std::isfinite(value);
}

}  // namespace

bool masses_match(double measured, double reference, double limit, int units)
{
    const double diff = std::fabs(measured - reference);
    if (units != 0)
        return diff < reference * limit * 1e-6;
    return diff < limit;
}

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
        if (line.size() > kMaxLineLength)
            line = line.substr(0, kMaxLineLength);
        if (line.size() < 3 || line[0] == ';' || line[0] == '[')
            continue;
        double v = 0;
        if (!leading_number(line, v) || v == 0)
            continue;
        masses.push_back(v);
    }
    return masses;
}

int read_reference_list(const std::string& path, int max_count, std::vector<double>& masses)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return -1;
    std::ostringstream ss;
    ss << in.rdbuf();
    masses = parse_reference_list(ss.str(), max_count);
    return 1;
}

int OpenCalFile(int& count, std::vector<double>& masses, int max_count)
{
    FileSelectRequest req;
    req.default_spec = "*.ref";
    req.type_list = "*.ref";
    req.title = "Choose calibration reference file to use";
    req.kind = VAL_LOAD_BUTTON;
    std::string path;
    if (FileSelectPopup(req, path) != VAL_EXISTING_FILE_SELECTED)
        return -1;
    std::vector<double> read;
    if (read_reference_list(path, max_count, read) < 0) {
        MessagePopup("Calibration error", "Could not open calibration data file");
        return -1;
    }
    masses = std::move(read);
    count = int(masses.size());
    return 1;
}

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
        if (row.theoretical > 0.5)
            continue;
        for (double q : references) {
            if (!masses_match(row.measured, q, limit, units))
                continue;
            if (std::fabs(q - row.measured) < std::fabs(row.theoretical - row.measured))
                row.theoretical = q;
        }
    }
}

std::string format_reference_mass(double mass)
{
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, mass, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

std::string format_reference_list(const CalibrationTable& table)
{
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
            out += ", " + fixed6(v);
        // A row left out of the fit has a blank error cell; the file keeps it blank.
        out += ", " + (std::isnan(row.error_ppm) ? std::string() : fixed6(row.error_ppm));
        for (double v : {row.scaled_abundance, row.relative_abundance, row.sn})
            out += ", " + fixed6(v);
        out += "\r\n";
    }
    return out;
}

bool write_reference_list(const std::string& path, const CalibrationTable& table)
{
    return write_file_replacing(path, format_reference_list(table));
}

bool write_calibration_csv(const std::string& path, const CalibrationTable& table)
{
    return write_file_replacing(path, format_calibration_csv(table));
}
