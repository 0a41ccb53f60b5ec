// libFuzzer target for the Thermo phase-parameter parser. The input is the file. Beyond not
// crashing: the file reader and the text parser agree; every value read is a finite number;
// CR LF line ends read as LF ones do; and a key added on a line of its own at the end wins.
#include "fuzz_support.h"
#include "phase/thermo_phase_file.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

namespace {

ThermoPhaseParameters parse(const std::string& text)
{
    std::istringstream in(text);
    return parse_thermo_phase_parameters(in);
}

bool same(const std::optional<double>& a, const std::optional<double>& b)
{
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

bool same(const ThermoPhaseParameters& a, const ThermoPhaseParameters& b)
{
    return same(a.delay, b.delay) && same(a.init_freq, b.init_freq) &&
           same(a.final_freq, b.final_freq) && same(a.excite_length, b.excite_length);
}

bool finite(const std::optional<double>& v) { return !v || std::isfinite(*v); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ThermoPhaseParameters parsed = parse(text);
    fuzz::check(finite(parsed.delay) && finite(parsed.init_freq) && finite(parsed.final_freq) &&
                    finite(parsed.excite_length),
                "every value is finite");

    const std::string path = fuzz::write_scratch("params.txt", data, size);
    ThermoPhaseParameters read;
    std::string error;
    fuzz::check(read_thermo_phase_file(path, read, error), "a written file reads");
    fuzz::check(same(read, parsed), "file reader and parser agree");

    if (text.find('\r') == std::string::npos) {
        std::string crlf;
        for (char c : text) {
            if (c == '\n')
                crlf += '\r';
            crlf += c;
        }
        fuzz::check(same(parse(crlf), parsed), "CR LF reads as LF");
    }

    const ThermoPhaseParameters appended = parse(text + "\nFTDDelay = 1.5\n");
    fuzz::check(appended.delay && *appended.delay == 1.5, "the last value wins");
    fuzz::clear_scratch();
    return 0;
}
