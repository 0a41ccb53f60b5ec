// libFuzzer target for the Thermo phase-parameter parser. The input is the file. Beyond not
// crashing: the file reader and the text parser agree, also on which files have a line over the
// 64 KiB bound (refused, nothing taken); every value read is a finite number; CR LF line ends
// read as LF ones do; and a key added on a line of its own at the end wins. Run with a -max_len
// beyond 64 KiB (scripts/fuzz does) so that the bound is reached.
#include "fuzz_support.h"
#include "phase/thermo_phase_file.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

namespace {

ThermoPhaseParameters parse(const std::string& text, bool* too_long = nullptr)
{
    std::istringstream in(text);
    return parse_thermo_phase_parameters(in, too_long);
}

bool empty(const ThermoPhaseParameters& p)
{
    return !p.delay && !p.init_freq && !p.final_freq && !p.excite_length;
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
    bool too_long = false;
    const ThermoPhaseParameters parsed = parse(text, &too_long);
    fuzz::check(finite(parsed.delay) && finite(parsed.init_freq) && finite(parsed.final_freq) &&
                    finite(parsed.excite_length),
                "every value is finite");

    const std::string path = fuzz::write_scratch("params.txt", data, size);
    ThermoPhaseParameters read;
    std::string error;
    fuzz::check(read_thermo_phase_file(path, read, error) == !too_long,
                "a written file reads unless a line is over the bound");
    if (too_long) {
        fuzz::check(empty(parsed) && empty(read), "an over-long file gives nothing");
        fuzz::clear_scratch();
        return 0;
    }
    fuzz::check(same(read, parsed), "file reader and parser agree");

    if (text.find('\r') == std::string::npos) {
        std::string crlf;
        for (char c : text) {
            if (c == '\n')
                crlf += '\r';
            crlf += c;
        }
        bool crlf_too_long = false;
        const ThermoPhaseParameters crlf_parsed = parse(crlf, &crlf_too_long);
        fuzz::check(crlf_too_long || same(crlf_parsed, parsed), "CR LF reads as LF");
    }

    bool appended_too_long = false;
    const ThermoPhaseParameters appended = parse(text + "\nFTDDelay = 1.5\n", &appended_too_long);
    fuzz::check(appended_too_long || (appended.delay && *appended.delay == 1.5),
                "the last value wins");
    fuzz::clear_scratch();
    return 0;
}
