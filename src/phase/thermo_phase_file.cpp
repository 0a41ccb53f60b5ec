#include "phase/thermo_phase_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

namespace {

struct Key {
    std::string_view text;
    std::optional<double> ThermoPhaseParameters::*field;
};

// In the order in which a line is matched.
constexpr std::array<Key, 4> kKeys = {{
    {"FTDDelay = ", &ThermoPhaseParameters::delay},
    {"FTWFHIF = ", &ThermoPhaseParameters::init_freq},
    {"FTWFLOF = ", &ThermoPhaseParameters::final_freq},
    {"ftexwflength[ftcmodemsr] = ", &ThermoPhaseParameters::excite_length},
}};

// The leading number of `rest`, as the C library reads one (blanks skipped, 0 for none).
double leading_number(std::string_view rest)
{
    // strtod needs a terminated string; the number is short, the rest of the line is not read.
    std::string text(rest.substr(0, 128));
    text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
    return std::strtod(text.c_str(), nullptr);
}

void take_line(std::string_view line, ThermoPhaseParameters& out)
{
    for (const Key& key : kKeys) {
        const std::size_t at = line.find(key.text);
        if (at == std::string_view::npos)
            continue;
        const double v = leading_number(line.substr(at + key.text.size()));
        if (std::isfinite(v))
            out.*key.field = v;
        return;
    }
}

}  // namespace

ThermoPhaseParameters parse_thermo_phase_parameters(std::istream& in)
{
    ThermoPhaseParameters out;
    std::string pending, line;
    bool have_pending = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (have_pending && line.size() <= 3) {
            pending += line;
            continue;
        }
        if (have_pending)
            take_line(pending, out);
        pending.swap(line);
        have_pending = true;
    }
    if (have_pending)
        take_line(pending, out);
    return out;
}

bool read_thermo_phase_file(const std::string& path, ThermoPhaseParameters& out, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "The file " + path + " could not be opened: " + std::strerror(errno);
        return false;
    }
    ThermoPhaseParameters values = parse_thermo_phase_parameters(file);
    if (file.bad()) {
        error = "The file " + path + " could not be read.";
        return false;
    }
    out = values;
    return true;
}
