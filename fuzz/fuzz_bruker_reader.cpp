// libFuzzer target for the Bruker XMASS data-set reader. The first byte says how many 16-byte
// pieces of the rest make the data set's "acqus" (0: none); what follows is its "fid". Beyond
// not crashing: an accepted set gives an array of the record's point count, a refused one
// leaves the record as it was, and no allocation goes beyond the samples of the point count the
// reader accepted for that input (a refused set: beyond what its bytes can back).
#include "datafiles/bruker_reader.h"
#include "datafiles/tavix_reader.h"
#include "fuzz_support.h"
#include "platform/base/memory_guard.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

// The largest allocation the reader announced for the input in hand.
std::size_t largest = 0;

// What no input may make the reader allocate: the readable maximum's samples.
constexpr std::size_t readable_bytes = static_cast<std::size_t>(max_tavix_points) * sizeof(float);

// Room beside the samples: what the input's own bytes can back.
std::size_t slack(std::size_t size) { return 16 * size + (64u << 10); }

void setup()
{
    fuzz::install_quiet_popups();
    // Checked here as well, so that a runaway request stops before it is made.
    set_allocation_test_hook([](std::size_t bytes) {
        fuzz::check(bytes <= readable_bytes, "allocations bounded by the readable count");
        largest = std::max(largest, bytes);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = (setup(), true);
    (void)ready;
    if (size == 0)
        return 0;
    largest = 0;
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
    // An acqus TD is honoured up to the readable maximum, the fid's values first and zeros
    // after, as a TAVIX header's count is: a tiny set may ask for many samples, but what is
    // allocated follows the count the reader took for this input.
    const std::size_t accepted = rc == 0 ? rec.data.size() * sizeof(float) : 0;
    fuzz::check(largest <= accepted + slack(size),
                "allocations bounded by the point count the reader accepted");
    fuzz::clear_scratch();
    return 0;
}
