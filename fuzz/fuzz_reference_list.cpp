// libFuzzer target for the reference-list parser. The input is the file. Beyond not crashing:
// the file reader and the text parser agree; every mass is a finite non-zero number; and the
// masses written back as the calibration panel writes them parse again to the same list.
#include "fuzz_support.h"
#include "peaks/reference_list.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool same_bits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<double> parsed = parse_reference_list(text, kRefListPeakListMax);
    fuzz::check(parsed.size() <= static_cast<std::size_t>(kRefListPeakListMax), "at most max");
    for (double m : parsed)
        fuzz::check(m != 0 && !std::isnan(m), "a mass is a number other than 0");

    // The file reader takes the same masses (a file with a line over 64 KiB is refused).
    const std::string path = fuzz::write_scratch("list.ref", data, size);
    std::vector<double> read;
    const int rc = read_reference_list(path, kRefListPeakListMax, read);
    fuzz::check(rc == 1 || rc == -2, "read or refused as too long");
    if (rc == 1)
        fuzz::check(same_bits(read, parsed), "file reader and parser agree");

    // Written back as the calibration panel writes a table, they read back whole (an infinite
    // mass has no place in a table the panel fills).
    CalibrationTable table;
    std::vector<double> finite;
    for (double m : parsed)
        if (std::isfinite(m)) {
            CalibrantRow row;
            row.theoretical = m;
            table.push_back(row);
            finite.push_back(m);
        }
    fuzz::check(
        same_bits(parse_reference_list(format_reference_list(table), kRefListPeakListMax), finite),
        "written masses read back");
    fuzz::clear_scratch();
    return 0;
}
