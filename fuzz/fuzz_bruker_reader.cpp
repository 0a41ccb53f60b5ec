// libFuzzer target for the Bruker XMASS data-set reader. The first byte says how many 16-byte
// pieces of the rest make the data set's "acqus" (0: none); what follows is its "fid". Beyond
// not crashing: an accepted set gives an array of the record's point count, a refused one
// leaves the record as it was, and no allocation goes beyond the readable point count and what
// the files' bytes can back.
#include "datafiles/bruker_reader.h"
#include "datafiles/tavix_reader.h"
#include "fuzz_support.h"
#include "platform/base/memory_guard.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

std::size_t input_size = 0;

void setup()
{
    fuzz::install_quiet_popups();
    // An acqus TD is honoured up to the readable maximum, the fid's values first and zeros
    // after, as a TAVIX header's count is; nothing beyond that and what the files back.
    set_allocation_test_hook([](std::size_t bytes) {
        const std::size_t counted =
            std::max(static_cast<std::size_t>(bruker_points) * 8,
                     static_cast<std::size_t>(max_tavix_points) * sizeof(float));
        fuzz::check(bytes <= counted + 16 * input_size + (1u << 20),
                    "allocations bounded by the readable count and the files");
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = (setup(), true);
    (void)ready;
    if (size == 0)
        return 0;
    input_size = size;
    const std::size_t acqus = std::min<std::size_t>(std::size_t{data[0]} * 16, size - 1);
    const std::string set = fuzz::scratch_folder() + "/set";
    std::error_code ec;
    std::filesystem::create_directories(set, ec);
    if (data[0] != 0)
        fuzz::write_scratch("set/acqus", data + 1, acqus);
    fuzz::write_scratch("set/fid", data + 1 + acqus, size - 1 - acqus);

    ScanParams rec;
    rec.data = {42.0f};
    rec.points = 1;
    const int rc = Get_Bruker_Data(set, &rec);
    if (rc == 0)
        fuzz::check(rec.points > 0 && rec.data.size() == static_cast<std::size_t>(rec.points),
                    "an accepted set holds its point count");
    else
        fuzz::check(rc == -1 && rec.points == 1 && rec.data.size() == 1,
                    "a refused set leaves the record");
    fuzz::clear_scratch();
    return 0;
}
