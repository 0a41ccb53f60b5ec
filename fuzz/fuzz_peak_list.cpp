// libFuzzer target for the peak-list (".pks") reader. The input is the file. Beyond not
// crashing: a refused file leaves the record as it was; an accepted one is a stick spectrum of
// five points per peak plus two, its arrays as long as its point count, one record per peak.
#include "datafiles/peak_list_reader.h"
#include "fuzz_support.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = (fuzz::install_quiet_popups(), true);
    (void)ready;
    std::string path = fuzz::write_scratch("list.pks", data, size);
    ScanParams rec;
    rec.data = {42.0f};
    rec.points = 1;
    const int rc = Get_Tavix_Peak_List(path, &rec);
    if (rc == 0) {
        const auto n = static_cast<std::size_t>(rec.peak_count);
        fuzz::check(rec.peak_count >= 0 && rec.peaks.size() == n, "one record per peak");
        fuzz::check(rec.points == 5 * rec.peak_count + 2, "five points per peak and two ends");
        fuzz::check(rec.data.size() == static_cast<std::size_t>(rec.points) &&
                        rec.x_axis.size() == rec.data.size(),
                    "arrays as long as the point count");
    } else {
        fuzz::check(rc == -1, "-1 on refusal");
        fuzz::check(rec.points == 1 && rec.data.size() == 1 && rec.data[0] == 42.0f,
                    "a refused file leaves the record");
    }
    fuzz::clear_scratch();
    return 0;
}
