// libFuzzer target for the averagine table reader. The input is the file. Beyond not crashing: a
// refused file says why and leaves an all-zero table; an accepted one holds finite values of 0 or
// more and reads back the same once written out again.
#include "deconv/averagine.h"
#include "fuzz_support.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The table in the file's layout; false when a value has no finite percentage.
bool write_table(const AveragineTable& t, std::string& text)
{
    char number[40];
    for (const auto& row : t.row) {
        int count = kAveragineColumns;
        while (count > 0 && row[static_cast<std::size_t>(count - 1)] == 0)
            --count;
        text += std::to_string(count);
        for (int j = 0; j < count; ++j) {
            const double percent = row[static_cast<std::size_t>(j)] * 100.0;
            if (!std::isfinite(percent))
                return false;
            std::snprintf(number, sizeof number, " %.17g", percent);
            text += number;
        }
        text += "\r\n";
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::write_scratch(kAveragineFileName, data, size);
    AveragineTable table;
    table.row[0][0] = 42;
    std::string error;
    const int rc = read_averagine_file(path, table, error);
    if (rc == 0) {
        for (const auto& row : table.row)
            for (double v : row)
                fuzz::check(std::isfinite(v) && v >= 0, "values finite and not negative");
        std::string text;
        if (write_table(table, text)) {
            const std::string copy = fuzz::write_scratch(
                "copy.txt", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            AveragineTable again;
            fuzz::check(read_averagine_file(copy, again, error) == 0, "a written table reads back");
            for (std::size_t r = 0; r < table.row.size(); ++r)
                for (std::size_t j = 0; j < table.row[r].size(); ++j)
                    fuzz::check(std::abs(again.row[r][j] - table.row[r][j]) <=
                                    1e-14 * table.row[r][j],
                                "a written table reads back the same");
        }
    } else {
        fuzz::check(rc == -2 && !error.empty(), "a refusal says why");
        for (const auto& row : table.row)
            for (double v : row)
                fuzz::check(v == 0, "a refused table is all zero");
    }
    fuzz::clear_scratch();
    return 0;
}
