#include "phase/thermo_phase_file.h"

#include "platform/base/regular_file.h"
#include "platform/base/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

namespace {

// Bytes of one line as the file stores it, bounded: a line (or a line and the short lines joined
// to it) longer than kMaxTextLine makes the file no phase-parameter file.
template <class NextLine>
ThermoPhaseParameters parse_lines(NextLine next, bool* too_long)
{
    ThermoPhaseParameters out;
    std::string pending, line;
    bool have_pending = false;
    if (too_long)
        *too_long = false;
    while (next(line)) {
        if (have_pending && line.size() <= 3) {
            pending += line;
            if (pending.size() > kMaxTextLine) {
                if (too_long)
                    *too_long = true;
                return {};
            }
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

}  // namespace

ThermoPhaseParameters parse_thermo_phase_parameters(std::istream& in, bool* too_long)
{
    bool overlong = false;
    ThermoPhaseParameters out = parse_lines(
        [&in, &overlong](std::string& line) {
            // As LineReader reads a file: one byte of slack for the CR of a CR LF ending.
            line.clear();
            bool any = false;
            for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
                any = true;
                if (c == '\n')
                    break;
                if (line.size() > kMaxTextLine) {
                    overlong = true;
                    return false;
                }
                line.push_back(static_cast<char>(c));
            }
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.size() > kMaxTextLine) {
                overlong = true;
                return false;
            }
            return any;
        },
        too_long);
    if (overlong) {
        if (too_long)
            *too_long = true;
        return {};
    }
    return out;
}

bool read_thermo_phase_file(const std::string& path, ThermoPhaseParameters& out, std::string& error)
{
    std::string reason;
    std::FILE* f = open_regular_file(path, reason);
    if (!f) {
        error = "The file " + path + " could not be opened: " + reason;
        return false;
    }
    LineReader reader(f);
    bool joined_too_long = false;
    ThermoPhaseParameters values =
        parse_lines([&reader](std::string& line) { return reader.next(line); }, &joined_too_long);
    const bool read_error = reader.error();
    const bool too_long = reader.too_long() || joined_too_long;
    std::fclose(f);
    if (too_long) {
        error = "The file " + path + " is no phase-parameter file: it has a line longer than " +
                std::to_string(kMaxTextLine / 1024) + " KiB.";
        return false;
    }
    if (read_error) {
        error = "The file " + path + " could not be read.";
        return false;
    }
    out = values;
    return true;
}
