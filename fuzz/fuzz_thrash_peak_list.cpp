// libFuzzer target for the THRASH peak-list (".pk") reader. The input is the file. Beyond not
// crashing: a refused file says why and leaves the rows as they were; an accepted one holds no
// more clusters than the table takes, each with its texts within their widths.
#include "deconv/deconv_state.h"
#include "deconv/thrash_peak_file.h"
#include "fuzz_support.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::write_scratch("clusters.pk", data, size);
    // A table of one row, so that counts beyond it fit in a short input (a cluster is over a
    // hundred lines).
    constexpr int max_rows = 1;
    std::vector<ThrashPeakRow> rows(1);
    rows[0].charge = 42;
    std::string error;
    const int rc = read_thrash_peak_list(path, max_rows, rows, error);
    if (rc == 0) {
        fuzz::check(rows.size() <= static_cast<std::size_t>(max_rows), "no more rows than room");
        for (const ThrashPeakRow& r : rows)
            fuzz::check(r.text1.size() <= 23 && r.text2.size() <= 31, "texts within widths");
    } else {
        fuzz::check(rc == -1 && !error.empty(), "a refusal says why");
        fuzz::check(rows.size() == 1 && rows[0].charge == 42, "a refusal writes nothing");
    }
    fuzz::clear_scratch();
    return 0;
}
